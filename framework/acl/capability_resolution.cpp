/*
 * Expands each capability's permission references into the concrete permissions they reach,
 * following nested sets across manifests. It then records a grant rule for every allowed or denied
 * command of those permissions, keyed by command key. Rules remain plain pattern text; compiling
 * them into matchers happens separately.
 */
#include "framework/acl/capability_resolution.hpp"

#include "framework/acl/manifest_data.hpp"

namespace fw::acl {
namespace {

struct ReachedPermission {
  std::string_view manifest_key;
  const Permission* permission;
};

// Sets nest only a level or two; anything deeper is a cycle in the data.
constexpr int kMaxSetDepth = 8;

// A reference splits at its last colon into manifest key and identifier. Without a colon, it
// resolves in the home manifest, which for set members is the manifest of the set that named them.
// For example, "core:window:allow-close" gives manifest "core:window" and identifier
// "allow-close".
Result<> expand(const ManifestMap& manifests, std::string_view reference,
                std::string_view home_manifest, int depth, std::vector<ReachedPermission>& out) {
  // Top-level references start at depth 0, so any reference reached at depth 9 fails. This also
  // ends a set that contains itself.
  if (depth > kMaxSetDepth)
    return fail("permission set nesting too deep at " + std::string(reference));
  std::string_view manifest_key = home_manifest;
  std::string_view identifier = reference;
  if (auto colon = reference.rfind(':'); colon != std::string_view::npos) {
    manifest_key = reference.substr(0, colon);
    identifier = reference.substr(colon + 1);
  }
  auto manifest = manifests.find(manifest_key);
  if (manifest == manifests.end()) {
    return fail("unknown permission manifest " + std::string(manifest_key) + " in " +
                std::string(reference));
  }
  const PermissionManifest& catalogue = manifest->second;
  const PermissionSet* set = nullptr;
  // The default set answers "default" only when the manifest has one. Otherwise "default" is
  // looked up among the named sets and then among plain permissions, like any other identifier.
  if (identifier == "default" && catalogue.default_set) {
    set = &*catalogue.default_set;
  } else if (auto named = catalogue.permission_sets.find(identifier);
             named != catalogue.permission_sets.end()) {
    set = &named->second;
  }
  // A set adds nothing of its own, only its members. The first member that fails aborts the whole
  // expansion.
  if (set) {
    for (const auto& member : set->permissions) {
      if (auto expanded = expand(manifests, member, manifest->first, depth + 1, out); !expanded) {
        return expanded;
      }
    }
    return {};
  }
  auto permission = catalogue.permissions.find(identifier);
  if (permission == catalogue.permissions.end()) {
    return fail("unknown permission " + std::string(reference));
  }
  out.push_back({manifest->first, &permission->second});
  return {};
}

// A capability that admits neither local pages nor remote URLs admits no caller, so it adds
// nothing, not even an empty list. Otherwise it adds one rule for local pages and one per remote
// pattern, all with the same label patterns. For the "default" capability that is three rules per
// command.
void add_grants(GrantRules& table, const std::string& key, const CapabilityData& capability) {
  if (!capability.local && capability.remote_urls.empty()) return;
  GrantRule grant;
  grant.window_patterns.assign(capability.windows.begin(), capability.windows.end());
  grant.webview_patterns.assign(capability.webviews.begin(), capability.webviews.end());
  auto& grants = table[key];
  if (capability.local) grants.push_back(grant);
  // The same grant object is reused, so each pushed copy differs only in its remote URL.
  for (auto url : capability.remote_urls) {
    grant.remote_url = std::string(url);
    grants.push_back(grant);
  }
}

}  // namespace

Result<ResolvedCapabilities> resolve_capabilities(const ManifestMap& manifests,
                                                  std::span<const CapabilityData> capabilities) {
  ResolvedCapabilities resolved;
  for (const auto& capability : capabilities) {
    std::vector<ReachedPermission> reached;
    for (auto reference : capability.permissions) {
      // Each reference resolves from the application's own manifest unless it names another. A
      // failure is reported with the capability's identifier in front.
      if (auto expanded = expand(manifests, reference, kAppManifestKey, 0, reached); !expanded) {
        return fail("capability " + std::string(capability.identifier) + ": " +
                    expanded.error().message);
      }
    }
    for (const auto& [manifest_key, permission] : reached) {
      for (const auto& command : permission->commands.allow) {
        add_grants(resolved.allowed, command_key(manifest_key, command), capability);
      }
      for (const auto& command : permission->commands.deny) {
        add_grants(resolved.denied, command_key(manifest_key, command), capability);
      }
    }
  }
  return resolved;
}

}  // namespace fw::acl
