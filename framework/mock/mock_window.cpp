/*
 * Implements an in-memory window backend for tests. Most operations go through act, which under
 * the mutex names the call in state_.calls through record and applies the change only when
 * fail_operation has not marked that name. set_size, set_position and request_close change state
 * inside a locked block and deliver window events after it. Getters copy fields under the same
 * lock. The starting physical size and the scale come from the monitor passed in.
 */
#include "framework/mock/mock_window.hpp"

#include <algorithm>
#include <cmath>

namespace fw::mock {

MockWindow::MockWindow(WindowBuildRequest request, std::optional<Monitor> monitor,
                       std::optional<Monitor> primary)
    : request_(std::move(request)), monitor_(monitor), primary_(primary) {
  const auto& s = request_.settings;
  // Without a monitor the scale is 1.0. For example, an 800x600 setting on a monitor at 1.5 gives
  // a physical size of 1200x900, rounded to the nearest pixel.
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

// The name stays in failing_, so every later call of that operation fails, not just the next one.
void MockWindow::fail_operation(std::string operation) {
  std::lock_guard lock(mutex_);
  failing_.push_back(std::move(operation));
}

void MockWindow::set_current_monitor(std::optional<Monitor> monitor) {
  std::lock_guard lock(mutex_);
  monitor_ = monitor;
}

// Runs the task at once on the caller's thread and always reports that it ran.
bool MockWindow::run_on_ui(const std::function<void()>& task) {
  task();
  return true;
}

bool MockWindow::destroyed() const {
  std::lock_guard lock(mutex_);
  return state_.destroyed;
}

Result<> MockWindow::record(const char* operation) {
  // The call is listed even when it then fails, so tests can check attempted calls.
  state_.calls.push_back(operation);
  if (std::find(failing_.begin(), failing_.end(), operation) != failing_.end()) {
    return fail(std::string(operation) + " failed");
  }
  return {};
}

// Each action is recorded; one a test made fail leaves the state as it was.
template <class Change>
Result<> MockWindow::act(const char* operation, Change&& change) {
  // The lock covers both record and the change, so a snapshot never shows a call listed without
  // its effect.
  std::lock_guard lock(mutex_);
  auto recorded = record(operation);
  if (recorded) change();
  return recorded;
}

Result<> MockWindow::show() {
  return act("show", [&] { state_.visible = true; });
}
Result<> MockWindow::hide() {
  return act("hide", [&] { state_.visible = false; });
}
Result<> MockWindow::minimize() {
  return act("minimize", [&] { state_.minimized = true; });
}
Result<> MockWindow::unminimize() {
  return act("unminimize", [&] { state_.minimized = false; });
}
Result<> MockWindow::maximize() {
  return act("maximize", [&] { state_.maximized = true; });
}
Result<> MockWindow::unmaximize() {
  return act("unmaximize", [&] { state_.maximized = false; });
}
Result<> MockWindow::toggle_maximize() {
  return act("toggle_maximize", [&] { state_.maximized = !state_.maximized; });
}
Result<> MockWindow::set_fullscreen(bool fullscreen) {
  return act("set_fullscreen", [&] { state_.fullscreen = fullscreen; });
}
Result<> MockWindow::set_focus() {
  return act("set_focus", [&] { state_.focused = true; });
}
Result<> MockWindow::set_decorations(bool decorations) {
  return act("set_decorations", [&] { state_.decorated = decorations; });
}
Result<> MockWindow::set_theme(std::optional<Theme> theme) {
  return act("set_theme", [&] { state_.theme = theme; });
}
Result<> MockWindow::set_icon(const RgbaImage& icon) {
  return act("set_icon", [&] { state_.icon = icon; });
}
Result<> MockWindow::set_badge_count(std::optional<int64_t> count) {
  return act("set_badge_count", [&] { state_.badge_count = count; });
}
Result<> MockWindow::start_dragging() {
  return act("start_dragging", [] {});
}
Result<> MockWindow::eval(std::string script) {
  return act("eval", [&] { state_.evaluated_scripts.push_back(std::move(script)); });
}

// Like a real window, a change of geometry is reported as an event.
Result<> MockWindow::set_size(PhysicalSize size) {
  {
    std::lock_guard lock(mutex_);
    // A failing set_size is listed in calls, but it leaves the size as it was and sends no event.
    if (auto ok = record("set_size"); !ok) return ok;
    // An unchanged size succeeds without a Resized event, so setting the same size twice yields
    // one event.
    if (state_.size == size) return {};
    state_.size = size;
  }
  // The event is delivered after the lock is released, so mutex_ is not held while handlers run.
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
    // A close is listed even on a destroyed window, but a second close sends no further events.
    state_.calls.push_back("close");
    if (state_.destroyed) return;
  }
  CloseRequest request;
  deliver({WindowEvent::Kind::CloseRequested, &request});
  // If a handler marked the request prevented, the window stays open and no Destroyed event
  // follows.
  if (request.prevented()) return;
  {
    std::lock_guard lock(mutex_);
    // Destroying also hides the window, so is_visible reads false afterwards.
    state_.destroyed = true;
    state_.visible = false;
  }
  deliver({WindowEvent::Kind::Destroyed});
}

// The navigation handler decides first, as the web view's policy check would.
Result<> MockWindow::navigate(std::string_view url) {
  std::string target(url);
  // A rejected navigation still returns success and does not list "navigate" in calls. A failure
  // set for "navigate" applies only after the handler has allowed the navigation.
  if (request_.on_navigation && !request_.on_navigation(target)) return {};
  return act("navigate", [&] { state_.url = target; });
}

bool MockWindow::is_visible() const {
  std::lock_guard lock(mutex_);
  return state_.visible;
}
bool MockWindow::is_minimized() const {
  std::lock_guard lock(mutex_);
  return state_.minimized;
}
bool MockWindow::is_maximized() const {
  std::lock_guard lock(mutex_);
  return state_.maximized;
}
bool MockWindow::is_fullscreen() const {
  std::lock_guard lock(mutex_);
  return state_.fullscreen;
}
bool MockWindow::is_focused() const {
  std::lock_guard lock(mutex_);
  return state_.focused;
}
bool MockWindow::is_decorated() const {
  std::lock_guard lock(mutex_);
  return state_.decorated;
}
// The title always comes from the build settings, since no operation here changes it.
std::string MockWindow::title() const { return request_.settings.title; }
double MockWindow::scale_factor() const {
  std::lock_guard lock(mutex_);
  return monitor_ ? monitor_->scale_factor : 1.0;
}
PhysicalPosition MockWindow::outer_position() const {
  std::lock_guard lock(mutex_);
  return state_.position;
}
PhysicalSize MockWindow::inner_size() const {
  std::lock_guard lock(mutex_);
  return state_.size;
}
// The outer size is always reported as the inner size, whatever the decorations.
PhysicalSize MockWindow::outer_size() const { return inner_size(); }
std::optional<Monitor> MockWindow::current_monitor() const {
  std::lock_guard lock(mutex_);
  return monitor_;
}
// primary_ never changes after construction, so it is read without the lock.
std::optional<Monitor> MockWindow::primary_monitor() const { return primary_; }
Result<std::string> MockWindow::url() const {
  std::lock_guard lock(mutex_);
  return state_.url;
}

std::vector<Monitor> MockWindow::available_monitors() const {
  std::lock_guard lock(mutex_);
  std::vector<Monitor> all;
  if (primary_) all.push_back(*primary_);
  // The current monitor is listed only when it differs from the primary. For example, primary A
  // with current A gives [A], primary A with current B gives [A, B], and no primary with current B
  // gives [B].
  if (monitor_ && monitor_ != primary_) all.push_back(*monitor_);
  return all;
}

}  // namespace fw::mock
