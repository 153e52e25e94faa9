/*
 * Window helpers shared by the tray, deep links and start-up: bringing the main window forward,
 * hiding it on close when preference and tray allow, and two start-up tests.
 */
#include "src/main_window.hpp"

#include <sys/stat.h>

#include "config/constants.hpp"
#include "framework/components/window_state.hpp"
#include "framework/core/log.hpp"
#include "src/shell_state.hpp"

namespace velmor {

void show_main_window(fw::App& app) {
  auto window = app.get_window(MAIN_WINDOW_LABEL);
  if (!window) return;
  // A failing step only logs a warning; the following steps still run.
  fw::log::warn_on_failure(window->unminimize(), "restoring the main window");
  fw::log::warn_on_failure(window->show(), "showing the main window");
  fw::log::warn_on_failure(window->set_focus(), "focusing the main window");
}

void on_main_window_event(fw::App& app, fw::Window& window, const fw::WindowEvent& event) {
  if (event.kind != fw::WindowEvent::Kind::CloseRequested || !event.close_request) return;
  // Close-to-tray applies by default, also when Shell is missing or its lock was poisoned; the
  // window still hides only with an active tray, otherwise the close goes ahead.
  bool close_to_tray = true;
  if (auto* shell = app.state<Shell>()) {
    auto prefs = shell->preferences.lock();
    if (!prefs.poisoned()) close_to_tray = prefs->closeToTray;
  }
  auto* tray = app.state<BandejaAtiva>();
  if (close_to_tray && tray && tray->value) {
    event.close_request->prevent_close();
    fw::log::warn_on_failure(window.hide(), "hiding the main window to the tray");
  }
}

bool is_start_minimized(const std::vector<std::string>& arguments) {
  for (const auto& argument : arguments) {
    if (argument == START_MINIMIZED_ARGUMENT) return true;
  }
  return false;
}

bool is_first_run(const std::optional<std::filesystem::path>& config_dir) {
  if (!config_dir) return false;
  struct stat metadata;
  // Missing or not accessible: the state was never saved here.
  return ::stat((*config_dir / fw::WINDOW_STATE_FILENAME).c_str(), &metadata) != 0;
}

}  // namespace velmor
