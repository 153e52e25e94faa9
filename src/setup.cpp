#include "src/setup.hpp"

#include <filesystem>

#include "config/constants.hpp"
#include "framework/core/log.hpp"
#include "src/base_url.hpp"
#include "src/cache/cache.hpp"
#include "src/deep_link.hpp"
#include "src/init_script.hpp"
#include "src/main_window.hpp"
#include "src/prefs_io.hpp"
#include "src/shell_state.hpp"
#include "src/tray.hpp"
#include "src/update_checks.hpp"
#include "src/web_policy.hpp"
#include "src/window_geometry.hpp"

namespace velmor {

namespace {

std::filesystem::path cache_path(fw::App& app) {
  if (auto dir = app.app_local_data_dir()) return *dir / "cache.db";
  std::error_code unusable;  // a TMPDIR that is not a directory
  auto temporary = std::filesystem::temp_directory_path(unusable);
  return (unusable ? std::filesystem::path("/tmp") : temporary) / "cache.db";
}

}  // namespace

fw::Result<> setup_app_with_arguments(fw::App& app, const std::vector<std::string>& arguments) {
  // Preferences from prefs.json, read while holding the lock. A lock left by a failed holder
  // keeps the start-up default (close to tray).
  if (auto* shell = app.state<Shell>()) {
    auto preferences = shell->preferences.lock();
    if (!preferences.poisoned()) preferences->closeToTray = load_close_to_tray(app);
  }

  // The cache store, in the local data directory.
  app.manage(Cache::open(cache_path(app)));

  // The tray icon; without one (no tray host) closing the window quits and a minimised start
  // still shows the window, so the program can always be reached.
  const bool tray_ok = build_tray_or_warn(app);

  // Whether this is the first run (no saved window state yet) and whether the program was
  // asked to start minimised; both are read before the window exists.
  const bool first_run = is_first_run(app.app_config_dir());
  const bool start_minimized = is_start_minimized(arguments);

  // The main window, built hidden.
  if (app.config().windows.empty()) return fw::fail("no window in the configuration");
  fw::WindowBuildRequest request;
  request.settings = app.config().windows.front();
  if (auto ignored = ignored_velmor_url()) {
    fw::log::warn("VELMOR_URL " + quoted_script_literal(*ignored) +
                  " is not an absolute http or https URL and is ignored; using " + base_url());
  }
  request.initialization_scripts.push_back(initialization_script(base_url()));
  request.visible = false;
  request.additional_browser_args = std::string(MAIN_WINDOW_BROWSER_ARGS);
  request.on_navigation = navigation_handler(app);
  request.on_new_window = new_window_handler(app);
  auto built = app.build_window(std::move(request));
  if (!built) return std::unexpected(built.error());
  std::shared_ptr<fw::Window> window = *built;

  // The standing media grant: microphone and camera for the base URL's origin.
  grant_media_permission(app);

  // A first run places the window to fit its monitor.
  if (first_run) fit_window_to_monitor(*window);

  // Its look: no decorations, dark theme, the application icon; then shown, unless it starts
  // minimised into a tray.
  // None of these stops the start: a window with the wrong look is still usable.
  fw::log::warn_on_failure(window->set_decorations(false),
                           "removing the main window's decorations");
  fw::log::warn_on_failure(window->set_theme(fw::Theme::Dark),
                           "setting the main window's dark theme");
  if (app.context().default_window_icon) {
    fw::log::warn_on_failure(window->set_icon(*app.context().default_window_icon),
                             "setting the main window's icon");
  }
  if (!(start_minimized && tray_ok)) {
    fw::log::warn_on_failure(window->show(), "showing the main window");
  }

  // Close requests on the main window hide it when close-to-tray applies.
  std::weak_ptr<fw::Window> weak = window;
  window->on_window_event([&app, weak](const fw::WindowEvent& event) {
    if (auto w = weak.lock()) on_main_window_event(app, *w, event);
  });

  // Links of the velmor scheme route the main window; a link this start was given opens now.
  listen_for_deep_links(app);

  // The background update task; nothing waits for it or stops it.
  update_check_loop(app);
  return {};
}

}  // namespace velmor
