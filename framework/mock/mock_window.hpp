#pragma once
// An in-memory window that records what was asked of it, for tests.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/runtime.hpp"
#include "framework/core/window.hpp"

namespace fw::mock {

struct MockWindowState {
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool fullscreen = false;
  bool focused = false;
  bool decorated = true;
  bool destroyed = false;
  std::optional<Theme> theme;
  std::optional<RgbaImage> icon;
  std::optional<int64_t> badge_count;
  PhysicalSize size;
  PhysicalPosition position;
  std::string url;
  std::vector<std::string> evaluated_scripts;
  // Every operation by name, in call order ("show", "set_focus", ...).
  std::vector<std::string> calls;
};

class MockWindow final : public Window {
 public:
  MockWindow(WindowBuildRequest request, RuntimeHost& host, std::optional<Monitor> monitor,
             std::optional<Monitor> primary);

  const std::string& label() const override { return request_.settings.label; }
  const WindowBuildRequest& request() const { return request_; }
  MockWindowState snapshot() const;
  // Makes the next calls of `operation` fail (tests of ignored errors).
  void fail_operation(std::string operation);
  // A close request as the user's close button makes it.
  void request_close();
  void set_current_monitor(std::optional<Monitor> monitor);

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

  Result<bool> is_visible() const override;
  Result<bool> is_minimized() const override;
  Result<bool> is_maximized() const override;
  Result<bool> is_fullscreen() const override;
  Result<bool> is_focused() const override;
  Result<bool> is_decorated() const override;
  Result<std::string> title() const override;
  Result<double> scale_factor() const override;
  Result<PhysicalPosition> outer_position() const override;
  Result<PhysicalSize> inner_size() const override;
  Result<PhysicalSize> outer_size() const override;
  Result<std::optional<Monitor>> current_monitor() const override;
  Result<std::optional<Monitor>> primary_monitor() const override;
  Result<std::vector<Monitor>> available_monitors() const override;

  Result<std::string> url() const override;
  Result<> navigate(std::string_view url) override;
  Result<> eval(std::string script) override;
  void on_window_event(WindowEventHandler handler) override;

 private:
  Result<> record(const char* operation) const;
  void deliver(WindowEvent event);

  WindowBuildRequest request_;
  RuntimeHost& host_;
  mutable std::mutex mutex_;
  mutable MockWindowState state_;
  std::vector<std::string> failing_;
  std::optional<Monitor> monitor_;
  std::optional<Monitor> primary_;
  WindowEventHandler handler_;
};

}  // namespace fw::mock
