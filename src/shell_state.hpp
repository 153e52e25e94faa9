#pragma once
// The shell's shared state, registered with the framework from start-up to exit. Each field is
// guarded on its own; nothing ever holds two of these locks at once.

#include <atomic>
#include <optional>

#include "framework/core/poison_lock.hpp"
#include "src/pending_update.hpp"
#include "src/prefs.hpp"
#include "src/tray_items.hpp"

namespace velmor {

struct Shell {
  fw::PoisonLock<std::optional<TrayItems>> tray_items;
  fw::PoisonLock<std::optional<PendingUpdate>> pending_update;
  // The last reported call state; read without a lock by the update tasks.
  std::atomic<bool> in_call{false};
  fw::PoisonLock<Prefs> preferences{Prefs{.closeToTray = true}};
};

// Whether the tray icon exists; fixed once the setup hook has built the tray.
struct BandejaAtiva {
  bool value = false;
};

}  // namespace velmor
