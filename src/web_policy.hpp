#pragma once
#include <string>

#include "framework/core/runtime.hpp"
#include "framework/core/window.hpp"

namespace fw {
class App;
}

namespace velmor {

// Whether the main window may load `url` itself: the program's own pages and the web
// application's host.
bool allow_navigation(fw::App& app, const std::string& url);

// New windows are never opened by the webview.
fw::NewWindowResponse handle_new_window(fw::App& app, const std::string& url);

}  // namespace velmor

namespace velmor {

// Microphone and camera for the program's own pages and the web application; everything else
// gets the engine's own handling.
fw::PermissionResponse permission_request_handler(fw::Window& window, fw::PermissionKind kind);

}  // namespace velmor
