#include "framework/mock/mock_window.hpp"

#include <algorithm>
#include <cmath>

namespace fw::mock {

MockWindow::MockWindow(WindowBuildRequest request, RuntimeHost& host,
                       std::optional<Monitor> monitor, std::optional<Monitor> primary)
    : request_(std::move(request)), host_(host), monitor_(monitor), primary_(primary) {
  const auto& s = request_.settings;
  double scale = monitor_ ? monitor_->scale_factor : 1.0;
  state_.size = {static_cast<uint32_t>(std::lround(s.width * scale)),
                 static_cast<uint32_t>(std::lround(s.height * scale))};
  state_.decorated = s.decorations;
  state_.visible = request_.visible;
  state_.url = s.url;
}

MockWindowState MockWindow::snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void MockWindow::fail_operation(std::string operation) {
  std::lock_guard lock(mutex_);
  failing_.push_back(std::move(operation));
}

void MockWindow::set_current_monitor(std::optional<Monitor> monitor) {
  std::lock_guard lock(mutex_);
  monitor_ = monitor;
}

Result<> MockWindow::record(const char* operation) const {
  state_.calls.push_back(operation);
  if (state_.destroyed) return fail("window destroyed");
  if (std::find(failing_.begin(), failing_.end(), operation) != failing_.end()) {
    return fail(std::string(operation) + " failed");
  }
  return {};
}

#define MOCK_OP(name, params, body)              \
  Result<> MockWindow::name params {             \
    std::lock_guard lock(mutex_);                \
    if (auto ok = record(#name); !ok) return ok; \
    body;                                        \
    return {};                                   \
  }

MOCK_OP(show, (), state_.visible = true)
MOCK_OP(hide, (), state_.visible = false)
MOCK_OP(minimize, (), state_.minimized = true)
MOCK_OP(unminimize, (), state_.minimized = false)
MOCK_OP(maximize, (), state_.maximized = true)
MOCK_OP(unmaximize, (), state_.maximized = false)
MOCK_OP(toggle_maximize, (), state_.maximized = !state_.maximized)
MOCK_OP(set_fullscreen, (bool fullscreen), state_.fullscreen = fullscreen)
MOCK_OP(set_focus, (), state_.focused = true)
MOCK_OP(set_decorations, (bool decorations), state_.decorated = decorations)
MOCK_OP(set_theme, (std::optional<Theme> theme), state_.theme = theme)
MOCK_OP(set_icon, (const RgbaImage& icon), state_.icon = icon)
MOCK_OP(set_badge_count, (std::optional<int64_t> count), state_.badge_count = count)
MOCK_OP(start_dragging, (), (void)0)
MOCK_OP(eval, (std::string script), state_.evaluated_scripts.push_back(std::move(script)))

#undef MOCK_OP

// Like a real window, a change of geometry is reported as an event.
Result<> MockWindow::set_size(PhysicalSize size) {
  {
    std::lock_guard lock(mutex_);
    if (auto ok = record("set_size"); !ok) return ok;
    if (state_.size == size) return {};
    state_.size = size;
  }
  deliver({WindowEvent::Kind::Resized});
  return {};
}

Result<> MockWindow::set_position(PhysicalPosition position) {
  {
    std::lock_guard lock(mutex_);
    if (auto ok = record("set_position"); !ok) return ok;
    if (state_.position == position) return {};
    state_.position = position;
  }
  deliver({WindowEvent::Kind::Moved});
  return {};
}

Result<> MockWindow::close() {
  request_close();
  return {};
}

void MockWindow::request_close() {
  {
    std::lock_guard lock(mutex_);
    state_.calls.push_back("close");
    if (state_.destroyed) return;
  }
  CloseRequest request;
  deliver({WindowEvent::Kind::CloseRequested, &request});
  if (request.prevented()) return;
  {
    std::lock_guard lock(mutex_);
    state_.destroyed = true;
    state_.visible = false;
  }
  deliver({WindowEvent::Kind::Destroyed});
}

void MockWindow::deliver(WindowEvent event) {
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
  }
  if (handler) handler(event);
  host_.on_window_event(*this, event);
}

Result<> MockWindow::navigate(std::string_view url) {
  std::string target(url);
  if (request_.on_navigation && !request_.on_navigation(target)) return {};
  std::lock_guard lock(mutex_);
  if (auto ok = record("navigate"); !ok) return ok;
  state_.url = target;
  return {};
}

void MockWindow::on_window_event(WindowEventHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

#define MOCK_QUERY(type, name, expr)                       \
  Result<type> MockWindow::name() const {                  \
    std::lock_guard lock(mutex_);                          \
    if (state_.destroyed) return fail("window destroyed"); \
    return expr;                                           \
  }

MOCK_QUERY(bool, is_visible, state_.visible)
MOCK_QUERY(bool, is_minimized, state_.minimized)
MOCK_QUERY(bool, is_maximized, state_.maximized)
MOCK_QUERY(bool, is_fullscreen, state_.fullscreen)
MOCK_QUERY(bool, is_focused, state_.focused)
MOCK_QUERY(bool, is_decorated, state_.decorated)
MOCK_QUERY(std::string, title, request_.settings.title)
MOCK_QUERY(double, scale_factor, monitor_ ? monitor_->scale_factor : 1.0)
MOCK_QUERY(PhysicalPosition, outer_position, state_.position)
MOCK_QUERY(PhysicalSize, inner_size, state_.size)
MOCK_QUERY(PhysicalSize, outer_size, state_.size)
MOCK_QUERY(std::optional<Monitor>, current_monitor, monitor_)
MOCK_QUERY(std::optional<Monitor>, primary_monitor, primary_)
MOCK_QUERY(std::string, url, state_.url)

#undef MOCK_QUERY

Result<std::vector<Monitor>> MockWindow::available_monitors() const {
  std::lock_guard lock(mutex_);
  std::vector<Monitor> all;
  if (primary_) all.push_back(*primary_);
  if (monitor_ && monitor_ != primary_) all.push_back(*monitor_);
  return all;
}

}  // namespace fw::mock
