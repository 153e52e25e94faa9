#pragma once
// "plugin:path|...": path texts taken apart and put together as on a POSIX system, and the
// program's own directories by kind. The texts are never looked up on disk.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/result.hpp"

namespace fw::ipc {

// "." and ".." resolved, repeated "/" made one; an absolute path stays absolute and never goes
// above "/", a relative one keeps the ".." it cannot resolve; a trailing "/" is kept; "" is ".".
std::string normalize_path(std::string_view path);
// The parts joined by "/", empty parts left out, then normalized.
std::string join_paths(const std::vector<std::string>& parts);
// From `cwd` through each part in turn (an absolute part starts again), normalized, without a
// trailing "/".
std::string resolve_path(const std::vector<std::string>& parts, std::string_view cwd);
// Everything before the last part ("." when there is none, "/" for the root).
std::string path_dirname(std::string_view path);
// The last part, trailing "/" ignored; `ext` is taken off its end when it ends so and is not all
// of it.
std::string path_basename(std::string_view path, std::string_view ext = {});
// From the last "." of the last part on; "" when it has none or only a leading one.
std::string path_extname(std::string_view path);
bool path_is_absolute(std::string_view path);

// The directories a page may ask for, by the numbers pages send.
enum class BaseDirectory : uint16_t {
  Cache = 2,
  Config = 3,
  Data = 4,
  LocalData = 5,
  Resource = 11,
  Temp = 12,
  AppConfig = 13,
  AppData = 14,
  AppLocalData = 15,
  AppCache = 16,
  AppLog = 17,
  Home = 21,
};

// The directory of that kind for the application `identifier`, with `path` (relative) under it.
// An error for a kind this platform has no directory for, or an absolute `path`.
Result<std::filesystem::path> resolve_directory(uint16_t directory, std::string_view identifier,
                                                std::string_view path);

}  // namespace fw::ipc
