#pragma once
// Per-user directories named after the application identifier, as the XDG base directory
// conventions place them.

#include <filesystem>
#include <optional>
#include <string_view>

namespace fw {

// $XDG_CONFIG_HOME, else ~/.config; none without either.
std::optional<std::filesystem::path> user_config_dir();
// $XDG_DATA_HOME, else ~/.local/share; none without either.
std::optional<std::filesystem::path> user_data_dir();
// $XDG_CACHE_HOME, else ~/.cache; none without either.
std::optional<std::filesystem::path> user_cache_dir();
// $XDG_CONFIG_HOME/<identifier>, else ~/.config/<identifier>; none without either.
std::optional<std::filesystem::path> app_config_dir(std::string_view identifier);
// $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>; none without either.
std::optional<std::filesystem::path> app_local_data_dir(std::string_view identifier);

}  // namespace fw
