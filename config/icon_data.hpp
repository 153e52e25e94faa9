#pragma once
#include <cstdint>
#include <span>

namespace velmor {

// icons/128x128.png, compiled in.
std::span<const uint8_t> window_icon_png();

}  // namespace velmor
