#pragma once
// The backend of a Qt window holding one Qt WebEngine view. Its primitives run on the UI thread,
// where fw::Window brings them; Qt objects are touched there only. Qt counts in device-independent
// pixels; the interface counts in physical ones, so sizes and positions go through the window's
// device pixel ratio.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "framework/core/window.hpp"
#include "framework/core/window_backend.hpp"
#include "framework/qt/runtime_state.hpp"

class QWebEngineView;

namespace fw::qt {

class PolicyPage;
class WebViewWindow;

// The top-level widget: reports the window system's requests and changes to its backend.
class WindowWidget final : public QWidget {
 public:
  explicit WindowWidget(WebViewWindow* owner) : owner_(owner) {}
  void forget_owner() { owner_ = nullptr; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  WebViewWindow* owner_;
};

class WebViewWindow final : public WindowBackend {
 public:
  // Builds the window and starts loading its page; call on the UI thread.
  static std::shared_ptr<Window> build(WindowBuildRequest request,
                                       std::shared_ptr<RuntimeState> state);
  ~WebViewWindow() override;

  bool is_ui_thread() const override { return state_->ui.current(); }
  bool run_on_ui(const std::function<void()>& task) override;
  bool destroyed() const override { return widget_ == nullptr; }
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
  friend class WindowWidget;

  WebViewWindow(WindowBuildRequest request, std::shared_ptr<RuntimeState> state);
  void create_widgets();

  // The user's close button and close() both end here.
  void request_close();
  // Takes the widgets down; `report` says whether the program hears of it.
  void destroy_widgets(bool report);
  void deliver_event(WindowEvent::Kind kind);

  WindowBuildRequest request_;
  std::shared_ptr<RuntimeState> state_;

  // UI thread only. Null once the window was destroyed.
  WindowWidget* widget_ = nullptr;
  QWebEngineView* view_ = nullptr;
  PolicyPage* page_ = nullptr;
  // What this window's pages name in their command calls.
  std::string channel_name_;
  bool was_active_ = false;
};

}  // namespace fw::qt
