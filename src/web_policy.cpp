#include "src/web_policy.hpp"

#include "config/constants.hpp"
#include "framework/app/app.hpp"
#include "framework/components/opener.hpp"
#include "framework/core/log.hpp"
#include "src/base_url.hpp"

namespace velmor {

namespace {

constexpr std::string_view kAdminPrefix = "admin.";

bool is_http(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

// The policy hands URLs out without waiting for the handler: the answer to the page does not
// depend on it, and a hanging handler must not hold the UI thread.
void open_outside(fw::App& app, const fw::url::Url& url) {
  if (auto* opener = fw::OpenerComponent::of(app))
    opener->open_detached(app, std::string(url.href()));
}

}  // namespace

bool is_allowed_host(const fw::url::Url& url) {
  if (!url.has_host()) return false;
  const std::string_view host = url.hostname();
  if (host == LOCAL_ASSET_HOST && url.scheme() == LOCAL_ASSET_SCHEME) return true;
  if (host.starts_with(kAdminPrefix)) return false;
  if (host == SERVICE_DOMAIN) return true;
  if (host.size() > SERVICE_DOMAIN.size() && host.ends_with(SERVICE_DOMAIN) &&
      host[host.size() - SERVICE_DOMAIN.size() - 1] == '.') {
    return true;
  }
  if (host == BOT_CHALLENGE_HOST) return true;
  auto base = fw::url::Url::parse(base_url());
  return base && base->has_host() && base->hostname() == host;
}

bool allow_navigation(fw::App& app, const fw::url::Url& url) {
  const std::string_view scheme = url.scheme();
  if (scheme == LOCAL_ASSET_SCHEME || scheme == "about" || scheme == "blob" || scheme == "data") {
    return true;
  }
  if (is_http(scheme)) {
    if (is_allowed_host(url)) return true;
    open_outside(app, url);
    return false;
  }
  if (scheme == "mailto") open_outside(app, url);
  return false;
}

fw::NewWindowResponse handle_new_window(fw::App& app, const fw::url::Url& url) {
  // No host test: even a page of the service opens outside.
  if (is_http(url.scheme()) || url.scheme() == "mailto") open_outside(app, url);
  return fw::NewWindowResponse::Deny;
}

fw::PermissionResponse decide_permission(fw::Window& webview, fw::PermissionKind kind) {
  if (kind != fw::PermissionKind::Microphone && kind != fw::PermissionKind::Camera) {
    return fw::PermissionResponse::Default;
  }
  // The page the window shows, not the frame that asked: a frame inside an allowed page is
  // treated like the page.
  auto shown = webview.url();
  if (!shown) return fw::PermissionResponse::Default;
  auto page = fw::url::Url::parse(*shown);
  return page && is_allowed_host(*page) ? fw::PermissionResponse::Allow
                                        : fw::PermissionResponse::Default;
}

fw::PermissionResponse permission_request_handler(fw::Window& webview, fw::PermissionKind kind) {
  return decide_permission(webview, kind);
}

void grant_media_permission(fw::App& app) {
  auto base = fw::url::Url::parse(base_url());
  if (!base) return;
  // "null" for a URL without a tuple origin; the store refuses it like any other bad origin.
  const std::string origin = base->origin().ascii_serialization();
  for (auto kind : {fw::PermissionKind::Microphone, fw::PermissionKind::Camera}) {
    fw::log::warn_on_failure(
        app.set_webview_permission(origin, kind, fw::PermissionResponse::Allow),
        "storing the media grant for " + origin);
  }
}

fw::NavigationHandler navigation_handler(fw::App& app) {
  return [&app](const std::string& url) {
    auto parsed = fw::url::Url::parse(url);
    return parsed && allow_navigation(app, *parsed);
  };
}

fw::NewWindowHandler new_window_handler(fw::App& app) {
  return [&app](const std::string& url) {
    auto parsed = fw::url::Url::parse(url);
    return parsed ? handle_new_window(app, *parsed) : fw::NewWindowResponse::Deny;
  };
}

}  // namespace velmor
