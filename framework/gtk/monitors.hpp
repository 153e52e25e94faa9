#pragma once
// GDK monitors in physical pixels.

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "framework/core/geometry.hpp"

namespace fw::gtk {

Monitor to_physical_monitor(GdkMonitor* monitor);
std::optional<Monitor> monitor_of_window(GtkWindow* window);
// The primary monitor, else the first one, else none.
std::optional<Monitor> primary_monitor(GdkDisplay* display);
std::vector<Monitor> all_monitors(GdkDisplay* display);

}  // namespace fw::gtk
