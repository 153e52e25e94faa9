/*
 * Splits a switch text on spaces, tabs and newlines, and turns each word that starts with "--"
 * into a name and a value, which parse_browser_switches gets from switch_words.
 */
#include "framework/core/browser_switches.hpp"

namespace fw {

std::vector<std::string_view> switch_words(std::string_view args) {
  std::vector<std::string_view> words;
  size_t position = 0;
  while (position < args.size()) {
    size_t start = args.find_first_not_of(" \t\n", position);
    // Only whitespace remains, so trailing blanks add no empty word.
    if (start == std::string_view::npos) break;
    size_t end = args.find_first_of(" \t\n", start);
    if (end == std::string_view::npos) end = args.size();
    words.push_back(args.substr(start, end - start));
    position = end;
  }
  return words;
}

std::vector<BrowserSwitch> parse_browser_switches(std::string_view args) {
  std::vector<BrowserSwitch> switches;
  for (std::string_view token : switch_words(args)) {
    if (!token.starts_with("--") || token.size() == 2) continue;
    token.remove_prefix(2);
    // Only the first "=" splits: "--a=b=c" gives name "a" and value "b=c", while "--flag" gives an
    // empty value.
    size_t equals = token.find('=');
    if (equals == std::string_view::npos) {
      switches.push_back({std::string(token), {}});
    } else {
      switches.push_back(
          {std::string(token.substr(0, equals)), std::string(token.substr(equals + 1))});
    }
  }
  return switches;
}

}  // namespace fw
