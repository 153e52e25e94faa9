#pragma once
// A notification service kept in memory: records what was shown and closed, and lets a test
// close a notification as the desktop would.

#include <functional>
#include <mutex>
#include <vector>

#include "framework/core/notifications.hpp"

namespace fw::mock {

class MockNotifications final : public NotificationService {
 public:
  bool available() override;
  Result<uint32_t> show(const NotificationRequest& request) override;
  Result<> close(uint32_t id) override;
  void on_closed(std::function<void(uint32_t)> handler) override;

  // False: no service on the bus; showing fails.
  void set_available(bool available);
  std::vector<NotificationRequest> shown() const;
  std::vector<uint32_t> closed() const;
  // The desktop closing one (expired or dismissed).
  void close_by_desktop(uint32_t id);

 private:
  mutable std::mutex mutex_;
  bool available_ = true;
  std::vector<NotificationRequest> shown_;
  std::vector<uint32_t> closed_;
  std::vector<std::function<void(uint32_t)>> handlers_;
};

}  // namespace fw::mock
