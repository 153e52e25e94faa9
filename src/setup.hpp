#pragma once
// The setup hook: brings up everything the shell needs before the event loop runs.

#include <string>
#include <vector>

#include "framework/core/app.hpp"

namespace velmor {

fw::Result<> setup_app(fw::App& app);

// The same, with the process arguments given (as raw bytes).
fw::Result<> setup_app_with_arguments(fw::App& app, const std::vector<std::string>& arguments);

// The additional browser arguments of the main window's webview.
inline constexpr std::string_view MAIN_WINDOW_BROWSER_ARGS =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,CalculateNativeWinOcclusion "
    "--disable-background-timer-throttling --disable-renderer-backgrounding "
    "--disable-backgrounding-occluded-windows --autoplay-policy=no-user-gesture-required";

// This process's arguments, byte for byte, program path first.
std::vector<std::string> process_arguments();

}  // namespace velmor
