/*
 * Resolves prefs.json under the configuration directory, then reads closeToTray from it or writes
 * a whole Prefs to it; without that directory, loading yields true and writing does nothing.
 */
#include "src/prefs_io.hpp"

#include "framework/core/file_io.hpp"
#include "framework/core/log.hpp"

namespace velmor {

std::optional<std::filesystem::path> prefs_path(const fw::App& app) {
  auto dir = app.app_config_dir();
  if (!dir) return std::nullopt;
  return *dir / PREFS_FILENAME;
}

bool load_close_to_tray(const fw::App& app) {
  const auto path = prefs_path(app);
  if (!path) return true;
  // Leftovers of an interrupted write are removed first, even when the read then fails.
  fw::remove_stale_temporaries(*path);
  const auto text = fw::read_whole_file(*path, PREFS_FILE_MAX_BYTES);
  if (!text) return true;
  const auto prefs = Prefs::deserialize(*text);
  return prefs ? prefs->closeToTray : true;
}

void write_prefs_file(const fw::App& app, const Prefs& prefs) {
  const auto path = prefs_path(app);
  if (!path) return;
  fw::log::warn_on_failure(fw::write_file_atomically(*path, prefs.to_json()),
                           "writing the preferences to " + path->string());
}

}  // namespace velmor
