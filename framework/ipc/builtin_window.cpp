// "plugin:window|...": the window's queries and the operations the page API offers. A call
// addresses the calling window unless its arguments name another one by `label`.

#include <array>
#include <functional>
#include <utility>

#include "framework/acl/framework_manifests.hpp"
#include "framework/app/app.hpp"
#include "framework/ipc/builtin_commands.hpp"

namespace fw::ipc {
namespace {

using nlohmann::json;

// Field names are camelCase ("scaleFactor") for the page; a missing monitor becomes null, and an
// empty monitor list becomes [].
json to_json(PhysicalSize size) { return {{"width", size.width}, {"height", size.height}}; }
json to_json(PhysicalPosition position) { return {{"x", position.x}, {"y", position.y}}; }
json to_json(const Monitor& monitor) {
  return {{"name", monitor.name},
          {"size", to_json(monitor.size)},
          {"position", to_json(monitor.position)},
          {"scaleFactor", monitor.scale_factor}};
}
json to_json(const std::optional<Monitor>& monitor) {
  return monitor ? to_json(*monitor) : json(nullptr);
}
json to_json(const std::vector<Monitor>& monitors) {
  json all = json::array();
  for (const auto& monitor : monitors) all.push_back(to_json(monitor));
  return all;
}
// Fallback for bools, strings, numbers and other types JSON converts directly. The exact
// non-template overloads above win for sizes, positions and monitors.
template <class T>
json to_json(const T& value) {
  return json(value);
}

template <class T>
CommandReply answer(const Result<T>& result) {
  if (!result) return std::unexpected(result.error().message);
  if constexpr (std::is_void_v<T>) {
    return nullptr;
  } else {
    return to_json(*result);
  }
}

// The window plus a copy of the settings recorded for it; `setting` and `theme` read only this
// copy, never the live window.
struct Target {
  Window& window;
  WindowSettings settings;
};

using Operation = CommandReply (*)(Target&);

// Calls a no-argument Window member through its pointer and answers with the result. For example,
// query<&Window::minimize> replies null on success.
template <auto Query>
CommandReply query(Target& target) {
  return answer((target.window.*Query)());
}

// Reports the flag from the recorded settings. A window without recorded settings reads the
// default WindowSettings value.
template <bool WindowSettings::*Flag>
CommandReply setting(Target& target) {
  return target.settings.*Flag;
}

CommandReply theme(Target& target) {
  // The window follows the theme it was built with; without one, GTK's default is light.
  const bool dark = target.settings.theme == Theme::Dark;
  // Any theme other than Theme::Dark, including none, reads as "light".
  return dark ? "dark" : "light";
}

// These operations have no meaning here and always answer null.
CommandReply answer_null(Target&) { return nullptr; }
CommandReply always_true(Target&) { return true; }

// Always rejects, whatever window is named.
CommandReply cursor_position(Target&) {
  return std::unexpected("cursor_position is not supported on this platform");
}

// The window manager decorates only decorated windows; this framework does not track the frame,
// so the client area's position stands for both.
CommandReply inner_position(Target& target) { return answer(target.window.outer_position()); }

// The declared size, 30, must match the entry count. One entry too many fails to compile; one too
// few leaves a default pair with an empty name and a null operation. Both toggle names map to the
// same member.
constexpr std::array<std::pair<std::string_view, Operation>, 30> kOperations = {{
    {"activity_name", answer_null},
    {"available_monitors", query<&Window::available_monitors>},
    {"close", query<&Window::close>},
    {"current_monitor", query<&Window::current_monitor>},
    {"cursor_position", cursor_position},
    {"inner_position", inner_position},
    {"inner_size", query<&Window::inner_size>},
    {"internal_toggle_maximize", query<&Window::toggle_maximize>},
    {"is_always_on_top", setting<&WindowSettings::always_on_top>},
    {"is_closable", setting<&WindowSettings::closable>},
    {"is_decorated", query<&Window::is_decorated>},
    {"is_enabled", always_true},
    {"is_focused", query<&Window::is_focused>},
    {"is_fullscreen", query<&Window::is_fullscreen>},
    {"is_maximizable", setting<&WindowSettings::maximizable>},
    {"is_maximized", query<&Window::is_maximized>},
    {"is_minimizable", setting<&WindowSettings::minimizable>},
    {"is_minimized", query<&Window::is_minimized>},
    {"is_resizable", setting<&WindowSettings::resizable>},
    {"is_visible", query<&Window::is_visible>},
    {"minimize", query<&Window::minimize>},
    {"outer_position", query<&Window::outer_position>},
    {"outer_size", query<&Window::outer_size>},
    {"primary_monitor", query<&Window::primary_monitor>},
    {"scale_factor", query<&Window::scale_factor>},
    {"scene_identifier", answer_null},
    {"start_dragging", query<&Window::start_dragging>},
    {"theme", theme},
    {"title", query<&Window::title>},
    {"toggle_maximize", query<&Window::toggle_maximize>},
}};

// The `label` a call may name another window by.
struct WindowLabel {
  std::string text;
};

}  // namespace

template <>
struct ArgumentReader<WindowLabel> {
  // Only a JSON string is accepted; a number label is refused rather than converted.
  static std::expected<WindowLabel, std::string> read(const json& value) {
    if (!value.is_string()) return std::unexpected("expected a string");
    return WindowLabel{value.get<std::string>()};
  }
};

namespace {

// The window the call is about: the one named by `label`, else the calling one.
Result<std::shared_ptr<Window>> target_window(const Invoke& invoke,
                                              const std::optional<WindowLabel>& label) {
  // Same lookup as the web view component's, but a missing named window fails without the NotFound
  // code.
  if (label) {
    auto named = invoke.app->get_window(label->text);
    if (!named) return fail("window `" + label->text + "` not found");
    return named;
  }
  if (!invoke.window) return fail("the calling window is gone");
  return invoke.window;
}

class WindowComponent final : public Component {
 public:
  std::string_view name() const override { return "window"; }
  const acl::ManifestData* manifest() const override {
    return acl::find_framework_manifest("core:window");
  }

  // Every operation addresses the calling window unless the call names another by `label`.
  std::vector<Command> commands() override {
    // Each table entry becomes one command with the single key "label"; every lambda copies its
    // own operation pointer.
    std::vector<Command> commands;
    for (const auto& [name, operation] : kOperations) {
      commands.push_back(
          command(std::string(name), Runs::UiThread, {"label"},
                  [operation](Invoke& invoke, std::optional<WindowLabel> label) -> CommandReply {
                    auto window = target_window(invoke, label);
                    if (!window) return std::unexpected(window.error().message);
                    // Settings are looked up by the resolved window's label on every call, so a
                    // named window gets its own settings, not the caller's.
                    Target target{
                        **window,
                        invoke.app->window_settings((*window)->label()).value_or(WindowSettings{})};
                    return operation(target);
                  }));
    }
    return commands;
  }
};

}  // namespace

std::unique_ptr<Component> make_window_component() { return std::make_unique<WindowComponent>(); }

}  // namespace fw::ipc
