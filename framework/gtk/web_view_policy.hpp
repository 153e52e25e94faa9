#pragma once
// What a web view may load, open and use: navigation, new-window and permission requests go to
// the window's handlers and the runtime host.

#include <webkit2/webkit2.h>

#include <functional>
#include <vector>

#include "framework/core/runtime.hpp"
#include "framework/core/window.hpp"

namespace fw::gtk {

struct WebViewPolicy {
  NavigationHandler on_navigation;                                  // none: every navigation loads
  NewWindowHandler on_new_window;                                   // none: deny
  std::function<PermissionResponse(PermissionKind)> on_permission;  // none: deny
};

// The kinds a permission request asks for; a camera-and-microphone request asks for both.
std::vector<PermissionKind> permission_kinds(WebKitPermissionRequest* request);

// `policy` must stay valid until its handlers are disconnected from `view`
// (g_signal_handlers_disconnect_by_data with `policy`) or the view is gone.
void connect_web_view_policy(WebKitWebView* view, WebViewPolicy* policy);

}  // namespace fw::gtk
