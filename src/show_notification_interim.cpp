// Interim: stands in for the notification work's show_notification until that lands, so the
// update flow builds. It only logs the text; the integrator removes this file.
#include "framework/core/log.hpp"
#include "src/show_notification.hpp"

namespace velmor {

void show_notification(fw::App&, const std::string& body) {
  fw::log::info("notification: " + body);
}

}  // namespace velmor
