#pragma once
// Assembles an application: handlers, components, managed state, the dispatcher and the setup
// hook, then runs it with its compiled context on a runtime.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/app.hpp"

namespace fw {

using SetupHook = std::function<Result<>(App&)>;

class Builder {
 public:
  Builder& on_webview_permission_request(PermissionRequestHandler handler);
  Builder& component(std::unique_ptr<Component> component);
  template <class T>
  Builder& manage(T value) {
    auto shared = std::make_shared<T>(std::move(value));
    state_.push_back([shared](App& app) mutable { app.manage<T>(std::move(*shared)); });
    steps_.push_back("state");
    return *this;
  }
  template <class T, class... Args>
  Builder& manage_emplace(Args... args) {
    state_.push_back([=](App& app) { app.registry().emplace<T>(args...); });
    steps_.push_back("state");
    return *this;
  }
  // The program's own commands: its dispatcher.
  Builder& invoke_handler(std::vector<ipc::Command> commands);
  Builder& setup(SetupHook hook);

  // What was installed, in order ("permission-handler", "component:<name>", "state",
  // "invoke-handler", "setup"): the assembly order is part of the application's contract.
  const std::vector<std::string>& steps() const { return steps_; }

  // Builds the application and runs its event loop. An error means the application could not
  // be built or the loop could not start; otherwise the exit code. A failing setup hook is
  // logged as an error and ends the run with a non-zero code.
  Result<int> run(AppContext context, std::unique_ptr<Runtime> runtime);

 private:
  PermissionRequestHandler permission_handler_;
  std::vector<std::unique_ptr<Component>> components_;
  std::vector<std::function<void(App&)>> state_;
  std::vector<ipc::Command> commands_;
  SetupHook setup_;
  std::vector<std::string> steps_;
};

inline constexpr int kSetupFailedExitCode = 1;

}  // namespace fw
