#pragma once
// Decoding of compiled-in PNG images into RGBA pixels.

#include <cstdint>
#include <span>

#include "framework/core/geometry.hpp"
#include "framework/core/result.hpp"

namespace fw {

Result<RgbaImage> decode_png(std::span<const uint8_t> png);

}  // namespace fw
