// "plugin:path|...": path texts and the program's own directories, for pages.

#include <filesystem>

#include "framework/acl/framework_manifests.hpp"
#include "framework/app/app.hpp"
#include "framework/ipc/builtin_commands.hpp"
#include "framework/ipc/path_operations.hpp"

namespace fw::ipc {
namespace {

// The `paths` of join and resolve: a list of strings.
struct PathList {
  // Kept in the order the page sent them; an empty array reads as an empty list.
  std::vector<std::string> parts;
};

}  // namespace

template <>
struct ArgumentReader<PathList> {
  // Refuses the whole argument at the first non-string item, so ["a", 1] gives no partial list. A
  // lone string such as "a" is refused too, not wrapped into a one-item list.
  static std::expected<PathList, std::string> read(const nlohmann::json& value) {
    if (!value.is_array()) return std::unexpected("expected a list of strings");
    PathList list;
    for (const auto& item : value) {
      if (!item.is_string()) return std::unexpected("expected a list of strings");
      list.parts.push_back(item.get<std::string>());
    }
    return list;
  }
};

namespace {

class PathComponent final : public Component {
 public:
  std::string_view name() const override { return "path"; }
  const acl::ManifestData* manifest() const override {
    return acl::find_framework_manifest("core:path");
  }

  std::vector<Command> commands() override {
    return {
        command("resolve_directory", Runs::UiThread, {"directory", "path"},
                [](App& app, uint32_t directory, std::optional<std::string> path) -> CommandReply {
                  // The directory arrives as a u32 but is narrowed to 16 bits. Without this check,
                  // 65536 would wrap to 0 and name a different directory, so anything above 65535
                  // is refused first.
                  if (directory > UINT16_MAX) return std::unexpected("unknown path");
                  auto resolved = resolve_directory(static_cast<uint16_t>(directory),
                                                    app.config().identifier, path.value_or(""));
                  if (!resolved) return std::unexpected(resolved.error().message);
                  return resolved->string();
                }),
        command("resolve", Runs::UiThread, {"paths"},
                [](App&, PathList paths) -> CommandReply {
                  std::error_code error;
                  // The error_code overload does not throw; a failure becomes the rejection text,
                  // prefixed with "the working directory: ".
                  auto cwd = std::filesystem::current_path(error);
                  if (error) return std::unexpected("the working directory: " + error.message());
                  // The working directory is read on every call, so a change to it between calls
                  // shows in later results.
                  return resolve_path(paths.parts, cwd.string());
                }),
        command("normalize", Runs::UiThread, {"path"},
                [](App&, std::string path) { return normalize_path(path); }),
        command("join", Runs::UiThread, {"paths"},
                [](App&, PathList paths) { return join_paths(paths.parts); }),
        command("dirname", Runs::UiThread, {"path"},
                [](App&, std::string path) { return path_dirname(path); }),
        command("extname", Runs::UiThread, {"path"},
                [](App&, std::string path) { return path_extname(path); }),
        command("basename", Runs::UiThread, {"path", "ext"},
                [](App&, std::string path, std::optional<std::string> ext) {
                  // An absent `ext` is passed on as an empty string.
                  return path_basename(path, ext.value_or(""));
                }),
        command("is_absolute", Runs::UiThread, {"path"},
                [](App&, std::string path) { return path_is_absolute(path); }),
    };
  }
};

}  // namespace

std::unique_ptr<Component> make_path_component() { return std::make_unique<PathComponent>(); }

}  // namespace fw::ipc
