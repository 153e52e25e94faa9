#pragma once
// The webview profile's standing permission decisions: per origin and kind, allow or deny, kept
// in one small JSON file in the profile directory so that they outlive the program. The
// application answers a page's request from here before it asks the program's handler.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/result.hpp"
#include "framework/core/runtime.hpp"

namespace fw {

inline constexpr std::string_view PERMISSION_STORE_FILENAME = "permissions.json";
// A handful of origins; a larger file is not ours and is not read.
inline constexpr size_t PERMISSION_STORE_MAX_BYTES = 1 << 20;

class PermissionStore {
 public:
  // No path: decisions live in memory only.
  explicit PermissionStore(std::optional<std::filesystem::path> path);

  // The stored decision (Allow or Deny) for `origin` ("scheme://host[:port]") and `kind`.
  std::optional<PermissionResponse> decision(std::string_view origin, PermissionKind kind);
  // Stores `state` (Allow or Deny; Default forgets the decision) and writes the whole file. The
  // decision holds in memory even when writing fails. An origin that is not a serialized tuple
  // origin (such as "null") is refused.
  Result<> set(std::string_view origin, PermissionKind kind, PermissionResponse state);

  // A missing, unreadable, damaged or oversized file, or one that is not a regular file, reads
  // as no decisions; entries that do not make sense are dropped.
  static std::map<std::string, std::map<std::string, std::string>> read_file(
      const std::filesystem::path& path);

 private:
  void load_once();

  std::optional<std::filesystem::path> path_;
  std::mutex mutex_;
  bool loaded_ = false;
  // origin -> kind name -> "allow" | "deny"
  std::map<std::string, std::map<std::string, std::string>, std::less<>> decisions_;
};

// The name a kind is stored under.
std::string_view permission_kind_name(PermissionKind kind);

}  // namespace fw
