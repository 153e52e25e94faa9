#include "src/setup.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "config/constants.hpp"
#include "framework/core/log.hpp"
#include "src/base_url.hpp"
#include "src/cache/cache.hpp"
#include "src/init_script.hpp"
#include "src/main_window.hpp"
#include "src/prefs_io.hpp"
#include "src/shell_state.hpp"
#include "src/web_policy.hpp"
#include "src/window_geometry.hpp"

namespace velmor {

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

fw::Result<> setup_app(fw::App& app) { return setup_app_with_arguments(app, process_arguments()); }

namespace {

std::filesystem::path cache_path(fw::App& app) {
  if (auto dir = app.app_local_data_dir()) return *dir / "cache.db";
  std::error_code unusable;  // a TMPDIR that is not a directory
  auto temporary = std::filesystem::temp_directory_path(unusable);
  return (unusable ? std::filesystem::path("/tmp") : temporary) / "cache.db";
}

}  // namespace

fw::Result<> setup_app_with_arguments(fw::App& app, const std::vector<std::string>& arguments) {
  // 1. Preferences from prefs.json, read while holding the lock. A lock left by a failed holder
  // keeps the start-up default (close to tray).
  if (auto* shell = app.state<Shell>()) {
    auto preferences = shell->preferences.lock();
    if (!preferences.poisoned()) preferences->closeToTray = load_close_to_tray(app);
  }

  // 2. The cache store, in the local data directory.
  app.manage(Cache::open(cache_path(app)));

  // 3. Tray: none yet, so closing the window quits.
  const bool tray_ok = false;
  app.manage(BandejaAtiva{tray_ok});

  // 4, 5.
  const bool first_run = is_first_run(app.app_config_dir());
  const bool start_minimized = is_start_minimized(arguments);

  // 6. The main window, built hidden.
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
  request.on_navigation = [&app](const std::string& url) { return allow_navigation(app, url); };
  request.on_new_window = [&app](const std::string& url) { return handle_new_window(app, url); };
  auto built = app.build_window(std::move(request));
  if (!built) return std::unexpected(built.error());
  std::shared_ptr<fw::Window> window = *built;

  // 7. Media grant: arrives with the web-content policy.

  // 8.
  if (first_run) fit_window_to_monitor(*window);

  // 9.
  (void)window->set_decorations(false);
  (void)window->set_theme(fw::Theme::Dark);
  if (app.context().default_window_icon) (void)window->set_icon(*app.context().default_window_icon);
  if (!(start_minimized && tray_ok)) (void)window->show();

  // 10.
  std::weak_ptr<fw::Window> weak = window;
  window->on_window_event([&app, weak](const fw::WindowEvent& event) {
    if (auto w = weak.lock()) on_main_window_event(app, *w, event);
  });

  // 11, 12. Deep-link listener and update task: wired in with their modules.
  return {};
}

}  // namespace velmor
