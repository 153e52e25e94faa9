#pragma once
// An in-memory runtime: window backends are MockWindows, the UI thread is whichever thread runs the
// loop, and the loop returns once its queue is empty or exit() was called.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "framework/core/runtime.hpp"
#include "framework/mock/mock_notifications.hpp"
#include "framework/mock/mock_tray.hpp"
#include "framework/mock/mock_window.hpp"

namespace fw::mock {

struct MockRuntimeOptions {
  std::optional<Monitor> current_monitor = Monitor{"mock", {1920, 1080}, {0, 0}, 1.0};
  std::optional<Monitor> primary_monitor = Monitor{"mock", {1920, 1080}, {0, 0}, 1.0};
  std::optional<std::string> fail_init;
  std::optional<std::string> fail_build_window;
  // Set: building a tray fails with this error, as when no tray host is on the session bus.
  std::optional<Error> fail_build_tray;
  // Where the embedded pages would be served; decides which callers count as local.
  LocalPageAddress local_pages;
  // Called when the runtime is destroyed: a test learns what happens after it.
  std::function<void()> on_destroyed;
};

class MockRuntime final : public Runtime {
 public:
  explicit MockRuntime(MockRuntimeOptions options = {});
  ~MockRuntime() override {
    if (options_.on_destroyed) options_.on_destroyed();
  }

  Result<> init(const AppContext& context, RuntimeHost& host) override;
  Result<std::shared_ptr<Window>> build_window(WindowBuildRequest request) override;
  int run(std::function<void()> on_ready) override;
  void exit(int code) override;
  void run_on_ui_thread(std::function<void()> task) override;
  bool on_ui_thread() const override;
  LocalPageAddress local_page_address() const override { return options_.local_pages; }
  Result<std::shared_ptr<TrayBackend>> build_tray(TrayRequest request) override;
  std::shared_ptr<NotificationService> notification_service() override { return notifications_; }

  // Runs queued UI tasks until the queue is empty or exit() was called.
  void drain();
  std::optional<int> exit_code() const;
  std::shared_ptr<MockWindow> window(std::string_view label) const;
  RuntimeHost* host() const { return host_; }
  std::shared_ptr<MockTray> tray(std::string_view id) const;
  MockNotifications& notifications() { return *notifications_; }

 private:
  MockRuntimeOptions options_;
  RuntimeHost* host_ = nullptr;
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  // Kept for the runtime's lifetime, as tests look windows up after the program let go of them.
  struct Built {
    std::shared_ptr<Window> window;
    std::shared_ptr<MockWindow> backend;
  };
  std::vector<Built> windows_;
  std::vector<std::shared_ptr<MockTray>> trays_;
  std::shared_ptr<MockNotifications> notifications_ = std::make_shared<MockNotifications>();
  std::optional<int> exit_code_;
  std::thread::id ui_thread_ = std::this_thread::get_id();
};

}  // namespace fw::mock
