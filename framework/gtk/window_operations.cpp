// The window's operations and queries. GTK 3 counts in logical pixels; the interface counts in
// physical ones, so sizes and positions go through the window's scale factor.

#include <algorithm>
#include <cmath>

#include "framework/gtk/icon_pixbuf.hpp"
#include "framework/gtk/launcher_badge.hpp"
#include "framework/gtk/monitors.hpp"
#include "framework/gtk/web_view_window.hpp"

namespace fw::gtk {

namespace {

int to_logical(int64_t physical, int scale) {
  return static_cast<int>(std::lround(static_cast<double>(physical) / scale));
}

GdkWindowState window_state(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  return surface ? gdk_window_get_state(surface) : static_cast<GdkWindowState>(0);
}

}  // namespace

int WebViewWindow::scale() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

#define UI_OPERATION(signature, body) \
  Result<> WebViewWindow::signature { \
    return on_ui([&]() -> Result<> {  \
      body;                           \
      return {};                      \
    });                               \
  }

UI_OPERATION(show(), gtk_widget_show_all(GTK_WIDGET(window_)))
UI_OPERATION(hide(), gtk_widget_hide(GTK_WIDGET(window_)))
UI_OPERATION(close(), request_close())
UI_OPERATION(minimize(), gtk_window_iconify(window_))
UI_OPERATION(unminimize(), gtk_window_deiconify(window_))
UI_OPERATION(maximize(), gtk_window_maximize(window_))
UI_OPERATION(unmaximize(), gtk_window_unmaximize(window_))
UI_OPERATION(toggle_maximize(), gtk_window_is_maximized(window_) ? gtk_window_unmaximize(window_)
                                                                 : gtk_window_maximize(window_))
UI_OPERATION(set_fullscreen(bool fullscreen),
             fullscreen ? gtk_window_fullscreen(window_) : gtk_window_unfullscreen(window_))
UI_OPERATION(set_focus(), gtk_window_present(window_))
UI_OPERATION(set_size(PhysicalSize size),
             gtk_window_resize(window_, std::max(1, to_logical(size.width, scale())),
                               std::max(1, to_logical(size.height, scale()))))
UI_OPERATION(set_position(PhysicalPosition position),
             gtk_window_move(window_, to_logical(position.x, scale()),
                             to_logical(position.y, scale())))
UI_OPERATION(set_decorations(bool decorations), gtk_window_set_decorated(window_, decorations))
UI_OPERATION(navigate(std::string_view url),
             webkit_web_view_load_uri(view_, std::string(url).c_str()))
UI_OPERATION(eval(std::string script),
             webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr))

#undef UI_OPERATION

Result<> WebViewWindow::set_theme(std::optional<Theme> theme) {
  return on_ui([&]() -> Result<> {
    GtkSettings* settings = gtk_settings_get_for_screen(gtk_window_get_screen(window_));
    if (!theme) {
      gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
    } else {
      g_object_set(settings, "gtk-application-prefer-dark-theme",
                   *theme == Theme::Dark ? TRUE : FALSE, nullptr);
    }
    return {};
  });
}

Result<> WebViewWindow::set_icon(const RgbaImage& icon) {
  auto pixbuf = pixbuf_from_rgba(icon);
  if (!pixbuf) return std::unexpected(pixbuf.error());
  auto done = on_ui([&]() -> Result<> {
    gtk_window_set_icon(window_, *pixbuf);
    return {};
  });
  g_object_unref(*pixbuf);
  return done;
}

Result<> WebViewWindow::set_badge_count(std::optional<int64_t> count) {
  return on_ui([&] { return send_launcher_badge(state_->identifier, count); });
}

Result<> WebViewWindow::start_dragging() {
  return on_ui([&]() -> Result<> {
    if (!last_press_ || !press_held_) return fail("no mouse button is held on the window");
    gtk_window_begin_move_drag(window_, static_cast<int>(last_press_->button),
                               static_cast<int>(last_press_->x_root),
                               static_cast<int>(last_press_->y_root), last_press_->time);
    return {};
  });
}

#define UI_QUERY(type, name, expression)                        \
  Result<type> WebViewWindow::name() const {                    \
    return on_ui([&]() -> Result<type> { return expression; }); \
  }

UI_QUERY(bool, is_visible, gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE)
UI_QUERY(bool, is_minimized, (window_state(window_) & GDK_WINDOW_STATE_ICONIFIED) != 0)
UI_QUERY(bool, is_maximized, gtk_window_is_maximized(window_) != FALSE)
UI_QUERY(bool, is_fullscreen, (window_state(window_) & GDK_WINDOW_STATE_FULLSCREEN) != 0)
UI_QUERY(bool, is_focused, gtk_window_is_active(window_) != FALSE)
UI_QUERY(bool, is_decorated, gtk_window_get_decorated(window_) != FALSE)
UI_QUERY(double, scale_factor, static_cast<double>(scale()))
UI_QUERY(std::optional<Monitor>, current_monitor, monitor_of_window(window_))
UI_QUERY(std::optional<Monitor>, primary_monitor,
         fw::gtk::primary_monitor(gtk_widget_get_display(GTK_WIDGET(window_))))
UI_QUERY(std::vector<Monitor>, available_monitors,
         all_monitors(gtk_widget_get_display(GTK_WIDGET(window_))))

#undef UI_QUERY

Result<std::string> WebViewWindow::title() const {
  return on_ui([&]() -> Result<std::string> {
    const char* title = gtk_window_get_title(window_);
    return std::string(title ? title : "");
  });
}

Result<std::string> WebViewWindow::url() const {
  return on_ui([&]() -> Result<std::string> {
    const char* uri = webkit_web_view_get_uri(view_);
    if (!uri) return fail("the web view shows no page");
    return std::string(uri);
  });
}

Result<PhysicalPosition> WebViewWindow::outer_position() const {
  return on_ui([&]() -> Result<PhysicalPosition> {
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    return PhysicalPosition{x * scale(), y * scale()};
  });
}

Result<PhysicalSize> WebViewWindow::inner_size() const {
  return on_ui([&]() -> Result<PhysicalSize> {
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    return PhysicalSize{static_cast<uint32_t>(width * scale()),
                        static_cast<uint32_t>(height * scale())};
  });
}

Result<PhysicalSize> WebViewWindow::outer_size() const {
  return on_ui([&]() -> Result<PhysicalSize> {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
    int width = 0, height = 0;
    if (surface && gtk_widget_get_visible(GTK_WIDGET(window_))) {
      // The frame extents include the window manager's decorations.
      GdkRectangle frame;
      gdk_window_get_frame_extents(surface, &frame);
      width = frame.width;
      height = frame.height;
    } else {
      gtk_window_get_size(window_, &width, &height);
    }
    return PhysicalSize{static_cast<uint32_t>(width * scale()),
                        static_cast<uint32_t>(height * scale())};
  });
}

}  // namespace fw::gtk
