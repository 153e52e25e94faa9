// The window's primitives, on the UI thread of a window that exists. GTK 3 counts in logical
// pixels; the interface counts in physical ones, so sizes and positions go through the window's
// scale factor.

#include <algorithm>
#include <cmath>

#include "framework/glib/launcher_badge.hpp"
#include "framework/gtk/icon_pixbuf.hpp"
#include "framework/gtk/monitors.hpp"
#include "framework/gtk/web_view_window.hpp"

namespace fw::gtk {

namespace {

// Divides and rounds to the nearest integer, halves away from zero, so 1001 physical pixels at
// scale 2 gives 500.5 and then 501.
int to_logical(int64_t physical, int scale) {
  return static_cast<int>(std::lround(static_cast<double>(physical) / scale));
}

// A window not yet realized has no GdkWindow; its state then counts as empty, so is_minimized and
// is_fullscreen report false.
GdkWindowState window_state(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  return surface ? gdk_window_get_state(surface) : static_cast<GdkWindowState>(0);
}

}  // namespace

// GTK 3 gives an integer factor, so scale_factor reports whole numbers such as 1.0 or 2.0.
int WebViewWindow::scale() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

Result<> WebViewWindow::show() {
  // show_all also shows every child, so the web view appears along with the window.
  gtk_widget_show_all(GTK_WIDGET(window_));
  return {};
}

Result<> WebViewWindow::hide() {
  gtk_widget_hide(GTK_WIDGET(window_));
  return {};
}

Result<> WebViewWindow::close() {
  // Goes through the same CloseRequested path as the window's close button, so a listener can
  // prevent it.
  request_close();
  return {};
}

Result<> WebViewWindow::minimize() {
  gtk_window_iconify(window_);
  return {};
}

Result<> WebViewWindow::unminimize() {
  gtk_window_deiconify(window_);
  return {};
}

Result<> WebViewWindow::maximize() {
  gtk_window_maximize(window_);
  return {};
}

Result<> WebViewWindow::unmaximize() {
  gtk_window_unmaximize(window_);
  return {};
}

Result<> WebViewWindow::toggle_maximize() {
  // Chooses by the state GTK reports right now.
  return gtk_window_is_maximized(window_) ? unmaximize() : maximize();
}

Result<> WebViewWindow::set_fullscreen(bool fullscreen) {
  fullscreen ? gtk_window_fullscreen(window_) : gtk_window_unfullscreen(window_);
  return {};
}

Result<> WebViewWindow::set_focus() {
  gtk_window_present(window_);
  return {};
}

Result<> WebViewWindow::set_size(PhysicalSize size) {
  // Each side is at least one logical pixel: a width of 0 gives 0 and is raised to 1, and a width
  // of 1 at scale 2 rounds 0.5 up to 1.
  gtk_window_resize(window_, std::max(1, to_logical(size.width, scale())),
                    std::max(1, to_logical(size.height, scale())));
  return {};
}

Result<> WebViewWindow::set_position(PhysicalPosition position) {
  // Positions are not clamped, so negative coordinates pass through as they are.
  gtk_window_move(window_, to_logical(position.x, scale()), to_logical(position.y, scale()));
  return {};
}

Result<> WebViewWindow::set_decorations(bool decorations) {
  gtk_window_set_decorated(window_, decorations);
  return {};
}

Result<> WebViewWindow::set_theme(std::optional<Theme> theme) {
  // GtkSettings belong to the screen, so this preference reaches every window on that screen, not
  // only this one.
  GtkSettings* settings = gtk_settings_get_for_screen(gtk_window_get_screen(window_));
  if (!theme) {
    // No theme resets the property to its default instead of forcing light.
    gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
  } else {
    g_object_set(settings, "gtk-application-prefer-dark-theme",
                 *theme == Theme::Dark ? TRUE : FALSE, nullptr);
  }
  return {};
}

Result<> WebViewWindow::set_icon(const RgbaImage& icon) {
  auto pixbuf = pixbuf_from_rgba(icon);
  // The conversion's own error is passed on unchanged.
  if (!pixbuf) return std::unexpected(pixbuf.error());
  gtk_window_set_icon(window_, *pixbuf);
  // gtk_window_set_icon keeps its own reference to the pixbuf.
  g_object_unref(*pixbuf);
  return {};
}

Result<> WebViewWindow::set_badge_count(std::optional<int64_t> count) {
  return glib::send_launcher_badge(state_->identifier, count);
}

Result<> WebViewWindow::start_dragging() {
  // A move needs a press whose button is still down; it then starts from that press's root
  // coordinates and timestamp.
  if (!last_press_ || !press_held_) return fail("no mouse button is held on the window");
  gtk_window_begin_move_drag(window_, static_cast<int>(last_press_->button),
                             static_cast<int>(last_press_->x_root),
                             static_cast<int>(last_press_->y_root), last_press_->time);
  return {};
}

Result<> WebViewWindow::toggle_devtools() {
  // Developer extras were fixed when the window was built from its devtools setting, so the answer
  // differs per window.
  if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view_))) {
    return fail(ErrorCode::Unavailable, "the developer tools are off in this window");
  }
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
  // The inspector has a web view only while it is open, which decides between closing and showing
  // it.
  if (webkit_web_inspector_get_web_view(inspector)) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
  return {};
}

Result<> WebViewWindow::navigate(std::string_view url) {
  // The URL goes to WebKit as it is, without start_url, so a bare page name is not mapped to an
  // embedded page here.
  webkit_web_view_load_uri(view_, std::string(url).c_str());
  return {};
}

Result<> WebViewWindow::eval(std::string script) {
  // No callback is given, so the script's result and any error are discarded, and eval reports
  // success before the script has run.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
  return {};
}

bool WebViewWindow::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_)); }

bool WebViewWindow::is_minimized() const {
  return (window_state(window_) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

bool WebViewWindow::is_maximized() const { return gtk_window_is_maximized(window_); }

bool WebViewWindow::is_fullscreen() const {
  return (window_state(window_) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

bool WebViewWindow::is_focused() const { return gtk_window_is_active(window_); }

bool WebViewWindow::is_decorated() const { return gtk_window_get_decorated(window_); }

double WebViewWindow::scale_factor() const { return static_cast<double>(scale()); }

std::optional<Monitor> WebViewWindow::current_monitor() const { return monitor_of_window(window_); }

std::optional<Monitor> WebViewWindow::primary_monitor() const {
  return fw::gtk::primary_monitor(gtk_widget_get_display(GTK_WIDGET(window_)));
}

std::vector<Monitor> WebViewWindow::available_monitors() const {
  return all_monitors(gtk_widget_get_display(GTK_WIDGET(window_)));
}

std::string WebViewWindow::title() const {
  const char* title = gtk_window_get_title(window_);
  return title ? title : "";
}

Result<std::string> WebViewWindow::url() const {
  const char* uri = webkit_web_view_get_uri(view_);
  // WebKit has no URI for the view until a load has started.
  if (!uri) return fail("the web view shows no page");
  return std::string(uri);
}

PhysicalPosition WebViewWindow::outer_position() const {
  int x = 0, y = 0;
  gtk_window_get_position(window_, &x, &y);
  // Logical coordinates become physical ones by multiplying: 100,50 at scale 2 gives 200,100.
  return {x * scale(), y * scale()};
}

PhysicalSize WebViewWindow::inner_size() const {
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  // gtk_window_get_size gives the client area without the window manager's frame, scaled the same
  // way.
  return {static_cast<uint32_t>(width * scale()), static_cast<uint32_t>(height * scale())};
}

PhysicalSize WebViewWindow::outer_size() const {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  int width = 0, height = 0;
  // Frame extents are read only for a realized, visible window; otherwise the size falls back to
  // the client area, without decorations.
  if (surface && gtk_widget_get_visible(GTK_WIDGET(window_))) {
    // The frame extents include the window manager's decorations.
    GdkRectangle frame;
    gdk_window_get_frame_extents(surface, &frame);
    width = frame.width;
    height = frame.height;
  } else {
    gtk_window_get_size(window_, &width, &height);
  }
  return {static_cast<uint32_t>(width * scale()), static_cast<uint32_t>(height * scale())};
}

}  // namespace fw::gtk
