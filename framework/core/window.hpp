#pragma once
// A top-level window with its webview, addressed by label. Every operation may be called from
// any thread; runtimes forward it to the UI thread.

#include <cstdint>
#include <functional>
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

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  virtual Result<> show() = 0;
  virtual Result<> hide() = 0;
  virtual Result<> close() = 0;  // a close request, which the event handler may prevent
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

  virtual Result<bool> is_visible() const = 0;
  virtual Result<bool> is_minimized() const = 0;
  virtual Result<bool> is_maximized() const = 0;
  virtual Result<bool> is_fullscreen() const = 0;
  virtual Result<bool> is_focused() const = 0;
  virtual Result<bool> is_decorated() const = 0;
  virtual Result<std::string> title() const = 0;
  virtual Result<double> scale_factor() const = 0;
  virtual Result<PhysicalPosition> outer_position() const = 0;
  virtual Result<PhysicalSize> inner_size() const = 0;
  virtual Result<PhysicalSize> outer_size() const = 0;
  virtual Result<std::optional<Monitor>> current_monitor() const = 0;
  virtual Result<std::optional<Monitor>> primary_monitor() const = 0;
  virtual Result<std::vector<Monitor>> available_monitors() const = 0;

  // The webview.
  virtual Result<std::string> url() const = 0;
  virtual Result<> navigate(std::string_view url) = 0;
  virtual Result<> eval(std::string script) = 0;

  // Replaces the program's handler; the framework's own bookkeeping runs regardless.
  virtual void on_window_event(WindowEventHandler handler) = 0;
};

}  // namespace fw
