#pragma once
// Chromium-style browser switches mapped onto WebKitSettings, for the switches that have a
// WebKitGTK counterpart.

#include <webkit2/webkit2.h>

#include <vector>

#include "framework/core/browser_switches.hpp"

namespace fw::gtk {

// Applies what maps; returns the switches that WebKitGTK has no counterpart for.
std::vector<BrowserSwitch> apply_browser_switches(WebKitSettings* settings,
                                                  const std::vector<BrowserSwitch>& switches);

}  // namespace fw::gtk
