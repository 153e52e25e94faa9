// "plugin:app|...": what the application is.

#include "framework/acl/framework_manifests.hpp"
#include "framework/app/app.hpp"
#include "framework/ipc/builtin_commands.hpp"

namespace fw::ipc {
namespace {

class AppComponent final : public Component {
 public:
  std::string_view name() const override { return "app"; }
  const acl::ManifestData* manifest() const override {
    return acl::find_framework_manifest("core:app");
  }

  std::vector<Command> commands() override {
    return {
        command("version", Runs::UiThread,
                [](App& app) { return app.context().package_info.version.to_string(); }),
        command("name", Runs::UiThread, [](App& app) { return app.context().package_info.name; }),
        command("identifier", Runs::UiThread,
                [](App& app) { return app.context().config.identifier; }),
        command("toolkit_version", Runs::UiThread,
                [](App&) { return std::string(kFrameworkVersion); }),
        command("bundle_type", Runs::UiThread, [](App&) { return nullptr; }),
        command("supports_multiple_windows", Runs::UiThread, [](App&) { return true; }),
        // The application events pages may listen to this way come from mobile platforms (the
        // back button); a desktop sends none, so a listener is accepted and never called.
        command("register_listener", Runs::UiThread, {"event"}, [](App&, std::string) {}),
        command("remove_listener", Runs::UiThread, {"event"}, [](App&, std::string) {}),
    };
  }
};

// The channel-data part: pages may reach it from any frame, and no command streams data through
// it yet, so each of its calls is answered "Command <command> not found".
class ChannelDataComponent final : public Component {
 public:
  std::string_view name() const override { return "__shell"; }
};

}  // namespace

std::unique_ptr<Component> make_app_component() { return std::make_unique<AppComponent>(); }

std::vector<std::unique_ptr<Component>> builtin_components() {
  std::vector<std::unique_ptr<Component>> parts;
  parts.push_back(make_window_component());
  parts.push_back(make_app_component());
  parts.push_back(make_event_component());
  parts.push_back(make_path_component());
  parts.push_back(make_webview_component());
  parts.push_back(make_resources_component());
  parts.push_back(std::make_unique<ChannelDataComponent>());
  return parts;
}

}  // namespace fw::ipc
