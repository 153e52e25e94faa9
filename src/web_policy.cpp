#include "src/web_policy.hpp"

#include "config/constants.hpp"
#include "framework/url/url.hpp"
#include "src/base_url.hpp"

namespace velmor {

namespace {

bool is_allowed_page(const std::string& url) {
  auto target = fw::url::Url::parse(url);
  if (!target) return false;
  if (target->scheme() == LOCAL_ASSET_SCHEME && target->hostname() == LOCAL_ASSET_HOST) {
    return true;
  }
  auto base = fw::url::Url::parse(base_url());
  if (!base || !base->has_host()) return false;
  return (target->scheme() == "http" || target->scheme() == "https") &&
         target->hostname() == base->hostname();
}

}  // namespace

bool allow_navigation(fw::App&, const std::string& url) { return is_allowed_page(url); }

fw::NewWindowResponse handle_new_window(fw::App&, const std::string&) {
  return fw::NewWindowResponse::Deny;
}

fw::PermissionResponse permission_request_handler(fw::Window& window, fw::PermissionKind kind) {
  if (kind != fw::PermissionKind::Microphone && kind != fw::PermissionKind::Camera) {
    return fw::PermissionResponse::Default;
  }
  auto url = window.url();
  return url && is_allowed_page(*url) ? fw::PermissionResponse::Allow
                                      : fw::PermissionResponse::Default;
}

}  // namespace velmor
