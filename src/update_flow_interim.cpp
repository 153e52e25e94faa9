// Stand-ins for the update flow until its own implementation is merged: they do nothing, so
// the tray builds and runs without an updater. Remove this file when the update flow lands.

#include "src/update_flow.hpp"
#include "src/update_install.hpp"

namespace velmor {

void tray_update_check(fw::App&) {}

void install_or_defer_update(fw::App&, PendingUpdate) {}

fw::Result<> install_update(fw::App&, PendingUpdate) {
  return fw::fail(fw::ErrorCode::Unavailable, "no updater in this build");
}

}  // namespace velmor
