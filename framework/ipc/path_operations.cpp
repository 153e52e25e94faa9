/*
 * Takes POSIX path text apart at "/" and rebuilds it. normalize_path is the common last step of
 * join_paths, resolve_path and resolve_directory. resolve_directory also maps a directory number
 * sent by a page to a base directory taken from the user directories, procfs, the temp directory
 * or HOME.
 */
#include "framework/ipc/path_operations.hpp"

#include <cstdlib>

#include "framework/core/paths.hpp"

namespace fw::ipc {
namespace {

std::vector<std::string_view> parts_of(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Using <= lets a final part with no "/" after it be taken. Empty runs between slashes are
  // skipped, so "//a/" gives just "a".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string normalize_path(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = path.front() == '/';
  const bool trailing = path.back() == '/';
  std::vector<std::string_view> kept;
  for (auto part : parts_of(path)) {
    if (part == ".") continue;
    if (part == "..") {
      // A ".." cancels the part kept before it. With nothing to cancel it is dropped on an
      // absolute path ("/a/../.." gives "/") and kept on a relative one ("a/../../b" gives
      // "../b").
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  // Everything cancelled: "a/.." gives "." and "a/../" gives "./".
  if (out.empty()) return trailing ? "./" : ".";
  if (trailing && out != "/") out += '/';
  return out;
}

std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize_path(joined);
}

std::string resolve_path(const std::vector<std::string>& parts, std::string_view cwd) {
  std::string resolved(cwd);
  for (const auto& part : parts) {
    if (part.empty()) continue;
    // An absolute part discards what came before. From cwd "/home/u", the parts "a", "/etc", "b/"
    // give "/etc/b/", which ends as "/etc/b".
    resolved = path_is_absolute(part) ? part : resolved + "/" + part;
  }
  return std::string(without_trailing_slashes(normalize_path(resolved)));
}

std::string path_dirname(std::string_view path) {
  if (path.empty()) return ".";
  path = without_trailing_slashes(path);
  const size_t slash = path.rfind('/');
  // "a" has no parent part, so its dirname is ".".
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  // Slashes before the last part are trimmed too: "a//b" gives "a".
  return std::string(without_trailing_slashes(path.substr(0, slash)));
}

std::string path_basename(std::string_view path, std::string_view ext) {
  path = without_trailing_slashes(path);
  if (path == "/") return "";
  // With no "/", rfind returns npos and npos + 1 wraps to 0, so the whole text is the name.
  std::string_view name = path.substr(path.rfind('/') + 1);
  // The size check keeps a name that is only the extension: ".txt" with ext ".txt" stays ".txt",
  // while "a.txt" gives "a".
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) {
    name.remove_suffix(ext.size());
  }
  return std::string(name);
}

std::string path_extname(std::string_view path) {
  const std::string name = path_basename(path);
  const size_t dot = name.rfind('.');
  // dot == 0 covers hidden names like ".bashrc". ".." is checked on its own because its last dot
  // is at 1.
  if (dot == std::string::npos || dot == 0 || name == "..") return "";
  return name.substr(dot);
}

bool path_is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

Result<std::filesystem::path> resolve_directory(uint16_t directory, std::string_view identifier,
                                                std::string_view path) {
  if (path_is_absolute(path)) {
    // Rejected before any directory is looked up.
    return fail(ErrorCode::InvalidArgument, "the path under a directory must be relative");
  }
  const auto under = [&](std::optional<std::filesystem::path> base,
                         std::string_view sub = {}) -> std::optional<std::filesystem::path> {
    // A missing base stays missing through any nesting, and an empty sub leaves the base as it is.
    if (!base) return std::nullopt;
    if (!sub.empty()) *base /= std::filesystem::path(sub);
    return base;
  };
  std::optional<std::filesystem::path> base;
  switch (static_cast<BaseDirectory>(directory)) {
    case BaseDirectory::Cache:
      base = user_cache_dir();
      break;
    case BaseDirectory::Config:
      base = user_config_dir();
      break;
    case BaseDirectory::Data:
    case BaseDirectory::LocalData:
      base = user_data_dir();
      break;
    case BaseDirectory::Resource: {
      std::error_code error;
      // The running executable's directory, read through Linux procfs; on failure base stays
      // unset.
      auto program = std::filesystem::read_symlink("/proc/self/exe", error);
      if (!error) base = program.parent_path();
      break;
    }
    case BaseDirectory::Temp: {
      std::error_code error;
      auto temporary = std::filesystem::temp_directory_path(error);
      // Falls back to "/tmp" rather than failing.
      base = error ? std::filesystem::path("/tmp") : temporary;
      break;
    }
    case BaseDirectory::AppConfig:
      base = under(user_config_dir(), identifier);
      break;
    case BaseDirectory::AppData:
    case BaseDirectory::AppLocalData:
      base = under(user_data_dir(), identifier);
      break;
    case BaseDirectory::AppCache:
      base = under(user_cache_dir(), identifier);
      break;
    case BaseDirectory::AppLog:
      // Nested twice: data dir, then identifier, then "logs".
      base = under(under(user_data_dir(), identifier), "logs");
      break;
    case BaseDirectory::Home: {
      const char* home = std::getenv("HOME");
      // Only an absolute HOME is used; otherwise base stays unset.
      if (home && *home == '/') base = std::filesystem::path(home);
      break;
    }
    default:
      // Numbers with no case here, such as 1 or 6, end the call.
      return fail(ErrorCode::NotFound, "unknown path: directory " + std::to_string(directory) +
                                           " has no counterpart here");
  }
  // Reached by every kind whose base could not be found, whatever the kind.
  if (!base) return fail(ErrorCode::NotFound, "unknown path: HOME is not set");
  // An empty path returns the base without normalizing it.
  if (path.empty()) return *base;
  return std::filesystem::path(normalize_path((*base / std::filesystem::path(path)).string()));
}

}  // namespace fw::ipc
