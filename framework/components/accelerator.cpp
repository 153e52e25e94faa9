/*
 * Parses text shortcuts such as "Ctrl+Shift+KeyM" into a modifier bit mask and an X keysym.
 * parse_accelerator splits the text at each "+" and tries each part first as a modifier name, then
 * as a key through key_named. key_named reads letters, digits and F-keys by their pattern before
 * it searches the named-key table. Every name comparison uses the same ASCII case fold, and every
 * refusal goes through one error helper.
 */
#include "framework/components/accelerator.hpp"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

namespace fw {
namespace {

// Only ASCII A to Z are folded. Parts of different lengths never match, since ranges::equal checks
// that both ranges end together.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// On this platform "Command" and "Meta" name the Super key, and "CommandOrControl" is Control.
constexpr std::array<std::pair<std::string_view, uint32_t>, 14> kModifiers = {{
    {"Shift", MODIFIER_SHIFT},
    {"Control", MODIFIER_CONTROL},
    {"Ctrl", MODIFIER_CONTROL},
    {"CommandOrControl", MODIFIER_CONTROL},
    {"CmdOrCtrl", MODIFIER_CONTROL},
    {"CommandOrCtrl", MODIFIER_CONTROL},
    {"CmdOrControl", MODIFIER_CONTROL},
    {"Alt", MODIFIER_ALT},
    {"Option", MODIFIER_ALT},
    {"Super", MODIFIER_SUPER},
    {"Meta", MODIFIER_SUPER},
    {"Command", MODIFIER_SUPER},
    {"Cmd", MODIFIER_SUPER},
    {"Win", MODIFIER_SUPER},
}};

// Named keys beside letters, digits and F1 to F24 (which are read by their pattern).
constexpr std::array<std::pair<std::string_view, uint32_t>, 57> kKeys = {{
    {"Space", XK_space},
    {"Enter", XK_Return},
    {"Return", XK_Return},
    {"Tab", XK_Tab},
    {"Backspace", XK_BackSpace},
    {"Delete", XK_Delete},
    {"Insert", XK_Insert},
    {"Home", XK_Home},
    {"End", XK_End},
    {"PageUp", XK_Page_Up},
    {"PageDown", XK_Page_Down},
    {"Up", XK_Up},
    {"Down", XK_Down},
    {"Left", XK_Left},
    {"Right", XK_Right},
    {"ArrowUp", XK_Up},
    {"ArrowDown", XK_Down},
    {"ArrowLeft", XK_Left},
    {"ArrowRight", XK_Right},
    {"Escape", XK_Escape},
    {"Esc", XK_Escape},
    {"PrintScreen", XK_Print},
    {"Pause", XK_Pause},
    {"ScrollLock", XK_Scroll_Lock},
    {"Plus", XK_plus},
    {"Minus", XK_minus},
    {"-", XK_minus},
    {"=", XK_equal},
    {"Equal", XK_equal},
    {",", XK_comma},
    {"Comma", XK_comma},
    {".", XK_period},
    {"Period", XK_period},
    {"/", XK_slash},
    {"Slash", XK_slash},
    {";", XK_semicolon},
    {"Semicolon", XK_semicolon},
    {"'", XK_apostrophe},
    {"Quote", XK_apostrophe},
    {"[", XK_bracketleft},
    {"BracketLeft", XK_bracketleft},
    {"]", XK_bracketright},
    {"BracketRight", XK_bracketright},
    {"\\", XK_backslash},
    {"Backslash", XK_backslash},
    {"`", XK_grave},
    {"Backquote", XK_grave},
    {"VolumeUp", XF86XK_AudioRaiseVolume},
    {"VolumeDown", XF86XK_AudioLowerVolume},
    {"VolumeMute", XF86XK_AudioMute},
    {"AudioVolumeUp", XF86XK_AudioRaiseVolume},
    {"AudioVolumeDown", XF86XK_AudioLowerVolume},
    {"AudioVolumeMute", XF86XK_AudioMute},
    {"MediaPlayPause", XF86XK_AudioPlay},
    {"MediaStop", XF86XK_AudioStop},
    {"MediaTrackNext", XF86XK_AudioNext},
    {"MediaTrackPrevious", XF86XK_AudioPrev},
}};

std::optional<uint32_t> modifier_named(std::string_view name) {
  for (const auto& [text, bit] : kModifiers) {
    if (equal_ignoring_case(text, name)) return bit;
  }
  return std::nullopt;
}

std::optional<uint32_t> key_named(std::string_view name) {
  // A letter or a digit, alone or as the web's key codes name them ("KeyA", "Digit1").
  const auto letter = [](char c) -> std::optional<uint32_t> {
    // Relies on the keysyms for a to z being consecutive, so "M" and "m" both give XK_m.
    if (c >= 'a' && c <= 'z') return XK_a + (c - 'a');
    if (c >= 'A' && c <= 'Z') return XK_a + (c - 'A');
    return std::nullopt;
  };
  const auto digit = [](char c) -> std::optional<uint32_t> {
    if (c >= '0' && c <= '9') return XK_0 + (c - '0');
    return std::nullopt;
  };
  // A single character is tried as a letter or digit first; others, such as "-", fall through to
  // the table.
  if (name.size() == 1) {
    if (auto found = letter(name[0])) return found;
    if (auto found = digit(name[0])) return found;
  }
  if (name.size() == 4 && equal_ignoring_case(name.substr(0, 3), "Key")) return letter(name[3]);
  if (name.size() == 6 && equal_ignoring_case(name.substr(0, 5), "Digit")) return digit(name[5]);
  // F1 to F24, no leading zero.
  if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'F' || name[0] == 'f') &&
      name[1] != '0' &&
      std::ranges::all_of(name.substr(1), [](char c) { return c >= '0' && c <= '9'; })) {
    // At most two digits reach stoi. "F12" gives XK_F1 + 11, while "F25" fails the range check and
    // falls through to the table, which has no entry for it.
    const int number = std::stoi(std::string(name.substr(1)));
    if (number >= 1 && number <= 24) return XK_F1 + (number - 1);
  }
  for (const auto& [text, keysym] : kKeys) {
    if (equal_ignoring_case(text, name)) return keysym;
  }
  return std::nullopt;
}

// Every refusal is built here, so each message quotes the whole text before its reason.
detail::Unexpected<Error> refused(std::string_view text, std::string reason) {
  return fail(ErrorCode::InvalidArgument,
              "invalid shortcut `" + std::string(text) + "`: " + std::move(reason));
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  if (text.empty()) return refused(text, "it is empty");
  Accelerator accelerator;
  std::optional<uint32_t> key;
  size_t start = 0;
  // Each pass takes the part before the next "+", or the rest of the text; "Alt+F1" yields "Alt",
  // then "F1" marked last.
  while (true) {
    const size_t plus = text.find('+', start);
    const std::string_view token =
        text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    const bool last = plus == std::string_view::npos;
    // Catches a leading, trailing or doubled "+", so "Ctrl++" is refused and the plus key must be
    // written "Plus".
    if (token.empty()) return refused(text, "a part between two \"+\" is empty");
    // Modifier names are tried before keys, so a modifier in last place is refused rather than
    // read as a key.
    if (auto bit = modifier_named(token)) {
      if (last) return refused(text, "it names no key after its modifiers");
      // Aliases share a bit, so "Ctrl+Control+A" counts as a repeat.
      if (accelerator.modifiers & *bit) {
        return refused(text, "the modifier `" + std::string(token) + "` is named twice");
      }
      accelerator.modifiers |= *bit;
    } else if (auto keysym = key_named(token)) {
      if (!last) return refused(text, "the key `" + std::string(token) + "` must come last");
      key = *keysym;
    } else {
      return refused(text, "unknown key or modifier `" + std::string(token) + "`");
    }
    if (last) break;
    start = plus + 1;
  }
  // The loop breaks only after a last part that was a key, because a modifier or unknown name
  // there returns early, so key is always set here. "Ctrl+Shift+KeyM" ends with modifiers 3 and
  // keysym XK_m.
  accelerator.keysym = *key;
  return accelerator;
}

}  // namespace fw
