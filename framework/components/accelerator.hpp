#pragma once
// Key combinations written as text, "CommandOrControl+Shift+M", "Alt+F1", "Super+Space": any
// number of distinct modifiers, then exactly one key, joined by "+". Names compare without
// regard to case; anything else is refused with the reason.

#include <compare>
#include <cstdint>
#include <string_view>

#include "framework/core/result.hpp"

namespace fw {

enum AcceleratorModifier : uint32_t {
  MODIFIER_SHIFT = 1,
  MODIFIER_CONTROL = 2,
  MODIFIER_ALT = 4,
  MODIFIER_SUPER = 8,
};

struct Accelerator {
  uint32_t modifiers = 0;  // AcceleratorModifier bits
  // The X keysym of the key: a letter as its lower-case keysym, whatever the text's case.
  uint32_t keysym = 0;
  auto operator<=>(const Accelerator&) const = default;
};

// The combination, or an InvalidArgument error naming what was refused.
Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace fw
