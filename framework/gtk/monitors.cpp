/*
 * Converts GDK monitors, whose geometry is in logical pixels, into Monitor values in physical
 * pixels by multiplying by the integer scale factor; it also finds the monitor of a window, the
 * primary monitor, or all monitors of a display.
 */
#include "framework/gtk/monitors.hpp"

#include <string>

namespace fw::gtk {

Monitor to_physical_monitor(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  // For example, a 1920x1080 logical area at scale 2 becomes 3840x2160, and position (1920, 0)
  // becomes (3840, 0).
  return Monitor{
      .name = model ? model : "",
      .size = {static_cast<uint32_t>(area.width * scale),
               static_cast<uint32_t>(area.height * scale)},
      .position = {area.x * scale, area.y * scale},
      .scale_factor = static_cast<double>(scale),
  };
}

std::optional<Monitor> monitor_of_window(GtkWindow* window) {
  // A window that was never shown has no GDK window yet; realising it does not map it.
  gtk_widget_realize(GTK_WIDGET(window));
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (!surface) return std::nullopt;
  GdkMonitor* monitor =
      gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(window)), surface);
  if (!monitor) return std::nullopt;
  return to_physical_monitor(monitor);
}

std::optional<Monitor> primary_monitor(GdkDisplay* display) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // When the display names no primary monitor, the first one stands in; when there are no
  // monitors, the result is empty.
  if (!monitor && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (!monitor) return std::nullopt;
  return to_physical_monitor(monitor);
}

std::vector<Monitor> all_monitors(GdkDisplay* display) {
  std::vector<Monitor> monitors;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    monitors.push_back(to_physical_monitor(gdk_display_get_monitor(display, i)));
  }
  return monitors;
}

}  // namespace fw::gtk
