/*
 * Simulates the UI loop with a locked task queue. Whichever thread last called init or run counts
 * as the UI thread. Work from other threads waits in the queue until drain or run executes it, and
 * exit stops that draining. Built windows and trays are kept so tests can look them up by label or
 * id.
 */
#include "framework/mock/mock_runtime.hpp"

namespace fw::mock {

MockRuntime::MockRuntime(MockRuntimeOptions options) : options_(std::move(options)) {}

Result<> MockRuntime::init(const AppContext&, RuntimeHost& host) {
  // Fails before a host is recorded, so later window builds report "runtime not initialised".
  if (options_.fail_init) return fail(*options_.fail_init);
  host_ = &host;
  ui_thread_ = std::this_thread::get_id();
  return {};
}

Result<std::shared_ptr<Window>> MockRuntime::build_window(WindowBuildRequest request) {
  if (options_.fail_build_window) return fail(*options_.fail_build_window);
  if (!host_) return fail("runtime not initialised");
  // Copied out before the request is moved into the backend.
  auto label = request.settings.label;
  auto backend = std::make_shared<MockWindow>(std::move(request), options_.current_monitor,
                                              options_.primary_monitor);
  auto window = Window::create(std::move(label), backend, host_);
  std::lock_guard lock(mutex_);
  windows_.push_back({window, backend});
  return window;
}

Result<std::shared_ptr<TrayBackend>> MockRuntime::build_tray(TrayRequest request) {
  // Needs no host, so trays can be built without init.
  if (options_.fail_build_tray) return fail(*options_.fail_build_tray);
  auto tray = std::make_shared<MockTray>(std::move(request));
  std::lock_guard lock(mutex_);
  trays_.push_back(tray);
  return tray;
}

std::shared_ptr<MockTray> MockRuntime::tray(std::string_view id) const {
  std::lock_guard lock(mutex_);
  for (const auto& tray : trays_) {
    // The first tray built with that id wins.
    if (tray->request().id == id) return tray;
  }
  return nullptr;
}

int MockRuntime::run(std::function<void()> on_ready) {
  ui_thread_ = std::this_thread::get_id();
  if (on_ready) on_ready();
  drain();
  std::lock_guard lock(mutex_);
  // 0 when nothing called exit.
  return exit_code_.value_or(0);
}

void MockRuntime::drain() {
  while (true) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      // Stops at exit even when tasks remain queued.
      if (exit_code_ || queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs outside the lock, so a task may queue more work or call exit.
    task();
  }
}

void MockRuntime::exit(int code) {
  std::lock_guard lock(mutex_);
  // The first exit code wins; later calls are ignored.
  if (!exit_code_) exit_code_ = code;
}

std::optional<int> MockRuntime::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

void MockRuntime::run_on_ui_thread(std::function<void()> task) {
  if (on_ui_thread()) {
    // A call from the UI thread runs at once, before this returns, rather than being queued.
    task();
    return;
  }
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
}

bool MockRuntime::on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

std::shared_ptr<MockWindow> MockRuntime::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  // Searched newest first, so a reused label finds the window built last.
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    if (it->backend->label() == label) return it->backend;
  }
  return nullptr;
}

}  // namespace fw::mock
