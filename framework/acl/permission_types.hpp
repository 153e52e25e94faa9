#pragma once
// The catalogue side of the permission model: what a manifest declares.

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace fw::acl {

// The manifest key under which the application declares its own commands.
inline constexpr std::string_view kAppManifestKey = "__app-acl__";

// Command names within the component, without any prefix.
struct CommandLists {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// Values a command may read to narrow what it does.
struct ScopeLists {
  std::optional<std::vector<nlohmann::json>> allow;
  std::optional<std::vector<nlohmann::json>> deny;
};

struct Permission {
  std::string identifier;
  std::optional<std::string> description;
  CommandLists commands;
  ScopeLists scope;
  std::optional<std::vector<std::string>> platforms;  // none: every platform
  std::optional<std::uint32_t> version;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  // Identifiers of this manifest, or "<manifest key>:<identifier>" for another one.
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission, std::less<>> permissions;
  std::map<std::string, PermissionSet, std::less<>> permission_sets;
  std::optional<nlohmann::json> global_scope_schema;
};

using ManifestMap = std::map<std::string, PermissionManifest, std::less<>>;

// Resolved scope values: what one grant (or one whole component) may read.
struct ScopeValues {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

}  // namespace fw::acl
