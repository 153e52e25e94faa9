#pragma once
// The setup hook: brings up everything the shell needs before the event loop runs.

#include <string>
#include <vector>

#include "framework/app/app.hpp"

namespace velmor {

// `arguments` are the program's, as main received them (raw bytes, program path first).
fw::Result<> setup_app_with_arguments(fw::App& app, const std::vector<std::string>& arguments);

// The additional browser arguments of the main window's webview.
inline constexpr std::string_view MAIN_WINDOW_BROWSER_ARGS =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,CalculateNativeWinOcclusion "
    "--disable-background-timer-throttling --disable-renderer-backgrounding "
    "--disable-backgrounding-occluded-windows --autoplay-policy=no-user-gesture-required";

}  // namespace velmor
