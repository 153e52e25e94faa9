#pragma once
// The tray icon as a StatusNotifierItem of our own on the session bus, registered with the
// desktop's org.kde.StatusNotifierWatcher; its menu is exported with libdbusmenu-glib. Shared by
// both real runtimes: nothing here depends on the web engine.

#include <memory>

#include "framework/core/tray.hpp"

namespace fw::glib {

// On the UI thread. Fails when no StatusNotifierWatcher owns its name on the session bus, since
// then no tray host would ever show the icon.
Result<std::shared_ptr<TrayBackend>> build_status_notifier_item(TrayRequest request);

}  // namespace fw::glib
