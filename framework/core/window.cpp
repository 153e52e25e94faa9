/*
 * Puts one calling convention in front of a runtime's WindowBackend. create links the backend back
 * to its Window through facade_, so events the backend raises reach deliver, which calls the
 * program's handler and then the host. Every operation goes through on_ui: it runs the backend
 * primitive directly on the UI thread, or hands it over with run_on_ui and waits. It refuses the
 * call once the platform window is destroyed or the loop has stopped. The destructor discards the
 * platform window and then unlinks the backend.
 */
#include "framework/core/window.hpp"

#include <optional>

#include "framework/core/runtime.hpp"
#include "framework/core/window_backend.hpp"

namespace fw {

std::shared_ptr<Window> Window::create(std::string label, std::shared_ptr<WindowBackend> backend,
                                       RuntimeHost* host) {
  // The constructor is private, so make_shared can't reach it. Owning the window through a
  // shared_ptr from the start is what lets weak_from_this work in deliver and in the backend's
  // shared_window.
  std::shared_ptr<Window> window(new Window(std::move(label), std::move(backend), host));
  // Until this runs, the backend's facade is null and its deliver does nothing.
  window->backend_->facade_ = window.get();
  return window;
}

Window::Window(std::string label, std::shared_ptr<WindowBackend> backend, RuntimeHost* host)
    : label_(std::move(label)), backend_(std::move(backend)), host_(host) {}

Window::~Window() {
  // discard runs on the UI thread like every other primitive, while facade_ still points here.
  auto discard = [this] { backend_->discard(); };
  if (backend_->is_ui_thread()) {
    discard();
  } else {
    // With the loop stopped nobody else touches the platform window: nothing left to wait for.
    (void)backend_->run_on_ui(discard);
  }
  // From here on, the backend's deliver and shared_window see null and do nothing, even if the
  // backend itself lives on through another holder.
  backend_->facade_ = nullptr;
}

template <class T, class Primitive>
Result<T> Window::on_ui(Primitive&& primitive) const {
  // Filled only by task; it stays empty if the task never runs. It lives on this stack, which the
  // task reaches by reference, because run_on_ui waits for the work.
  std::optional<Result<T>> result;
  auto task = [&] {
    if (backend_->destroyed()) {
      result.emplace(fail("the window was destroyed"));
    } else {
      // A plain answer becomes a success; a primitive's own Result passes as it is.
      result.emplace(primitive());
    }
  };
  // Already on the UI thread: the task runs inline, with no hop.
  if (backend_->is_ui_thread()) {
    task();
  } else if (!backend_->run_on_ui(task)) {
    // run_on_ui said no, so task never ran and result is empty; returning here keeps it from being
    // dereferenced.
    return fail("the event loop has stopped");
  }
  return std::move(*result);
}

void Window::on_window_event(WindowEventHandler handler) {
  std::lock_guard lock(handler_mutex_);
  handler_ = std::move(handler);
}

void Window::deliver(const WindowEvent& event) {
  // The host may drop its last handle to this window while it handles the event.
  auto keep_alive = weak_from_this().lock();
  WindowEventHandler handler;
  {
    std::lock_guard lock(handler_mutex_);
    // The handler is copied under the lock and called without it. A handler that calls
    // on_window_event would otherwise try to lock the mutex it already holds.
    handler = handler_;
  }
  if (handler) handler(event);
  // The host runs after the program's handler. For CloseRequested it sees whether that handler
  // called prevent_close on the shared CloseRequest.
  if (host_) host_->on_window_event(*this, event);
}

// Each operation is its backend's primitive behind the shared hop and check.
Result<> Window::show() {
  return on_ui<void>([&] { return backend_->show(); });
}
Result<> Window::hide() {
  return on_ui<void>([&] { return backend_->hide(); });
}
Result<> Window::close() {
  return on_ui<void>([&] { return backend_->close(); });
}
Result<> Window::minimize() {
  return on_ui<void>([&] { return backend_->minimize(); });
}
Result<> Window::unminimize() {
  return on_ui<void>([&] { return backend_->unminimize(); });
}
Result<> Window::maximize() {
  return on_ui<void>([&] { return backend_->maximize(); });
}
Result<> Window::unmaximize() {
  return on_ui<void>([&] { return backend_->unmaximize(); });
}
Result<> Window::toggle_maximize() {
  return on_ui<void>([&] { return backend_->toggle_maximize(); });
}
Result<> Window::set_fullscreen(bool fullscreen) {
  return on_ui<void>([&] { return backend_->set_fullscreen(fullscreen); });
}
Result<> Window::set_focus() {
  return on_ui<void>([&] { return backend_->set_focus(); });
}
Result<> Window::set_size(PhysicalSize size) {
  return on_ui<void>([&] { return backend_->set_size(size); });
}
Result<> Window::set_position(PhysicalPosition position) {
  return on_ui<void>([&] { return backend_->set_position(position); });
}
Result<> Window::set_decorations(bool decorations) {
  return on_ui<void>([&] { return backend_->set_decorations(decorations); });
}
Result<> Window::set_theme(std::optional<Theme> theme) {
  return on_ui<void>([&] { return backend_->set_theme(theme); });
}
Result<> Window::set_icon(const RgbaImage& icon) {
  return on_ui<void>([&] { return backend_->set_icon(icon); });
}
Result<> Window::set_badge_count(std::optional<int64_t> count) {
  // The count a launcher already shows is not sent again: each send is a bus signal that every
  // dock on the session wakes up for.
  return on_ui<void>([&]() -> Result<> {
    // The outer optional tells 'never sent' from 'sent nothing'. Calls of 3, 3, none, none send 3,
    // skip, send none to hide the badge, skip. The first call always sends, even for none.
    if (badge_shown_ && *badge_shown_ == count) return {};
    FW_TRY(backend_->set_badge_count(count));
    // Recorded only after the backend accepts it, so a failed send is tried again on the next call
    // with the same count.
    badge_shown_ = count;
    return {};
  });
}
Result<> Window::start_dragging() {
  return on_ui<void>([&] { return backend_->start_dragging(); });
}
Result<> Window::navigate(std::string_view url) {
  return on_ui<void>([&] { return backend_->navigate(url); });
}
Result<> Window::eval(std::string script) {
  return on_ui<void>([&] { return backend_->eval(std::move(script)); });
}
Result<> Window::toggle_devtools() {
  return on_ui<void>([&] { return backend_->toggle_devtools(); });
}

Result<bool> Window::is_visible() const {
  // The backend answers a plain bool, which on_ui wraps as a success.
  return on_ui<bool>([&] { return backend_->is_visible(); });
}
Result<bool> Window::is_minimized() const {
  return on_ui<bool>([&] { return backend_->is_minimized(); });
}
Result<bool> Window::is_maximized() const {
  return on_ui<bool>([&] { return backend_->is_maximized(); });
}
Result<bool> Window::is_fullscreen() const {
  return on_ui<bool>([&] { return backend_->is_fullscreen(); });
}
Result<bool> Window::is_focused() const {
  return on_ui<bool>([&] { return backend_->is_focused(); });
}
Result<bool> Window::is_decorated() const {
  return on_ui<bool>([&] { return backend_->is_decorated(); });
}
Result<std::string> Window::title() const {
  return on_ui<std::string>([&] { return backend_->title(); });
}
Result<double> Window::scale_factor() const {
  return on_ui<double>([&] { return backend_->scale_factor(); });
}
Result<PhysicalPosition> Window::outer_position() const {
  return on_ui<PhysicalPosition>([&] { return backend_->outer_position(); });
}
Result<PhysicalSize> Window::inner_size() const {
  return on_ui<PhysicalSize>([&] { return backend_->inner_size(); });
}
Result<PhysicalSize> Window::outer_size() const {
  return on_ui<PhysicalSize>([&] { return backend_->outer_size(); });
}
Result<std::optional<Monitor>> Window::current_monitor() const {
  return on_ui<std::optional<Monitor>>([&] { return backend_->current_monitor(); });
}
Result<std::optional<Monitor>> Window::primary_monitor() const {
  return on_ui<std::optional<Monitor>>([&] { return backend_->primary_monitor(); });
}
Result<std::vector<Monitor>> Window::available_monitors() const {
  return on_ui<std::vector<Monitor>>([&] { return backend_->available_monitors(); });
}
Result<std::string> Window::url() const {
  // Unlike the other queries, the backend answers a Result here, passed on as it is, since a web
  // view with no page yet has no URL.
  return on_ui<std::string>([&] { return backend_->url(); });
}

}  // namespace fw
