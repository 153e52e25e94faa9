/*
 * Shared fixtures for the shell tests. TemporaryHome redirects HOME and the XDG variables for the
 * length of one test. TestApp builds the app context from the embedded assets and a MockRuntime.
 * It adds a window-state component, an opener that records into OpenedRecord instead of opening
 * anything, and a notification component, then initializes the runtime and each component and
 * places a Shell in the registry. Setup itself is left to each test. Tests create the
 * TemporaryHome before the TestApp so that the app sees the redirected paths.
 */
#pragma once
// A Velmor application on the mock runtime, in a private home directory.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>

#include "config/app_context.hpp"
#include "framework/app/app.hpp"
#include "framework/components/notification.hpp"
#include "framework/components/opener.hpp"
#include "framework/components/window_state.hpp"
#include "framework/mock/mock_runtime.hpp"
#include "src/commands/shell_commands.hpp"
#include "src/shell_state.hpp"

namespace velmor::testing {

// Points HOME and the XDG directories at a fresh temporary folder for one test.
class TemporaryHome {
 public:
  TemporaryHome() {
    std::random_device random;
    // Two random draws in the name keep parallel tests in separate folders.
    root_ = std::filesystem::temp_directory_path() /
            ("velmor-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(root_);
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    // A runtime directory of its own, so that starts of parallel tests never meet.
    std::filesystem::create_directories(root_ / "run");
    setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    unsetenv("VELMOR_URL");
  }
  // Errors are swallowed so that a failed removal cannot throw from the destructor.
  ~TemporaryHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::filesystem::path& root() const { return root_; }
  // The folder where window state is written, under XDG_CONFIG_HOME.
  std::filesystem::path config_dir() const { return root_ / "config" / "app.velmor.desktop"; }

 private:
  std::filesystem::path root_;
};

// What the opener was asked to open, in place of the system's handlers.
struct OpenedRecord {
  // Both opener callbacks and opened_uris take this lock. opened_uris returns a copy, so callers
  // read the list after the lock is released.
  std::mutex mutex;
  std::vector<std::string> uris;
  // One entry for each call of the second callback, holding the ids it was given.
  std::vector<std::vector<std::string>> entries;
  // When set, every opening fails with this description.
  std::optional<std::string> failure;

  std::vector<std::string> opened_uris() {
    std::lock_guard lock(mutex);
    return uris;
  }
};

struct TestApp {
  // Not owning: the runtime is owned by app, into which it is moved, and stays valid as long as
  // app does.
  fw::mock::MockRuntime* runtime = nullptr;
  // Shared so that the opener's lambdas, which capture it by copy, keep it alive.
  std::shared_ptr<OpenedRecord> opened = std::make_shared<OpenedRecord>();
  std::unique_ptr<fw::App> app;

  explicit TestApp(fw::mock::MockRuntimeOptions options = {}) {
    auto context = build_app_context(embedded_assets());
    auto mock = std::make_unique<fw::mock::MockRuntime>(std::move(options));
    runtime = mock.get();
    std::vector<std::unique_ptr<fw::Component>> components;
    components.push_back(std::make_unique<fw::WindowStateComponent>(
        fw::STATE_SIZE | fw::STATE_POSITION | fw::STATE_MAXIMIZED | fw::STATE_VISIBLE |
        fw::STATE_FULLSCREEN));
    components.push_back(std::make_unique<fw::OpenerComponent>(
        [record = opened](const std::string& uri) -> fw::Result<> {
          std::lock_guard lock(record->mutex);
          if (record->failure) return fw::fail(*record->failure);
          record->uris.push_back(uri);
          return {};
        },
        [record = opened](std::span<const std::string_view> ids) -> fw::Result<> {
          std::lock_guard lock(record->mutex);
          if (record->failure) return fw::fail(*record->failure);
          record->entries.emplace_back(ids.begin(), ids.end());
          return {};
        }));
    components.push_back(std::make_unique<fw::NotificationComponent>());
    app = std::make_unique<fw::App>(fw::App::Parts{
        std::move(*context), std::move(mock), std::move(components), {}, shell_commands()});
    (void)runtime->init(app->context(), *app);
    for (const auto& component : app->components()) (void)component->initialize(*app);
    app->registry().emplace<Shell>();
  }

  std::shared_ptr<fw::mock::MockWindow> main() const { return runtime->window("main"); }
};

}  // namespace velmor::testing
