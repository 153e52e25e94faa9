#pragma once
// What a runtime implements for its windows: one primitive per operation, each called on the UI
// thread only and only while the window exists, and the way onto that UI thread. The hop, the
// destroyed-window check and the wrapping of answers are fw::Window's.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/window.hpp"

namespace fw {

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  // The UI thread: whether the caller is on it, and a way to run work there and wait for it. The
  // answer is false when the UI thread no longer takes work (its loop has stopped).
  virtual bool is_ui_thread() const = 0;
  virtual bool run_on_ui(const std::function<void()>& task) = 0;

  // Whether the platform window is gone (closed by the user or by close()).
  virtual bool destroyed() const = 0;
  // The window is dropped without a close: take the platform window down quietly, reporting no
  // events for an object that is going away.
  virtual void discard() = 0;

  // Any platform may refuse an action, so each answers a Result.
  virtual Result<> show() = 0;
  virtual Result<> hide() = 0;
  virtual Result<> close() = 0;
  virtual Result<> minimize() = 0;
  virtual Result<> unminimize() = 0;
  virtual Result<> maximize() = 0;
  virtual Result<> unmaximize() = 0;
  virtual Result<> toggle_maximize() = 0;
  virtual Result<> set_fullscreen(bool fullscreen) = 0;
  virtual Result<> set_focus() = 0;
  virtual Result<> set_size(PhysicalSize size) = 0;
  virtual Result<> set_position(PhysicalPosition position) = 0;
  virtual Result<> set_decorations(bool decorations) = 0;
  virtual Result<> set_theme(std::optional<Theme> theme) = 0;
  virtual Result<> set_icon(const RgbaImage& icon) = 0;
  virtual Result<> set_badge_count(std::optional<int64_t> count) = 0;
  virtual Result<> start_dragging() = 0;
  virtual Result<> navigate(std::string_view url) = 0;
  virtual Result<> eval(std::string script) = 0;
  // Opens the web engine's inspector, or closes it when open; a runtime without one refuses.
  virtual Result<> toggle_devtools() {
    return fail(ErrorCode::Unavailable, "this runtime has no developer tools");
  }

  // Queries of a live window always have an answer, except a web view that shows no page yet.
  virtual bool is_visible() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_fullscreen() const = 0;
  virtual bool is_focused() const = 0;
  virtual bool is_decorated() const = 0;
  virtual std::string title() const = 0;
  virtual double scale_factor() const = 0;
  virtual PhysicalPosition outer_position() const = 0;
  virtual PhysicalSize inner_size() const = 0;
  virtual PhysicalSize outer_size() const = 0;
  virtual std::optional<Monitor> current_monitor() const = 0;
  virtual std::optional<Monitor> primary_monitor() const = 0;
  virtual std::vector<Monitor> available_monitors() const = 0;
  virtual Result<std::string> url() const = 0;

 protected:
  // The window this backend serves; null before fw::Window::create took it over.
  Window* facade() const { return facade_; }
  // A handle that keeps the window (and so this backend) alive; null while it is going away.
  std::shared_ptr<Window> shared_window() const {
    return facade_ ? facade_->weak_from_this().lock() : nullptr;
  }
  // Reports `event` to the program's handler and to the host.
  void deliver(const WindowEvent& event) {
    if (facade_) facade_->deliver(event);
  }

 private:
  friend class Window;
  Window* facade_ = nullptr;
};

}  // namespace fw
