#pragma once
// The framework's own parts a page reaches as "plugin:window|...", "plugin:app|...",
// "plugin:event|..." and "plugin:__shell|...": components like any other, which the application
// registers itself ahead of the program's.

#include <memory>
#include <string_view>
#include <vector>

#include "framework/app/component.hpp"

namespace fw::ipc {

// The framework's version, as "plugin:app|toolkit_version" reports it.
inline constexpr std::string_view kFrameworkVersion = "0.1.0";

std::unique_ptr<Component> make_window_component();
std::unique_ptr<Component> make_app_component();
std::unique_ptr<Component> make_event_component();
std::unique_ptr<Component> make_path_component();
std::unique_ptr<Component> make_webview_component();
std::unique_ptr<Component> make_resources_component();

// Window, app, event, path, webview, resources, and the channel-data part (no command streams data
// through it yet).
std::vector<std::unique_ptr<Component>> builtin_components();

}  // namespace fw::ipc
