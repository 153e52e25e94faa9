#include "src/show_notification.hpp"

#include "framework/app/app.hpp"
#include "framework/components/notification.hpp"

namespace velmor {

void show_notification(fw::App& app, const std::string& body) {
  auto* notifications = dynamic_cast<fw::NotificationComponent*>(app.component("notification"));
  // Shown off the UI thread; whether the desktop showed it changes nothing for the caller.
  if (notifications) notifications->show(app, "Velmor", body);
}

}  // namespace velmor
