/*
 * Writes, removes and inspects an XDG autostart desktop entry for the program. autostart_entry
 * builds the file text: it quotes each Exec argument with desktop_exec_argument and escapes values
 * as desktop-entry strings. enable writes that text atomically to the path autostart_entry_path
 * derives from the app's identifier, and disable unlinks that file. is_enabled reads the file back
 * and asks autostart_entry_starts whether a session would launch it. The three commands expose
 * these to the page and turn failures into the error's message.
 */
#include "framework/components/autostart.hpp"

#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/acl/framework_manifests.hpp"
#include "framework/app/app.hpp"
#include "framework/core/file_io.hpp"
#include "framework/core/paths.hpp"
#include "framework/ipc/page_scripts.hpp"

namespace fw {
namespace {

// The characters the Exec key reserves: an argument holding one must be quoted.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// Escapes a value of the string type: the session undoes this before it reads the quoting.
std::string escaped_string_value(std::string_view text) {
  // Only backslash, newline, tab and carriage return are escaped. A backslash becomes two, so the
  // Exec quoting's own backslashes survive the session's unescaping pass.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A desktop entry is UTF-8 text; a NUL byte could not be written into it either.
bool is_utf8(std::string_view text) {
  return g_utf8_validate_len(text.data(), static_cast<gsize>(text.size()), nullptr);
}

// Strips spaces, tabs and carriage returns at both ends, so CRLF lines parse; an all-blank line
// gives an empty view.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The running executable, as the kernel names it.
Result<std::filesystem::path> running_program() {
  std::error_code error;
  // A failure to read the link becomes an Io error carrying the system's message.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail(ErrorCode::Io, "reading the program's path: " + error.message());
  return path;
}

}  // namespace

std::string desktop_exec_argument(std::string_view argument) {
  std::string quoted;
  if (argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos) {
    quoted += '"';
    for (char c : argument) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  } else {
    quoted = argument;
  }
  // A literal percent sign is written twice, or it would start a field code.
  std::string percent;
  // Done after quoting, which adds no percent sign: "50%" becomes "50%%".
  for (char c : quoted) {
    percent += c;
    if (c == '%') percent += '%';
  }
  // Escaping comes last, the reverse of the order in which the session reads the value. C:\x is
  // quoted to "C:\\x", and then each backslash doubles again.
  return escaped_string_value(percent);
}

Result<std::string> autostart_entry(std::string_view name, const std::filesystem::path& program,
                                    const std::vector<std::string>& arguments) {
  if (!program.is_absolute()) {
    return fail(ErrorCode::InvalidArgument, "the program's path is not absolute");
  }
  std::string exec = desktop_exec_argument(program.native());
  // The UTF-8 test runs over the raw texts, not the escaped ones, and is gathered across every
  // argument so that one error covers them all.
  bool utf8 = is_utf8(program.native()) && is_utf8(name);
  for (const auto& argument : arguments) {
    exec += ' ';
    exec += desktop_exec_argument(argument);
    utf8 = utf8 && is_utf8(argument);
  }
  if (!utf8) {
    return fail(ErrorCode::InvalidArgument,
                "a desktop entry holds UTF-8 text only, and the program's path or an argument "
                "is not");
  }
  // Only the Name and Exec values are escaped; the other keys are fixed text.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" +
         escaped_string_value(name) +
         "\n"
         "Exec=" +
         exec +
         "\n"
         "Terminal=false\n";
}

bool autostart_entry_starts(std::string_view content) {
  bool in_entry_group = false, seen_group = false, has_exec = false, hidden = false;
  size_t start = 0;
  // Loops while start is at most the size, so a last line without a newline is still read; empty
  // content gives one blank line and so false.
  while (start <= content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    const std::string_view line = trimmed(content.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // The entry's own group comes first; what follows belongs to other groups.
      if (seen_group) break;
      seen_group = true;
      in_entry_group = line == "[Desktop Entry]";
      if (!in_entry_group) return false;
      continue;
    }
    if (!in_entry_group) return false;  // a key before any group: not a desktop entry
    const size_t equals = line.find('=');
    // A non-comment line without "=" fails the whole file, not just that line.
    if (equals == std::string_view::npos) return false;
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (key == "Exec" && !value.empty()) has_exec = true;
    // A later Hidden key overrides an earlier one; only the exact value "true" hides the entry, so
    // "True" does not.
    if (key == "Hidden") hidden = value == "true";
  }
  return in_entry_group && has_exec && !hidden;
}

std::optional<std::filesystem::path> autostart_entry_path(std::string_view identifier) {
  auto base = user_config_dir();
  // An empty identifier gives no path rather than a file named only ".desktop".
  if (!base || identifier.empty()) return std::nullopt;
  return *base / "autostart" / (std::string(identifier) + ".desktop");
}

AutostartComponent::AutostartComponent(std::vector<std::string> arguments,
                                       std::optional<std::filesystem::path> program)
    : arguments_(std::move(arguments)), program_(std::move(program)) {}

Result<> AutostartComponent::enable(const App& app) const {
  auto path = autostart_entry_path(app.config().identifier);
  if (!path) return fail(ErrorCode::NotFound, "no configuration directory (HOME is not set)");
  // A program given at construction is used as is; otherwise the running executable is looked up
  // on each call.
  Result<std::filesystem::path> program =
      program_ ? Result<std::filesystem::path>(*program_) : running_program();
  if (!program) return fail(program.error());
  FW_TRY_ASSIGN(entry, autostart_entry(app.context().package_info.name, *program, arguments_));
  return write_file_atomically(*path, entry);
}

Result<> AutostartComponent::disable(const App& app) const {
  auto path = autostart_entry_path(app.config().identifier);
  if (!path) return fail(ErrorCode::NotFound, "no configuration directory (HOME is not set)");
  // unlink, not remove: a directory in the entry's place is not ours to delete.
  // No entry, or no autostart folder for one to be in (a file in its place): nothing to remove.
  if (::unlink(path->c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
    return fail(ErrorCode::Io, "removing " + path->string() + ": " + std::strerror(errno));
  }
  return {};
}

Result<bool> AutostartComponent::is_enabled(const App& app) const {
  auto path = autostart_entry_path(app.config().identifier);
  // No configuration directory, or a failed read of the file, answers false; as shown, this method
  // returns no error result.
  if (!path) return false;
  auto content = read_whole_file(*path, AUTOSTART_ENTRY_MAX_BYTES);
  return content && autostart_entry_starts(*content);
}

std::vector<ipc::Command> AutostartComponent::commands() {
  using ipc::command;
  using ipc::CommandReply;
  using ipc::Runs;
  // Success answers JSON null; failure answers the error's message text.
  const auto reply = [](const Result<>& done) -> CommandReply {
    if (!done) return std::unexpected(done.error().message);
    return nullptr;
  };
  // Each command captures this, so the component must outlive the returned commands.
  return {
      command("enable", Runs::UiThread,
              [this, reply](App& app) -> CommandReply { return reply(enable(app)); }),
      command("disable", Runs::UiThread,
              [this, reply](App& app) -> CommandReply { return reply(disable(app)); }),
      command("is_enabled", Runs::UiThread,
              [this](App& app) -> CommandReply {
                auto enabled = is_enabled(app);
                if (!enabled) return std::unexpected(enabled.error().message);
                return *enabled;
              }),
  };
}

std::optional<std::string> AutostartComponent::page_script() const {
  return ipc::component_page_script(name());
}

const acl::ManifestData* AutostartComponent::manifest() const {
  return acl::find_framework_manifest(name());
}

}  // namespace fw
