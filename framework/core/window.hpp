#pragma once
// A top-level window with its webview, addressed by label. Every operation may be called from
// any thread; the window takes it to the UI thread, where its runtime's backend carries it out.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/geometry.hpp"
#include "framework/core/result.hpp"
#include "framework/core/window_settings.hpp"

namespace fw {

class CloseRequest {
 public:
  void prevent_close() { prevented_ = true; }
  bool prevented() const { return prevented_; }

 private:
  bool prevented_ = false;
};

struct WindowEvent {
  enum class Kind { CloseRequested, Destroyed, Moved, Resized, Focused, Unfocused };
  Kind kind;
  CloseRequest* close_request = nullptr;  // set for CloseRequested only
};

enum class NewWindowResponse { Allow, Deny };

// Return true to let the navigation happen in the webview.
using NavigationHandler = std::function<bool(const std::string& url)>;
using NewWindowHandler = std::function<NewWindowResponse(const std::string& url)>;
using WindowEventHandler = std::function<void(const WindowEvent&)>;

struct WindowBuildRequest {
  WindowSettings settings;
  // Runs at document start in every frame of every page, before the initialization scripts.
  std::vector<std::string> frame_scripts;
  // Runs at document start in the main frame of every page, before the page's own scripts.
  std::vector<std::string> initialization_scripts;
  bool visible = true;
  std::optional<std::string> additional_browser_args;
  NavigationHandler on_navigation;
  NewWindowHandler on_new_window;
};

class RuntimeHost;
class WindowBackend;

// The window the program and the framework hold. It does what every runtime would otherwise
// repeat: takes each operation to the UI thread, refuses it once the window was destroyed, wraps
// the answer in a Result, and delivers the window's events to the program's handler and to the
// host. What is left for a runtime is the WindowBackend primitives.
class Window final : public std::enable_shared_from_this<Window> {
 public:
  // Takes over `backend`, which from then on reports its events through this window.
  static std::shared_ptr<Window> create(std::string label, std::shared_ptr<WindowBackend> backend,
                                        RuntimeHost* host);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }

  Result<> show();
  Result<> hide();
  Result<> close();  // a close request, which the event handler may prevent
  Result<> minimize();
  Result<> unminimize();
  Result<> maximize();
  Result<> unmaximize();
  Result<> toggle_maximize();
  Result<> set_fullscreen(bool fullscreen);
  Result<> set_focus();
  Result<> set_size(PhysicalSize size);
  Result<> set_position(PhysicalPosition position);
  Result<> set_decorations(bool decorations);
  Result<> set_theme(std::optional<Theme> theme);
  Result<> set_icon(const RgbaImage& icon);
  Result<> set_badge_count(std::optional<int64_t> count);
  Result<> start_dragging();

  Result<bool> is_visible() const;
  Result<bool> is_minimized() const;
  Result<bool> is_maximized() const;
  Result<bool> is_fullscreen() const;
  Result<bool> is_focused() const;
  Result<bool> is_decorated() const;
  Result<std::string> title() const;
  Result<double> scale_factor() const;
  Result<PhysicalPosition> outer_position() const;
  Result<PhysicalSize> inner_size() const;
  Result<PhysicalSize> outer_size() const;
  Result<std::optional<Monitor>> current_monitor() const;
  Result<std::optional<Monitor>> primary_monitor() const;
  Result<std::vector<Monitor>> available_monitors() const;

  // The webview.
  Result<std::string> url() const;
  Result<> navigate(std::string_view url);
  Result<> eval(std::string script);
  // Only where the window's developer tools are on (its `devtools` setting).
  Result<> toggle_devtools();

  // Replaces the program's handler; the framework's own bookkeeping runs regardless.
  void on_window_event(WindowEventHandler handler);

 private:
  friend class WindowBackend;
  Window(std::string label, std::shared_ptr<WindowBackend> backend, RuntimeHost* host);

  // Runs `primitive` on the UI thread unless the window was destroyed.
  template <class T, class Primitive>
  Result<T> on_ui(Primitive&& primitive) const;
  // The program's handler first, then the host.
  void deliver(const WindowEvent& event);

  std::string label_;
  std::shared_ptr<WindowBackend> backend_;
  RuntimeHost* host_;
  std::mutex handler_mutex_;
  WindowEventHandler handler_;
  // The badge count last set, touched on the UI thread only; unset until the first set.
  std::optional<std::optional<int64_t>> badge_shown_;
};

}  // namespace fw
