/*
 * Assembles the immutable access table. It builds every manifest, resolves the capabilities
 * against them, compiles the allowed and denied grants, and moves the results into a shared const
 * table. Any failure along the way returns its error and no table.
 */
#include "framework/acl/permission_table.hpp"

namespace fw::acl {

PermissionTable::PermissionTable(ManifestMap manifests, CommandGrants allowed_commands,
                                 CommandGrants denied_commands, CommandScopes command_scopes,
                                 GlobalScopes global_scopes, bool has_own_manifest)
    : manifests_(std::move(manifests)),
      allowed_commands_(std::move(allowed_commands)),
      denied_commands_(std::move(denied_commands)),
      command_scopes_(std::move(command_scopes)),
      global_scopes_(std::move(global_scopes)),
      has_own_manifest_(has_own_manifest) {}

Result<std::shared_ptr<const PermissionTable>> build_permission_table(
    const ManifestData& app_manifest, std::span<const ManifestData> component_manifests,
    std::span<const CapabilityData> capabilities) {
  // command_key keeps command names bare only under this key, so an application manifest under any
  // other key is refused.
  if (app_manifest.key != kAppManifestKey) {
    return fail("the application's own manifest must be keyed " + std::string(kAppManifestKey));
  }
  ManifestMap manifests;
  // Inserted first into the empty map, so it cannot collide. A component manifest under the same
  // key is then reported as a duplicate.
  manifests.emplace(std::string(app_manifest.key), build_manifest(app_manifest));
  for (const auto& manifest : component_manifests) {
    if (!manifests.emplace(std::string(manifest.key), build_manifest(manifest)).second) {
      return fail("duplicate permission manifest " + std::string(manifest.key));
    }
  }

  // Resolution looks manifests up by key, so it runs only after every manifest is in the map.
  auto resolved = resolve_capabilities(manifests, capabilities);
  if (!resolved) return std::unexpected(resolved.error());
  auto allowed = compile_grants(resolved->allowed);
  if (!allowed) return std::unexpected(allowed.error());
  auto denied = compile_grants(resolved->denied);
  if (!denied) return std::unexpected(denied.error());

  // Command and global scopes are left empty here. has_own_manifest is true because an application
  // manifest is always supplied.
  return std::make_shared<const PermissionTable>(std::move(manifests), std::move(*allowed),
                                                 std::move(*denied), CommandScopes{},
                                                 GlobalScopes{}, /*has_own_manifest=*/true);
}

}  // namespace fw::acl
