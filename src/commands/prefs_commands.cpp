/*
 * Reads and writes the shared Shell preferences under their lock; only closeToTray is copied into
 * memory, and the file is written even when Shell is absent.
 */
#include "src/commands/prefs_commands.hpp"

#include "src/prefs_io.hpp"
#include "src/shell_state.hpp"

namespace velmor {

Prefs desktop_get_prefs(fw::App& app) {
  auto* shell = app.state<Shell>();
  if (!shell) return Prefs{};
  auto stored = shell->preferences.lock();
  return stored.poisoned() ? Prefs{} : *stored;
}

void desktop_set_prefs(fw::App& app, const Prefs& prefs) {
  if (auto* shell = app.state<Shell>()) {
    auto stored = shell->preferences.lock();
    if (!stored.poisoned()) stored->closeToTray = prefs.closeToTray;
  }
  write_prefs_file(app, prefs);
}

}  // namespace velmor
