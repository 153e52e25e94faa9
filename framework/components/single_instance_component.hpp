#pragma once
// The single-instance hand-over inside an application: claims before the runtime starts (or
// takes over the hold a launcher passed on), listens once the application exists, and on the UI
// thread hands each later start to the other components and then to the program's callback.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app/component.hpp"
#include "framework/components/single_instance.hpp"

namespace fw {

using SecondInstanceCallback = std::function<void(
    App& app, const std::vector<std::string>& arguments, const std::string& working_directory)>;

class SingleInstanceComponent final : public Component {
 public:
  // `arguments` are this process's own, program path first.
  SingleInstanceComponent(std::vector<std::string> arguments, SecondInstanceCallback callback,
                          std::chrono::milliseconds timeout = single_instance::HANDOVER_TIMEOUT);
  ~SingleInstanceComponent() override;

  std::string_view name() const override { return "single-instance"; }
  Result<std::optional<int>> before_runtime(const AppContext& context) override;
  Result<> initialize(App& app) override;
  void on_exit(App& app) override;

 private:
  std::vector<std::string> arguments_;
  SecondInstanceCallback callback_;
  std::chrono::milliseconds timeout_;
  std::unique_ptr<single_instance::Server> server_;
};

}  // namespace fw
