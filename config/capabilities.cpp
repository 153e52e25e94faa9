#include "config/capabilities.hpp"

#include <array>
#include <string>

#include "config/constants.hpp"

namespace velmor {
namespace {

constexpr bool wraps_service_domain(std::string_view pattern, std::string_view before) {
  return pattern == std::string(before) + std::string(SERVICE_DOMAIN) + "/*";
}
static_assert(wraps_service_domain(SERVICE_ORIGIN_PATTERN, "https://"));
static_assert(wraps_service_domain(SERVICE_SUBDOMAIN_PATTERN, "https://*."));

constexpr std::string_view main_window[] = {MAIN_WINDOW_LABEL};
constexpr std::string_view service_pages[] = {SERVICE_ORIGIN_PATTERN, SERVICE_SUBDOMAIN_PATTERN};

// The start page and the web application in the main window.
constexpr std::string_view default_permissions[] = {
    "core:default",
    // Pages listen to and emit events through both the core set and the event set.
    "core:event:default",
    // The custom title bar: close, minimise, drag and maximise besides the read-only queries.
    "core:window:allow-close",
    "core:window:allow-minimize",
    "core:window:allow-start-dragging",
    "core:window:allow-toggle-maximize",
    "core:window:allow-is-maximized",
    "core:window:allow-internal-toggle-maximize",
    "allow-desktop-cache-clear",
    "allow-desktop-cache-load",
    "allow-desktop-cache-put",
    "allow-desktop-check-update",
    "allow-desktop-get-prefs",
    "allow-desktop-install-update",
    "allow-desktop-media-hint",
    "allow-desktop-open-external",
    "allow-desktop-open-mic-privacy",
    "allow-desktop-pending-update",
    "allow-desktop-reset-media-permission",
    "allow-desktop-set-prefs",
    "allow-desktop-set-state",
    "autostart:default",
    "global-shortcut:allow-is-registered",
    "global-shortcut:allow-register",
    "global-shortcut:allow-unregister",
    "notification:default",
    "notification:allow-is-permission-granted",
    "notification:allow-request-permission",
    "notification:allow-notify",
    // Links open through desktop_open_external; the opener gets no URL scope.
    "opener:allow-open-url",
    "process:allow-restart",
    "updater:default",
};

// What the start page itself needs: its title bar and the help links.
constexpr std::string_view local_splash_permissions[] = {
    "core:window:default",
    "core:window:allow-close",
    "core:window:allow-minimize",
    "core:window:allow-start-dragging",
    "core:window:allow-toggle-maximize",
    "core:window:allow-internal-toggle-maximize",
    "core:app:allow-version",
    "allow-desktop-open-external",
};

constexpr std::array capability_table = {
    fw::acl::CapabilityData{
        .identifier = "default",
        .windows = main_window,
        .webviews = {},
        .local = true,
        .remote_urls = service_pages,
        .permissions = default_permissions,
    },
    fw::acl::CapabilityData{
        .identifier = "local-splash",
        .windows = main_window,
        .webviews = {},
        .local = true,
        .remote_urls = {},
        .permissions = local_splash_permissions,
    },
};

}  // namespace

std::span<const fw::acl::CapabilityData> capabilities() { return capability_table; }

}  // namespace velmor
