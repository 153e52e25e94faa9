#pragma once
// Chromium-style browser switches ("--name=value --flag") mapped onto WebKitSettings, for the
// switches that have a WebKitGTK counterpart.

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

namespace fw::gtk {

struct BrowserSwitch {
  std::string name;  // without the leading dashes
  std::string value;
  bool operator==(const BrowserSwitch&) const = default;
};

std::vector<BrowserSwitch> parse_browser_switches(std::string_view args);

// Applies what maps; returns the switches that WebKitGTK has no counterpart for.
std::vector<BrowserSwitch> apply_browser_switches(WebKitSettings* settings,
                                                  const std::vector<BrowserSwitch>& switches);

}  // namespace fw::gtk
