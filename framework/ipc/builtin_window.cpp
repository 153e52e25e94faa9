// "plugin:window|...": the window's queries and the operations the page API offers. A call
// addresses the calling window unless its arguments name another one by `label`.

#include <array>
#include <functional>
#include <utility>

#include "framework/core/app.hpp"
#include "framework/ipc/builtin_commands.hpp"

namespace fw::ipc {
namespace {

using nlohmann::json;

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
template <class T>
json to_json(const T& value) {
  return json(value);
}

template <class T>
void answer(const Invoke& invoke, const Result<T>& result) {
  if (!result) {
    invoke.resolver.reject(result.error().message);
  } else if constexpr (std::is_void_v<T>) {
    invoke.resolver.resolve(nullptr);
  } else {
    invoke.resolver.resolve(to_json(*result));
  }
}

struct Target {
  Window& window;
  WindowSettings settings;
};

using Operation = void (*)(App&, Target&, Invoke&);

template <auto Query>
void query(App&, Target& target, Invoke& invoke) {
  answer(invoke, (target.window.*Query)());
}

template <bool WindowSettings::*Flag>
void setting(App&, Target& target, Invoke& invoke) {
  invoke.resolver.resolve(target.settings.*Flag);
}

void theme(App&, Target& target, Invoke& invoke) {
  // The window follows the theme it was built with; without one, GTK's default is light.
  const bool dark = target.settings.theme == Theme::Dark;
  invoke.resolver.resolve(dark ? "dark" : "light");
}

void answer_null(App&, Target&, Invoke& invoke) { invoke.resolver.resolve(nullptr); }
void always_true(App&, Target&, Invoke& invoke) { invoke.resolver.resolve(true); }

void cursor_position(App&, Target&, Invoke& invoke) {
  invoke.resolver.reject("cursor_position is not supported on this platform");
}

// The window manager decorates only decorated windows; this framework does not track the frame,
// so the client area's position stands for both.
void inner_position(App&, Target& target, Invoke& invoke) {
  answer(invoke, target.window.outer_position());
}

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

Operation find_operation(std::string_view command) {
  for (const auto& [name, operation] : kOperations) {
    if (name == command) return operation;
  }
  return nullptr;
}

// The window the call is about: the one named by `label`, else the calling one.
Result<std::shared_ptr<Window>> target_window(App& app, std::string_view command,
                                              const Invoke& invoke) {
  if (const json* arguments = argument_object(invoke)) {
    if (auto label = arguments->find("label"); label != arguments->end() && !label->is_null()) {
      if (!label->is_string()) return fail(wrong_type_error(command, "label", "a string"));
      auto named = app.get_window(label->get_ref<const std::string&>());
      if (!named) return fail("window `" + label->get<std::string>() + "` not found");
      return named;
    }
  }
  if (!invoke.window) return fail("the calling window is gone");
  return invoke.window;
}

}  // namespace

bool handle_window_command(App& app, std::string_view command, Invoke& invoke) {
  const Operation operation = find_operation(command);
  if (!operation) return false;
  auto window = target_window(app, command, invoke);
  if (!window) {
    invoke.resolver.reject(window.error().message);
    return true;
  }
  Target target{**window, app.window_settings((*window)->label()).value_or(WindowSettings{})};
  operation(app, target, invoke);
  return true;
}

}  // namespace fw::ipc
