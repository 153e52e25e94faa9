/*
 * Expands the compact constant tables into full PermissionManifest values and derives the names
 * that permissions and page calls use.
 */
#include "framework/acl/manifest_data.hpp"

#include <algorithm>

namespace fw::acl {

std::string permission_suffix(std::string_view command) {
  std::string suffix(command);
  std::ranges::replace(suffix, '_', '-');
  return suffix;
}

// ("core:window", "set_title") gives "plugin:window|set_title", and ("opener", "open_url") gives
// "plugin:opener|open_url". Under the application's key the command stays bare.
std::string command_key(std::string_view manifest_key, std::string_view command) {
  if (manifest_key == kAppManifestKey) return std::string(command);
  constexpr std::string_view core_prefix = "core:";
  if (manifest_key.starts_with(core_prefix)) manifest_key.remove_prefix(core_prefix.size());
  std::string key = "plugin:";
  key.append(manifest_key).append("|").append(command);
  return key;
}

PermissionManifest build_manifest(const ManifestData& data) {
  PermissionManifest manifest;
  if (data.default_set) {
    // Members are copied as written, cross-manifest references included; none are checked against
    // the permissions here.
    PermissionSet set{.identifier = "default", .description = "", .permissions = {}};
    for (auto member : *data.default_set) set.permissions.emplace_back(member);
    manifest.default_set = std::move(set);
  }
  for (auto command : data.commands) {
    const auto suffix = permission_suffix(command);
    Permission allow{.identifier = "allow-" + suffix};
    allow.commands.allow.emplace_back(command);
    Permission deny{.identifier = "deny-" + suffix};
    deny.commands.deny.emplace_back(command);
    // emplace keeps the first entry under an identifier. If a scoped permission below reuses a
    // generated allow- or deny- name, the generated one stays.
    manifest.permissions.emplace(allow.identifier, std::move(allow));
    manifest.permissions.emplace(deny.identifier, std::move(deny));
  }
  for (const auto& scoped : data.scoped_permissions) {
    Permission permission{.identifier = std::string(scoped.identifier)};
    // scope.allow is engaged even when the table is empty, giving an empty list rather than none.
    auto& values = permission.scope.allow.emplace();
    for (const auto& entry : scoped.scope_allow) {
      values.push_back(nlohmann::json{{std::string(entry.field), std::string(entry.value)}});
    }
    manifest.permissions.emplace(permission.identifier, std::move(permission));
  }
  return manifest;
}

}  // namespace fw::acl
