#include "framework/gtk/web_view_policy.hpp"

#include <algorithm>
#include <string>

namespace fw::gtk {

namespace {

std::string request_uri(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri ? uri : "";
}

bool is_http_uri(const std::string& uri) {
  const char* scheme = g_uri_peek_scheme(uri.c_str());  // interned, lower case, or null
  return g_strcmp0(scheme, "http") == 0 || g_strcmp0(scheme, "https") == 0;
}

// The handler judges what the main frame shows; frames load as their page asks. WebKitGTK's
// navigation decision does not say which frame navigates, but its response decision does, so
// an http(s) document is judged when its response arrives (or when its load fails before one,
// see on_load_failed). Other schemes have no response and are judged at once, frames included.
gboolean on_response_policy(const WebViewPolicy& policy, WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return FALSE;
  const char* uri =
      webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
  const std::string url = uri ? uri : "";
  if (!is_http_uri(url) || !policy.on_navigation || policy.on_navigation(url)) return FALSE;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return TRUE;
}

// The runtime builds no popup windows, so a new-window request never opens one whatever the
// handler answers; the handler still learns about it (to hand the URL elsewhere).
void ask_new_window(const WebViewPolicy& policy, const std::string& url) {
  if (policy.on_new_window) (void)policy.on_new_window(url);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  const auto& policy = *static_cast<WebViewPolicy*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    return on_response_policy(policy, WEBKIT_RESPONSE_POLICY_DECISION(decision));
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  std::string url = request_uri(action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    ask_new_window(policy, url);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  bool allowed = is_http_uri(url) || !policy.on_navigation || policy.on_navigation(url);
  if (allowed) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// A main-frame http(s) load that fails before its response was never judged: judge it now, so
// that a link to a site that does not answer is still handed out, and the window keeps its page
// instead of showing an error page. A load the response decision stopped, or one cancelled by a
// newer load, was judged already.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* failing_uri, GError* error,
                        gpointer data) {
  const auto& policy = *static_cast<WebViewPolicy*>(data);
  if (event == WEBKIT_LOAD_COMMITTED || !failing_uri ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return FALSE;
  }
  const std::string url = failing_uri;
  return is_http_uri(url) && policy.on_navigation && !policy.on_navigation(url);
}

// window.open arrives here rather than as a policy decision.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  ask_new_window(*static_cast<WebViewPolicy*>(data), request_uri(action));
  return nullptr;
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  const auto& policy = *static_cast<WebViewPolicy*>(data);
  auto kinds = permission_kinds(request);
  bool allowed = policy.on_permission && std::all_of(kinds.begin(), kinds.end(), [&](auto kind) {
                   return policy.on_permission(kind) == PermissionResponse::Allow;
                 });
  // Default has no prompt to fall back on here: it denies like Deny.
  if (allowed) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

}  // namespace

std::vector<PermissionKind> permission_kinds(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) return {PermissionKind::Other};
    std::vector<PermissionKind> kinds;
    if (webkit_user_media_permission_is_for_audio_device(media)) {
      kinds.push_back(PermissionKind::Microphone);
    }
    if (webkit_user_media_permission_is_for_video_device(media)) {
      kinds.push_back(PermissionKind::Camera);
    }
    if (kinds.empty()) kinds.push_back(PermissionKind::Other);
    return kinds;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {PermissionKind::Geolocation};
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {PermissionKind::Notifications};
  return {PermissionKind::Other};
}

void connect_web_view_policy(WebKitWebView* view, WebViewPolicy* policy) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), policy);
  g_signal_connect(view, "create", G_CALLBACK(on_create), policy);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), policy);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), policy);
}

}  // namespace fw::gtk
