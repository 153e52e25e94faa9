#pragma once
// An in-memory window that records what was asked of it, for tests.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/runtime.hpp"
#include "framework/core/window.hpp"
#include "framework/core/window_backend.hpp"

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

// The backend of a mock window. It carries out operations on the calling thread, serialised by
// its lock: the mock has no UI thread that a caller would have to wait for.
class MockWindow final : public WindowBackend {
 public:
  MockWindow(WindowBuildRequest request, std::optional<Monitor> monitor,
             std::optional<Monitor> primary);

  const std::string& label() const { return request_.settings.label; }
  const WindowBuildRequest& request() const { return request_; }
  MockWindowState snapshot() const;
  // Makes the next calls of `operation` fail (tests of ignored errors).
  void fail_operation(std::string operation);
  // A close request as the user's close button makes it.
  void request_close();
  void set_current_monitor(std::optional<Monitor> monitor);

  bool is_ui_thread() const override { return true; }
  bool run_on_ui(const std::function<void()>& task) override;
  bool destroyed() const override;
  void discard() override {}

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
  // Notes the call and fails it when a test asked for that.
  Result<> record(const char* operation);
  template <class Change>
  Result<> act(const char* operation, Change&& change);

  WindowBuildRequest request_;
  mutable std::mutex mutex_;
  MockWindowState state_;
  std::vector<std::string> failing_;
  std::optional<Monitor> monitor_;
  std::optional<Monitor> primary_;
};

}  // namespace fw::mock
