#pragma once
// The backend of a GTK window holding one WebKit web view. Its primitives run on the UI thread,
// where fw::Window brings them; GTK objects are touched there only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>

#include "framework/core/window.hpp"
#include "framework/core/window_backend.hpp"
#include "framework/gtk/runtime_state.hpp"
#include "framework/gtk/web_view_policy.hpp"

namespace fw::gtk {

class WebViewWindow final : public WindowBackend {
 public:
  // Builds the window and starts loading its page; call on the UI thread.
  static std::shared_ptr<Window> build(WindowBuildRequest request, WebKitWebContext* context,
                                       std::shared_ptr<RuntimeState> state);

  bool is_ui_thread() const override { return state_->ui.current(); }
  bool run_on_ui(const std::function<void()>& task) override;
  bool destroyed() const override { return window_ == nullptr; }
  void discard() override;

  Result<> show() override;
  Result<> hide() override;
  Result<> close() override;
  Result<> minimize() override;
  Result<> unminimize() override;
  Result<> maximize() override;
  Result<> unmaximize() override;
  Result<> toggle_maximize() override;
  Result<> set_fullscreen(bool fullscreen) override;
  Result<> set_focus() override;
  Result<> set_size(PhysicalSize size) override;
  Result<> set_position(PhysicalPosition position) override;
  Result<> set_decorations(bool decorations) override;
  Result<> set_theme(std::optional<Theme> theme) override;
  Result<> set_icon(const RgbaImage& icon) override;
  Result<> set_badge_count(std::optional<int64_t> count) override;
  Result<> start_dragging() override;
  Result<> toggle_devtools() override;
  Result<> navigate(std::string_view url) override;
  Result<> eval(std::string script) override;

  bool is_visible() const override;
  bool is_minimized() const override;
  bool is_maximized() const override;
  bool is_fullscreen() const override;
  bool is_focused() const override;
  bool is_decorated() const override;
  std::string title() const override;
  double scale_factor() const override;
  PhysicalPosition outer_position() const override;
  PhysicalSize inner_size() const override;
  PhysicalSize outer_size() const override;
  std::optional<Monitor> current_monitor() const override;
  std::optional<Monitor> primary_monitor() const override;
  std::vector<Monitor> available_monitors() const override;
  Result<std::string> url() const override;

 private:
  struct ButtonPress {
    guint button;
    gdouble x_root, y_root;
    guint32 time;
  };
  struct Geometry {
    int x, y, width, height;
  };

  WebViewWindow(WindowBuildRequest request, std::shared_ptr<RuntimeState> state);
  void create_widgets(WebKitWebContext* context);
  void connect_events();

  // The user's close button and close() both end here.
  void request_close();
  void forget_widgets();

  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure_event(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);

  int scale() const;

  WindowBuildRequest request_;
  std::shared_ptr<RuntimeState> state_;
  WebViewPolicy policy_;

  // UI thread only. Null once GTK destroyed the window.
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::optional<ButtonPress> last_press_;
  // Whether that press's button is still down: a move started after its release would follow
  // the pointer until the next click.
  bool press_held_ = false;
  std::optional<Geometry> last_geometry_;
};

}  // namespace fw::gtk
