/*
 * Sizes a window to fixed fractions of its current monitor, or of the primary one when that is
 * unknown, and centres it there; scaled clamps each product, and first_run_placement computes what
 * fit_window_to_monitor applies.
 */
#include "src/window_geometry.hpp"

#include <cmath>
#include <limits>

#include "framework/core/log.hpp"

namespace velmor {
namespace {

uint32_t scaled(uint32_t length, double ratio) {
  double value = std::trunc(static_cast<double>(length) * ratio);
  // A zero, negative or NaN product gives 0.
  if (!(value > 0)) return 0;
  // A product at or above the 32-bit maximum saturates instead of overflowing the cast.
  if (value >= static_cast<double>(std::numeric_limits<uint32_t>::max())) {
    return std::numeric_limits<uint32_t>::max();
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

WindowPlacement first_run_placement(const fw::Monitor& monitor) {
  const uint32_t W = monitor.size.width, H = monitor.size.height;
  const uint32_t w = scaled(W, FIRST_RUN_WIDTH_RATIO);
  const uint32_t h = scaled(H, FIRST_RUN_HEIGHT_RATIO);
  // The halves are unsigned divisions; the sums wrap like the signed 32-bit position they make.
  const auto x = static_cast<int32_t>(static_cast<uint32_t>(monitor.position.x) + (W - w) / 2);
  // With H = 1080 and h = 700, the window's top sits 190 pixels below the monitor's top.
  const auto y = static_cast<int32_t>(static_cast<uint32_t>(monitor.position.y) + (H - h) / 2);
  return {{w, h}, {x, y}};
}

void fit_window_to_monitor(fw::Window& window) {
  std::optional<fw::Monitor> monitor;
  if (auto current = window.current_monitor(); current && *current) monitor = **current;
  if (!monitor) {
    if (auto primary = window.primary_monitor(); primary && *primary) monitor = **primary;
  }
  // With neither monitor known, the window keeps its size and position.
  if (!monitor) return;
  auto placement = first_run_placement(*monitor);
  fw::log::warn_on_failure(window.set_size(placement.size),
                           "sizing the main window to its monitor");
  fw::log::warn_on_failure(window.set_position(placement.position),
                           "placing the main window on its monitor");
}

}  // namespace velmor
