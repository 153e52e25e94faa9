/*
 * Builds the shared example table from constexpr manifests and capabilities, and supplies the
 * local origin the tests classify pages against. Components use colon names such as "core:event",
 * so their permissions are written "core:event:allow-listen". example_table builds the table on
 * its first call and keeps it in a function-local static, so every later call returns the same
 * table. A failed build records a test failure and aborts, because every table test depends on it.
 */
#include "tests/acl/example_table.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace fw::acl::testing {
namespace {

using Names = std::string_view[];

constexpr Names app_commands = {"open_link", "set_state"};
constexpr ManifestData app{kAppManifestKey, app_commands, std::nullopt};

constexpr Names event_commands = {"emit", "listen"};
constexpr Names event_default = {"allow-emit", "allow-listen"};
constexpr Names window_commands = {"close", "is_maximized", "set_size", "start_dragging"};
constexpr Names window_default = {"allow-is-maximized"};
constexpr std::array components = {
    ManifestData{"core:event", event_commands, event_default},
    ManifestData{"core:window", window_commands, window_default},
};

constexpr Names main_window = {"main"};
// These are the two remote URL patterns from example_table.hpp.
constexpr Names remote_pages = {kOriginPattern, kSubdomainPattern};
// Listening and the maximised query are granted twice: through the default sets and by name.
constexpr Names everywhere = {
    "core:event:default",      "core:event:allow-listen",        "core:window:default",
    "core:window:allow-close", "core:window:allow-is-maximized", "allow-set-state",
    "allow-open-link",
};
constexpr Names own_pages_only = {"core:window:allow-start-dragging",
                                  "core:window:allow-is-maximized", "allow-open-link"};
// Entry order per key follows this order. everywhere adds a local entry and then one per URL
// pattern (L, O, S); own-pages adds only L.
constexpr std::array capabilities = {
    CapabilityData{"everywhere", main_window, {}, true, remote_pages, everywhere},
    CapabilityData{"own-pages", main_window, {}, true, {}, own_pages_only},
};

}  // namespace

const PermissionTable& example_table() {
  static const auto table = [] {
    auto built = build_permission_table(app, components, capabilities);
    if (!built) {
      ADD_FAILURE() << built.error().message;
      std::abort();
    }
    // The static holds the built value for the process's lifetime, and the returned reference
    // points at what it holds.
    return *built;
  }();
  return *table;
}

LocalOrigin example_local_origin() {
  return LocalOrigin{
      .asset_host = "example.localhost",
      .frontend_scheme = "app-test",
      .frontend_host = "example.localhost",
      .frontend_port = std::nullopt,
      .custom_schemes = {"app-test"},
  };
}

}  // namespace fw::acl::testing
