#pragma once
#include <optional>

#include "framework/core/geometry.hpp"
#include "framework/core/window.hpp"

namespace velmor {

inline constexpr double FIRST_RUN_WIDTH_RATIO = 0.92;
inline constexpr double FIRST_RUN_HEIGHT_RATIO = 0.88;

struct WindowPlacement {
  fw::PhysicalSize size;
  fw::PhysicalPosition position;
  bool operator==(const WindowPlacement&) const = default;
};

// 92 % x 88 % of the monitor, centred on it, in physical pixels.
WindowPlacement first_run_placement(const fw::Monitor& monitor);

// Sizes and centres the window on its monitor (the primary one when that is unknown).
void fit_window_to_monitor(fw::Window& window);

}  // namespace velmor
