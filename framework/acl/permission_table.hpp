#pragma once
// The command access table the framework holds every page's call against.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "framework/acl/capability.hpp"
#include "framework/acl/command_grant.hpp"
#include "framework/acl/manifest_data.hpp"
#include "framework/acl/permission_types.hpp"
#include "framework/core/result.hpp"

namespace fw::acl {

using CommandScopes = std::map<std::uint64_t, ScopeValues>;
using GlobalScopes = std::map<std::string, ScopeValues, std::less<>>;

// Built once before the event loop and never written afterwards, so any number of threads
// may read it at once without a lock.
class PermissionTable {
 public:
  PermissionTable(ManifestMap manifests, CommandGrants allowed_commands,
                  CommandGrants denied_commands, CommandScopes command_scopes,
                  GlobalScopes global_scopes, bool has_own_manifest);

  const ManifestMap& manifests() const noexcept { return manifests_; }
  const CommandGrants& allowed_commands() const noexcept { return allowed_commands_; }
  const CommandGrants& denied_commands() const noexcept { return denied_commands_; }
  const CommandScopes& command_scopes() const noexcept { return command_scopes_; }
  const GlobalScopes& global_scopes() const noexcept { return global_scopes_; }
  // The application declares its own commands, so they are checked like all others.
  bool has_own_manifest() const noexcept { return has_own_manifest_; }

 private:
  ManifestMap manifests_;
  CommandGrants allowed_commands_;
  CommandGrants denied_commands_;
  CommandScopes command_scopes_;
  GlobalScopes global_scopes_;
  bool has_own_manifest_;
};

// The whole assembly: the application's manifest, then the framework's, each inserted
// under its key; the capabilities resolved against them; every grant compiled.
Result<std::shared_ptr<const PermissionTable>> build_permission_table(
    const ManifestData& app_manifest, std::span<const ManifestData> component_manifests,
    std::span<const CapabilityData> capabilities);

}  // namespace fw::acl
