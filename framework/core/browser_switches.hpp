#pragma once
// Chromium-style browser switches ("--name=value --flag"), as a window's settings give them.

#include <string>
#include <string_view>
#include <vector>

namespace fw {

struct BrowserSwitch {
  std::string name;  // without the leading dashes
  std::string value;
  bool operator==(const BrowserSwitch&) const = default;
};

// The whitespace-separated words of a switch text, as they are.
std::vector<std::string_view> switch_words(std::string_view args);

// Splits on whitespace; tokens that do not start with "--" (and a bare "--") are skipped.
std::vector<BrowserSwitch> parse_browser_switches(std::string_view args);

}  // namespace fw
