#pragma once
// The process component: ends the program, or starts it again from the path it was installed at
// with the arguments it was given (after a package upgrade that path holds the new version).

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/app/component.hpp"

namespace fw {

// Replaces this process with `program` run with `arguments` (the first being its name).
using Relaunch = std::function<void(const std::filesystem::path& program,
                                    const std::vector<std::string>& arguments)>;

class ProcessComponent final : public Component {
 public:
  // Relaunches by exec: the same process id, and none of this run's open files carried over.
  ProcessComponent();
  // Another way to start again (tests).
  explicit ProcessComponent(Relaunch relaunch);
  std::string_view name() const override { return "process"; }
  // "exit" {code} and "restart".
  std::vector<ipc::Command> commands() override;
  std::optional<std::string> page_script() const override;
  const acl::ManifestData* manifest() const override;
  // Notes the program's path and arguments as they are at start.
  Result<> initialize(App& app) override;

  // Ends the event loop with exit code 0; the program starts again once the application is
  // torn down, runtime included: only then has the engine saved its profile (sign-ins, storage)
  // and has every lock been released.
  void restart(App& app);
  bool restart_requested() const { return restart_requested_.load(); }

  // The running program's path and arguments, as the kernel reports them.
  static std::filesystem::path current_program();
  static std::vector<std::string> current_arguments();

 private:
  Relaunch relaunch_;
  std::filesystem::path program_;
  std::vector<std::string> arguments_;
  std::atomic<bool> restart_requested_{false};
};

// Restarts through the registered process component; without one the program only exits.
void restart_app(App& app);

}  // namespace fw
