// The notification entry point of the program under test: records each body in the
// application's NotificationLog instead of showing it.

#include "src/show_notification.hpp"
#include "tests/updates/update_test_app.hpp"

namespace velmor {

void show_notification(fw::App& app, const std::string& body) {
  if (auto* log = app.state<testing::NotificationLog>()) {
    std::lock_guard lock(log->mutex);
    log->bodies.push_back(body);
  }
}

}  // namespace velmor
