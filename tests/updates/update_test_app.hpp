/*
 * Builds an application on the mock runtime whose updater component hands out the FakeUpdater, or
 * other_updater when set, or a failure when updater_available is false. Its process component runs
 * an empty launcher, so a restart is only recorded. The constructor initializes the runtime and
 * components, puts Shell and NotificationLog in the registry, builds the first configured window
 * and listens on "main" for UPDATE_READY_EVENT, so tests can read back what the update routine
 * did. The accessors read that state: notifications are copied under the log's mutex, announced()
 * scans scripts evaluated in the main window, and pending() and hold() go through Shell's
 * pending-update lock.
 */
#pragma once
// The Velmor application on the mock runtime with a fake updater, a process component that
// records restarts instead of starting anything, and the notifications it showed.

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/app_context.hpp"
#include "framework/app/app.hpp"
#include "framework/components/process.hpp"
#include "framework/components/updater.hpp"
#include "framework/ipc/page_listeners.hpp"
#include "framework/mock/mock_runtime.hpp"
#include "src/commands/shell_commands.hpp"
#include "src/shell_state.hpp"
#include "src/update_checks.hpp"

namespace velmor::testing {

// The notifications shown, kept as managed state of the application under test.
struct NotificationLog {
  // notifications() takes this lock and copies bodies, so callers get a snapshot rather than the
  // live vector.
  std::mutex mutex;
  std::vector<std::string> bodies;
};

// Offers `offered` (or nothing, or an error) and records what it was asked to do.
class FakeUpdater final : public fw::Updater {
 public:
  // Counts every call, failing ones included. check_fails wins over offered, and an unset offered
  // gives an empty optional, meaning no update, rather than an error.
  fw::Result<std::optional<fw::UpdateRecord>> check() override {
    std::lock_guard lock(mutex_);
    ++checks;
    if (check_fails) return fw::fail(fw::ErrorCode::Io, "no network");
    if (!offered) return std::optional<fw::UpdateRecord>();
    return std::optional<fw::UpdateRecord>(fw::UpdateRecord{.version = *offered});
  }
  // Records the version before deciding to fail, so downloads also lists failed attempts. The
  // package bytes are the version's characters, e.g. "0.2.8" gives five bytes, which install turns
  // back into text.
  fw::Result<std::vector<uint8_t>> download(const fw::UpdateRecord& release) override {
    std::lock_guard lock(mutex_);
    downloads.push_back(release.version);
    if (download_fails) return fw::fail("signature mismatch");
    return std::vector<uint8_t>(release.version.begin(), release.version.end());
  }
  // A download followed by an install of 0.2.8 records "0.2.8:0.2.8". The entry is recorded even
  // when install_fails is set.
  fw::Result<> install(const fw::UpdateRecord& release, std::span<const uint8_t> package) override {
    std::lock_guard lock(mutex_);
    installs.push_back(release.version + ":" + std::string(package.begin(), package.end()));
    if (install_fails) return fw::fail("installer failed");
    return {};
  }

  // Each of the three overrides holds this while it reads the flags and writes the records below.
  std::mutex mutex_;
  std::optional<std::string> offered;
  bool check_fails = false, download_fails = false, install_fails = false;
  int checks = 0;
  std::vector<std::string> downloads;
  std::vector<std::string> installs;
};

struct UpdateTestApp {
  fw::mock::MockRuntime* runtime = nullptr;
  // Shared, so the factory can hand out a pointer to the same object the test inspects.
  std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();
  // When set, handed out instead of the fake.
  std::shared_ptr<fw::Updater> other_updater;
  std::unique_ptr<fw::App> app;
  fw::ProcessComponent* process = nullptr;
  bool updater_available = true;

  UpdateTestApp() {
    auto context = build_app_context(embedded_assets());
    auto mock = std::make_unique<fw::mock::MockRuntime>();
    runtime = mock.get();
    std::vector<std::unique_ptr<fw::Component>> components;
    components.push_back(std::make_unique<fw::UpdaterComponent>(
        [this](fw::App&) -> fw::Result<std::shared_ptr<fw::Updater>> {
          // The order of checks decides precedence: unavailability beats other_updater, which
          // beats the fake.
          if (!updater_available) return fw::fail("no updater");
          if (other_updater) return other_updater;
          return std::shared_ptr<fw::Updater>(updater);
        }));
    auto recorded = std::make_unique<fw::ProcessComponent>(
        [](const std::filesystem::path&, const std::vector<std::string>&) {});
    process = recorded.get();
    components.push_back(std::move(recorded));
    app = std::make_unique<fw::App>(fw::App::Parts{
        std::move(*context), std::move(mock), std::move(components), {}, shell_commands()});
    (void)runtime->init(app->context(), *app);
    for (const auto& component : app->components()) (void)component->initialize(*app);
    app->registry().emplace<Shell>();
    app->registry().emplace<NotificationLog>();
    fw::WindowBuildRequest request;
    // announced() and the listener below address this window as "main".
    request.settings = app->config().windows.front();
    (void)app->build_window(std::move(request));
    app->page_listeners().listen("main", UPDATE_READY_EVENT);
  }
  // Async work is shut down first. Members are then destroyed in reverse order, so app goes before
  // other_updater and updater.
  ~UpdateTestApp() { app->async().shutdown(); }

  Shell& shell() { return *app->state<Shell>(); }
  std::vector<std::string> notifications() {
    auto* log = app->state<NotificationLog>();
    std::lock_guard lock(log->mutex);
    return log->bodies;
  }
  // The versions announced to the page, in order.
  std::vector<std::string> announced() {
    std::vector<std::string> versions;
    for (const auto& script : runtime->window("main")->snapshot().evaluated_scripts) {
      if (script.find(UPDATE_READY_EVENT) == std::string::npos) continue;
      // Only these three quoted versions are looked for. A script naming two of them adds both, in
      // this list's order rather than the script's.
      for (const char* version : {"0.2.8", "0.2.9", "0.3.0"}) {
        if (script.find(std::string("\"") + version + "\"") != std::string::npos) {
          versions.push_back(version);
        }
      }
    }
    return versions;
  }
  std::optional<std::string> pending() {
    auto pending = shell().pending_update.lock();
    // The lock guards an optional, and an empty one means nothing is pending.
    if (!*pending) return std::nullopt;
    return (*pending)->release.version + ":" +
           std::string((*pending)->installer_bytes.begin(), (*pending)->installer_bytes.end());
  }
  // Replaces any pending update with one whose installer bytes are the version text, the same
  // shape FakeUpdater::download produces.
  void hold(const std::string& version) {
    *shell().pending_update.lock() =
        PendingUpdate{{.version = version}, std::vector<uint8_t>(version.begin(), version.end())};
  }
  // Leaves the pending-update lock as a holder that failed while holding it would.
  void poison_pending() {
    // The guard is destroyed during unwinding while the exception is in flight. Catching the
    // exception here keeps the failure inside this call.
    try {
      auto held = shell().pending_update.lock();
      throw std::runtime_error("failed while holding");
    } catch (const std::runtime_error&) {
    }
  }
  // True once the update routine asked the process component to restart; the empty launcher means
  // nothing actually ran.
  bool restarted() const { return process->restart_requested(); }
};

}  // namespace velmor::testing
