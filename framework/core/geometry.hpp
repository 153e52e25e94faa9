/*
 * Plain value types for pixel sizes and positions, monitors, the theme and RGBA images; each
 * defaulted operator== compares every field, so two Monitors are equal only when name, size,
 * position and scale factor all match.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fw {

struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct Monitor {
  std::string name;
  PhysicalSize size;
  PhysicalPosition position;
  double scale_factor = 1.0;
  bool operator==(const Monitor&) const = default;
};

enum class Theme { Light, Dark };

// Red, green, blue, alpha per pixel, rows top to bottom.
struct RgbaImage {
  // Nothing here checks that this holds width * height * 4 bytes.
  std::vector<uint8_t> rgba;
  uint32_t width = 0;
  uint32_t height = 0;
};

}  // namespace fw
