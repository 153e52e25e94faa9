#pragma once
// The freedesktop notification service (org.freedesktop.Notifications) on the session bus.

#include <memory>

#include "framework/core/notifications.hpp"

namespace fw::glib {

// Create it on the UI thread: the service's close signals are delivered there.
std::shared_ptr<NotificationService> make_desktop_notification_service();

}  // namespace fw::glib
