#include "src/update_flow.hpp"

#include <cstdlib>
#include <utility>

#include "config/constants.hpp"
#include "framework/app/app.hpp"
#include "framework/components/process.hpp"
#include "framework/components/updater.hpp"
#include "framework/core/log.hpp"
#include "src/shell_state.hpp"
#include "src/show_notification.hpp"
#include "src/update_checks.hpp"

namespace velmor {
namespace {

// The pending update's version; a lock left by a failed holder counts as nothing pending.
std::optional<std::string> pending_version(fw::App& app) {
  auto* shell = app.state<Shell>();
  if (!shell) return std::nullopt;
  auto pending = shell->pending_update.lock();
  if (pending.poisoned() || !*pending) return std::nullopt;
  return (*pending)->release.version;
}

void schedule_periodic_check(fw::App& app, std::chrono::steady_clock::duration interval) {
  app.async().spawn_after(interval, [&app, interval] {
    (void)check_for_update(app, /*install_now=*/false, /*notify_user=*/false);
    // The next wait starts only now, so a slow check delays the next one.
    schedule_periodic_check(app, interval);
  });
}

}  // namespace

bool install_update(fw::App& app, const PendingUpdate& update) {
  auto updater = fw::obtain_updater(app);
  if (!updater) return false;
  auto installed = (*updater)->install(update.release, update.installer_bytes);
  if (!installed)
    fw::log::warn("installing update " + update.release.version + ": " + installed.error().message);
  return installed.has_value();
}

std::string update_waits_for_call_text(const std::string& version) {
  return "A versão " + version + " está pronta e instala quando você sair da chamada.";
}

std::optional<std::string> check_for_update(fw::App& app, bool install_now, bool notify_user) {
  // A Snap installation is updated by the store.
  if (std::getenv("SNAP") != nullptr) {
    if (notify_user) show_notification(app, std::string(SNAP_UPDATES_TEXT));
    return std::nullopt;
  }
  auto updater = fw::obtain_updater(app);
  if (!updater) return std::nullopt;
  auto found = (*updater)->check();
  if (!found) {
    fw::log::info("update check failed: " + found.error().message);
    return std::nullopt;
  }
  if (!*found) {
    if (notify_user) show_notification(app, std::string(UP_TO_DATE_TEXT));
    return std::nullopt;
  }
  UpdateRelease release = std::move(**found);
  std::string version = release.version;

  // A periodic check that finds the pending version again leaves it as it is.
  if (!install_now && pending_version(app) == version) return version;

  auto package = (*updater)->download(release);
  if (!package) {
    fw::log::warn("downloading update " + version + ": " + package.error().message);
    return version;
  }
  if (install_now) {
    install_or_defer_update(app, PendingUpdate{std::move(release), std::move(*package)});
  } else {
    store_and_announce_update(app, std::move(release), std::move(*package));
  }
  return version;
}

void update_check_loop(fw::App& app, std::chrono::steady_clock::duration first_delay,
                       std::chrono::steady_clock::duration interval) {
  app.async().spawn_after(first_delay, [&app, interval] {
    (void)check_for_update(app, /*install_now=*/true, /*notify_user=*/false);
    schedule_periodic_check(app, interval);
  });
}

void tray_update_check(fw::App& app) {
  app.async().spawn([&app] { (void)check_for_update(app, true, true); });
}

void store_and_announce_update(fw::App& app, UpdateRelease release,
                               std::vector<uint8_t> installer_bytes) {
  std::string version = release.version;
  if (auto* shell = app.state<Shell>()) {
    auto pending = shell->pending_update.lock();
    // A lock left by a failed holder stores nothing; the announcement still goes out.
    if (!pending.poisoned()) {
      *pending = PendingUpdate{std::move(release), std::move(installer_bytes)};
    }
  }
  (void)app.emit_to(MAIN_WINDOW_LABEL, UPDATE_READY_EVENT, nlohmann::json(version));
}

void install_or_defer_update(fw::App& app, PendingUpdate update) {
  auto* shell = app.state<Shell>();
  if (shell && shell->in_call.load()) {
    std::string version = update.release.version;
    store_and_announce_update(app, std::move(update.release), std::move(update.installer_bytes));
    show_notification(app, update_waits_for_call_text(version));
    return;
  }
  // A failed install drops the update; the next periodic check finds it again.
  if (install_update(app, update)) fw::restart_app(app);
}

nlohmann::json desktop_check_update(fw::App& app) {
  auto version = check_for_update(app, /*install_now=*/true, /*notify_user=*/false);
  return version ? nlohmann::json(*version) : nlohmann::json(nullptr);
}

nlohmann::json desktop_pending_update(fw::App& app) {
  auto version = pending_version(app);
  return version ? nlohmann::json(*version) : nlohmann::json(nullptr);
}

void desktop_install_update(fw::App& app) {
  std::optional<PendingUpdate> taken;
  if (auto* shell = app.state<Shell>()) {
    auto pending = shell->pending_update.lock();
    if (pending.poisoned()) return;
    taken = std::exchange(*pending, std::nullopt);
  }
  // The taken update is not put back when the install fails.
  if (taken && install_update(app, *taken)) fw::restart_app(app);
}

}  // namespace velmor
