/*
 * Declares the program's own command manifest and builds the permission table from it, the
 * framework's manifests and the program's capabilities. The result is what page calls are checked
 * against. The manifest lists only command names.
 */
#include "config/permissions.hpp"

#include <string_view>

#include "config/capabilities.hpp"
#include "framework/acl/framework_manifests.hpp"

namespace velmor {
namespace {

// In identifier order. No default set: capabilities grant each command by name.
constexpr std::string_view shell_commands[] = {
    "desktop_cache_clear",
    "desktop_cache_load",
    "desktop_cache_put",
    "desktop_check_update",
    "desktop_get_prefs",
    "desktop_install_update",
    "desktop_media_hint",
    "desktop_open_external",
    "desktop_open_mic_privacy",
    "desktop_pending_update",
    "desktop_reset_media_permission",
    "desktop_set_prefs",
    "desktop_set_state",
};

constexpr fw::acl::ManifestData manifest{
    .key = fw::acl::kAppManifestKey,
    .commands = shell_commands,
    .default_set = std::nullopt,
};

}  // namespace

const fw::acl::ManifestData& app_manifest() { return manifest; }

fw::Result<std::shared_ptr<const fw::acl::PermissionTable>> build_permission_table() {
  // Each call builds a new table from the same constant inputs.
  return fw::acl::build_permission_table(manifest, fw::acl::framework_manifests(), capabilities());
}

}  // namespace velmor
