#pragma once
// The desktop's notification service as the framework uses it. Its calls block on the service
// (tens of milliseconds, bounded by a timeout): never make them on the UI thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "framework/core/geometry.hpp"
#include "framework/core/result.hpp"

namespace fw {

struct NotificationRequest {
  std::string app_name;
  std::string app_id;  // the desktop entry's name, without ".desktop"
  std::string title;
  std::string body;
  std::optional<RgbaImage> icon;
};

class NotificationService {
 public:
  virtual ~NotificationService() = default;
  // Whether a notification service is there to show anything.
  virtual bool available() = 0;
  // The service's id of the shown notification.
  virtual Result<uint32_t> show(const NotificationRequest& request) = 0;
  virtual Result<> close(uint32_t id) = 0;
  // Called, on any thread, with the id of each notification the service closed (expired,
  // dismissed or closed on request).
  virtual void on_closed(std::function<void(uint32_t id)> handler) = 0;
};

}  // namespace fw
