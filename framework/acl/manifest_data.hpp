#pragma once
// Manifests written as compact constant tables: the commands of a component and the
// members of its default set. Every command c gets the two permissions "allow-c'" and
// "deny-c'" (c' = c with "_" written as "-"), so a table lists commands only.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/acl/permission_types.hpp"

namespace fw::acl {

// One scope value: a JSON object with a single text field, such as {"url": "https://*"}.
struct ScopeEntryData {
  std::string_view field;
  std::string_view value;
};

// A permission outside the allow/deny pattern: names no command, carries scope values.
struct ScopedPermissionData {
  std::string_view identifier;
  std::span<const ScopeEntryData> scope_allow;
};

struct ManifestData {
  std::string_view key;
  std::span<const std::string_view> commands;
  // none: the manifest has no default set (an empty span is an empty default set).
  std::optional<std::span<const std::string_view>> default_set;
  std::span<const ScopedPermissionData> scoped_permissions = {};
};

// "is_enabled" -> "is-enabled".
std::string permission_suffix(std::string_view command);

// The key pages call a manifest's command by: bare for the application's own manifest,
// "plugin:<name>|<command>" otherwise, where name drops a leading "core:".
std::string command_key(std::string_view manifest_key, std::string_view command);

PermissionManifest build_manifest(const ManifestData& data);

}  // namespace fw::acl
