#pragma once
// When the program looks for updates and what it does with one; an update is never installed
// during a call.

#include "src/pending_update.hpp"

namespace fw {
class App;
}

namespace velmor {

// One check asked for from the tray: installs what it finds unless a call is in progress and
// tells the user when there is nothing to do. Runs on the asynchronous runtime; returns at once.
void tray_update_check(fw::App& app);

// Installs `update` now unless a call is in progress; otherwise keeps it as the pending update,
// announces it to the page and notifies the user.
void install_or_defer_update(fw::App& app, PendingUpdate update);

}  // namespace velmor
