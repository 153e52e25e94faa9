#pragma once
// Turns capabilities into per-command grants, still as plain pattern texts.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/acl/capability.hpp"
#include "framework/acl/permission_types.hpp"
#include "framework/core/result.hpp"

namespace fw::acl {

struct GrantRule {
  std::optional<std::string> remote_url;  // none: the application's own pages
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;

  friend bool operator==(const GrantRule&, const GrantRule&) = default;
};

using GrantRules = std::map<std::string, std::vector<GrantRule>, std::less<>>;

struct ResolvedCapabilities {
  GrantRules allowed;
  GrantRules denied;
};

// Capabilities in order; within a command key the grants keep the order they were reached
// in, and a permission reached twice grants twice. An identifier that names nothing in
// `manifests` is an error.
Result<ResolvedCapabilities> resolve_capabilities(const ManifestMap& manifests,
                                                  std::span<const CapabilityData> capabilities);

}  // namespace fw::acl
