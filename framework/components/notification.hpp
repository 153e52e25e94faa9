#pragma once
// System notifications through the desktop's notification service, and the page commands of
// notifications with what a Linux desktop really offers: a notification is shown or it is not;
// there are no channels, no scheduled (pending) notifications and no action listeners.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "framework/app/component.hpp"
#include "framework/core/notifications.hpp"

namespace fw {

class NotificationComponent final : public Component {
 public:
  // Without a service of its own the component takes the runtime's when it is initialised.
  explicit NotificationComponent(std::shared_ptr<NotificationService> service = nullptr);

  std::string_view name() const override { return "notification"; }
  std::vector<ipc::Command> commands() override;
  std::optional<std::string> page_script() const override;
  const acl::ManifestData* manifest() const override;
  Result<> initialize(App& app) override;

  // Shows a notification with the application's name and icon on the asynchronous runtime;
  // `done` (optional) gets the service's id or why nothing was shown.
  void show(App& app, std::string title, std::string body,
            std::function<void(Result<uint32_t>)> done = {});
  // The same, on the calling thread (never the UI thread: it waits for the service).
  Result<uint32_t> show_now(App& app, std::string title, std::string body);

 private:
  struct Shown {
    std::string title;
    std::string body;
    uint32_t service_id = 0;
  };
  // The service, or why there is none.
  Result<NotificationService*> service() const;
  nlohmann::json active() const;
  // Closes the shown notifications with these ids; an error names the first that failed.
  ipc::CommandReply close(const std::vector<int64_t>& ids);

  std::shared_ptr<NotificationService> service_;
  mutable std::mutex mutex_;
  // This run's shown notifications the service has not closed, by the id the page knows.
  std::map<int64_t, Shown> shown_;
};

}  // namespace fw
