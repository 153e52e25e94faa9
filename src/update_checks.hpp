#pragma once
// The update routine and its starters beside the tray's and the call's entry points
// (update_flow.hpp): the background loop, the page's commands and the announcement.

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "src/update_flow.hpp"

namespace velmor {

inline constexpr std::chrono::seconds UPDATE_FIRST_CHECK_DELAY_SECS{8};
inline constexpr std::chrono::seconds UPDATE_CHECK_INTERVAL_SECS{21600};

inline constexpr std::string_view UPDATE_READY_EVENT = "velmor://update-ready";
inline constexpr std::string_view SNAP_UPDATES_TEXT =
    "O Velmor se atualiza sozinho pela Snap Store.";
inline constexpr std::string_view UP_TO_DATE_TEXT = "Você já está na versão mais recente.";

// "A versão {} está pronta e instala quando você sair da chamada." with the version.
std::string update_waits_for_call_text(const std::string& version);

// One check: the version found, or none. `install_now` installs (or, during a call, defers) what
// it finds; otherwise it is stored and announced. `notify_user` tells the user when there is
// nothing to do. Blocks until done; run it on the asynchronous runtime.
std::optional<std::string> check_for_update(fw::App& app, bool install_now, bool notify_user);

// The background checks: the first after `first_delay` (installing what it finds), then one
// every `interval` counted from the end of the previous check (storing what they find). Runs on
// the runtime's timers and never ends.
void update_check_loop(
    fw::App& app, std::chrono::steady_clock::duration first_delay = UPDATE_FIRST_CHECK_DELAY_SECS,
    std::chrono::steady_clock::duration interval = UPDATE_CHECK_INTERVAL_SECS);

// Keeps the update as the pending one (replacing an older one) and announces its version to the
// page.
void store_and_announce_update(fw::App& app, UpdateRelease release,
                               std::vector<uint8_t> installer_bytes);

// Hands the update to the updater's install; true when the installer succeeded. Failures are
// dropped in silence (the tray's quit uses this, then exits without a restart).
bool install_update(fw::App& app, const PendingUpdate& update);

// The bodies of desktop_check_update, desktop_pending_update and desktop_install_update.
nlohmann::json desktop_check_update(fw::App& app);
nlohmann::json desktop_pending_update(fw::App& app);
void desktop_install_update(fw::App& app);

}  // namespace velmor
