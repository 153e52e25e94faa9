/*
 * Merges a window's browser switches with the inherited variable's text into one switch string.
 * Other switches keep their order, and every enable-features and disable-features value is
 * collected into a single trailing switch of each kind.
 */
#include "framework/qt/chromium_flags.hpp"

#include <array>

#include "framework/core/browser_switches.hpp"

namespace fw::qt {

namespace {

constexpr std::array<std::string_view, 2> kFeatureSwitches = {"enable-features",
                                                              "disable-features"};

void join_into(std::string& list, std::string_view items) {
  // A feature switch with an empty value adds nothing, so no stray comma appears.
  if (items.empty()) return;
  if (!list.empty()) list += ',';
  list += items;
}

}  // namespace

std::string chromium_flags(std::string_view inherited, std::string_view window_args) {
  std::array<std::string, kFeatureSwitches.size()> features;
  std::string flags;
  auto add = [&](std::string_view token) {
    const auto switches = parse_browser_switches(token);
    for (size_t i = 0; i < kFeatureSwitches.size(); ++i) {
      // Only a token that parses as exactly one feature switch is merged. For example,
      // "--enable-features=A" from the window and an inherited "--enable-features=B" end up as
      // "--enable-features=A,B" after all other switches.
      if (switches.size() == 1 && switches[0].name == kFeatureSwitches[i]) {
        join_into(features[i], switches[0].value);
        return;
      }
    }
    if (!flags.empty()) flags += ' ';
    flags += token;
  };
  for (const auto& option : parse_browser_switches(window_args)) {
    // The window's switches are rebuilt as --name or --name=value so that they are classified the
    // same way as inherited tokens.
    add(option.value.empty() ? "--" + option.name : "--" + option.name + "=" + option.value);
  }
  // The variable's text is kept token by token: Qt parses it itself.
  for (std::string_view token : switch_words(inherited)) add(token);
  for (size_t i = 0; i < kFeatureSwitches.size(); ++i) {
    if (features[i].empty()) continue;
    if (!flags.empty()) flags += ' ';
    flags += "--" + std::string(kFeatureSwitches[i]) + "=" + features[i];
  }
  return flags;
}

}  // namespace fw::qt
