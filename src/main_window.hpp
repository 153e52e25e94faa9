#pragma once
// Operations on the main window that the tray, deep links and second starts share.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app/app.hpp"

namespace velmor {

// Un-minimise, show and focus the window `main`, each error ignored; nothing without it.
void show_main_window(fw::App& app);

// Close requests hide the window when close-to-tray applies; every other event is ignored.
void on_main_window_event(fw::App& app, fw::Window& window, const fw::WindowEvent& event);

// The argument that asks for a start in the tray; the launch-at-login entry passes it.
inline constexpr std::string_view START_MINIMIZED_ARGUMENT = "--minimizado";

// True when one argument is exactly "--minimizado", byte for byte.
bool is_start_minimized(const std::vector<std::string>& arguments);

// True when the configuration directory is known and it holds no window-state file yet.
bool is_first_run(const std::optional<std::filesystem::path>& config_dir);

}  // namespace velmor
