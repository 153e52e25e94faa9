/*
 * Records notification requests and closed ids in memory, under one mutex. show, close and
 * availability work as a service would. Closes from the program and from the test both run the
 * registered handlers through close_by_desktop.
 */
#include "framework/mock/mock_notifications.hpp"

namespace fw::mock {

bool MockNotifications::available() {
  std::lock_guard lock(mutex_);
  return available_;
}

Result<uint32_t> MockNotifications::show(const NotificationRequest& request) {
  std::lock_guard lock(mutex_);
  if (!available_) return fail(ErrorCode::Unavailable, "no notification service");
  shown_.push_back(request);
  // Ids are 1-based positions in shown_: the first request gets 1 and the third gets 3.
  return static_cast<uint32_t>(shown_.size());  // the service's ids start at 1
}

Result<> MockNotifications::close(uint32_t id) {
  {
    std::lock_guard lock(mutex_);
    if (!available_) return fail(ErrorCode::Unavailable, "no notification service");
    // Only the program's own closes are recorded; desktop closes are not.
    closed_.push_back(id);
  }
  // Runs after the lock is released, because close_by_desktop takes the mutex itself.
  close_by_desktop(id);
  return {};
}

void MockNotifications::on_closed(std::function<void(uint32_t)> handler) {
  std::lock_guard lock(mutex_);
  handlers_.push_back(std::move(handler));
}

void MockNotifications::set_available(bool available) {
  std::lock_guard lock(mutex_);
  available_ = available;
}

std::vector<NotificationRequest> MockNotifications::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

std::vector<uint32_t> MockNotifications::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void MockNotifications::close_by_desktop(uint32_t id) {
  std::vector<std::function<void(uint32_t)>> handlers;
  {
    std::lock_guard lock(mutex_);
    // Handlers are copied and called without the lock, so a handler may call back into the mock
    // without deadlocking on the non-recursive mutex.
    handlers = handlers_;
  }
  for (const auto& handler : handlers) handler(id);
}

}  // namespace fw::mock
