#include "framework/components/single_instance_component.hpp"

#include <system_error>

#include "framework/app/app.hpp"
#include "framework/core/log.hpp"

namespace fw {

SingleInstanceComponent::SingleInstanceComponent(std::vector<std::string> arguments,
                                                 SecondInstanceCallback callback,
                                                 std::chrono::milliseconds timeout)
    : arguments_(std::move(arguments)), callback_(std::move(callback)), timeout_(timeout) {}

SingleInstanceComponent::~SingleInstanceComponent() = default;

Result<std::optional<int>> SingleInstanceComponent::before_runtime(const AppContext& context) {
  const auto dir = single_instance::directory_for(context.config.identifier);
  // A launcher that already claimed for this start passed its hold on.
  if (auto inherited = single_instance::adopt_inherited(dir)) {
    server_ = std::move(inherited);
    return std::nullopt;
  }
  if (auto ok = single_instance::ensure_private_directory(dir); !ok) {
    // Never use a place someone else controls; this start then runs as an instance of its own.
    log::warn("single instance: " + ok.error().message + "; this start runs on its own");
    return std::nullopt;
  }
  std::error_code unknown;
  auto cwd = std::filesystem::current_path(unknown);
  auto claimed = single_instance::claim(dir, {arguments_, unknown ? "" : cwd.string()}, timeout_);
  if (!claimed) return std::unexpected(claimed.error());
  if (std::holds_alternative<single_instance::HandedOver>(*claimed)) return 0;
  server_ = std::move(std::get<std::unique_ptr<single_instance::Server>>(*claimed));
  return std::nullopt;
}

Result<> SingleInstanceComponent::initialize(App& app) {
  if (!server_) return {};
  return server_->start([this, &app](SecondStart start, single_instance::Server::Acknowledge ack) {
    app.run_on_ui_thread([this, &app, start = std::move(start), ack = std::move(ack)] {
      // The other components see the start first (the deep-link component routes its link),
      // then the program's callback; only then is the start told it may end.
      for (const auto& component : app.components()) {
        if (component.get() != this) {
          component->on_second_start(app, start.arguments, start.working_directory);
        }
      }
      if (callback_) callback_(app, start.arguments, start.working_directory);
      ack();
    });
  });
}

void SingleInstanceComponent::on_exit(App&) {
  if (server_) server_->stop();
}

}  // namespace fw
