#pragma once
// prefs.json in the application configuration directory: read once at start, written whole by
// desktop_set_prefs.

#include <cstddef>
#include <filesystem>
#include <optional>

#include "framework/app/app.hpp"
#include "src/prefs.hpp"

namespace velmor {

inline constexpr const char* PREFS_FILENAME = "prefs.json";
// The file holds one small object; anything larger is not ours and is not read.
inline constexpr size_t PREFS_FILE_MAX_BYTES = 1 << 20;

// None when the configuration directory can't be resolved.
std::optional<std::filesystem::path> prefs_path(const fw::App& app);

// `closeToTray` from prefs.json; true when there is no path, no readable regular file of at most
// PREFS_FILE_MAX_BYTES, or the content is refused. Never fails. Also removes temporaries that an
// interrupted earlier write left beside the file.
bool load_close_to_tray(const fw::App& app);

// Replaces prefs.json with the compact form of `prefs`, creating missing directories. Failures
// are dropped: the page is never told. The file is written beside and renamed over, so a crash
// or a full disk leaves the previous content rather than a damaged file.
void write_prefs_file(const fw::App& app, const Prefs& prefs);

}  // namespace velmor
