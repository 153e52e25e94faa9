#pragma once
// What the main window may show and use: which pages load in it, what happens to links that ask
// for a new window, which pages get the microphone and camera without asking, and the standing
// grant of both to the web application's origin.

#include <string>

#include "framework/core/runtime.hpp"
#include "framework/core/window.hpp"
#include "framework/url/url.hpp"

namespace fw {
class App;
}

namespace velmor {

// Pages of the service, its bot-protection challenges, the base URL's host and the program's own
// pages (on the local asset scheme only: an http page on the local asset host is served by
// whatever listens on the loopback, not by the program). Hosts beginning with "admin." never.
bool is_allowed_host(const fw::url::Url& url);

// Whether the main frame may load `url`. A refused http(s) or mailto URL is handed to the
// system's default handler; every other refused URL just does nothing.
bool allow_navigation(fw::App& app, const fw::url::Url& url);

// Always Deny: no page opens a second window. http, https and mailto go to the default handler.
fw::NewWindowResponse handle_new_window(fw::App& app, const fw::url::Url& url);

// Allow for the microphone and camera while the window shows a page of an allowed host; Default
// (the engine's stored decision, else a refusal) for everything else.
fw::PermissionResponse decide_permission(fw::Window& webview, fw::PermissionKind kind);
fw::PermissionResponse permission_request_handler(fw::Window& webview, fw::PermissionKind kind);

// Stores microphone and camera as allowed for the base URL's origin (port included) in the
// webview profile's permission store. Failures grant nothing and are only logged.
void grant_media_permission(fw::App& app);

// The window's handlers: the URL is parsed first, and one that does not parse is refused
// without reaching the policy.
fw::NavigationHandler navigation_handler(fw::App& app);
fw::NewWindowHandler new_window_handler(fw::App& app);

}  // namespace velmor
