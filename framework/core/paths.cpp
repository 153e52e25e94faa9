/*
 * Resolves the XDG base directories from the environment: base_dir takes the XDG variable when it
 * holds an absolute path, else joins a fixed suffix to an absolute HOME, and joined appends the
 * application identifier to that base.
 */
#include "framework/core/paths.hpp"

#include <cstdlib>

namespace fw {
namespace {

std::optional<std::filesystem::path> base_dir(const char* xdg_variable, const char* home_relative) {
  // The XDG rules ignore relative values.
  if (const char* xdg = std::getenv(xdg_variable); xdg && *xdg == '/') {
    return std::filesystem::path(xdg);
  }
  if (const char* home = std::getenv("HOME"); home && *home == '/') {
    return std::filesystem::path(home) / home_relative;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> joined(std::optional<std::filesystem::path> base,
                                            std::string_view identifier) {
  // An empty identifier gives none rather than the shared base directory itself.
  if (!base || identifier.empty()) return std::nullopt;
  return *base / identifier;
}

}  // namespace

std::optional<std::filesystem::path> user_config_dir() {
  return base_dir("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> user_data_dir() {
  return base_dir("XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> user_cache_dir() { return base_dir("XDG_CACHE_HOME", ".cache"); }

std::optional<std::filesystem::path> app_config_dir(std::string_view identifier) {
  return joined(base_dir("XDG_CONFIG_HOME", ".config"), identifier);
}

std::optional<std::filesystem::path> app_local_data_dir(std::string_view identifier) {
  return joined(base_dir("XDG_DATA_HOME", ".local/share"), identifier);
}

}  // namespace fw
