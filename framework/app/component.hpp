#pragma once
// A hosted component: a self-contained piece of the framework (window state, deep links, ...)
// that the application registers at build time and that sees the application's life cycle. It
// owns its surface: the commands pages reach as "plugin:<name>|<command>", the script that
// attaches them to the page API, and the permission manifest that declares them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/acl/manifest_data.hpp"
#include "framework/core/result.hpp"
#include "framework/core/window.hpp"
#include "framework/ipc/command.hpp"

namespace fw {

class App;
struct AppContext;

class Component {
 public:
  virtual ~Component() = default;
  virtual std::string_view name() const = 0;
  // Asked once, when the application is built. A page's call of a command not listed here is
  // answered "Command <command> not found".
  virtual std::vector<ipc::Command> commands() { return {}; }
  // Script that attaches the component's page operations to the page API object; injected into
  // every page only while the component is registered.
  virtual std::optional<std::string> page_script() const { return std::nullopt; }
  // The permissions of the component's commands, as the access table was built from them.
  virtual const acl::ManifestData* manifest() const { return nullptr; }
  // In registration order, before the runtime (toolkit and web engine) starts and before the
  // application exists. An exit code ends the process's run here with that code, so a start
  // that has nothing left to do never pays for the runtime.
  virtual Result<std::optional<int>> before_runtime(const AppContext& /*context*/) {
    return std::nullopt;
  }
  // In registration order, after the runtime is up and before the setup hook.
  virtual Result<> initialize(App& /*app*/) { return {}; }
  // While a window is being built, before its builder returns it.
  virtual void on_window_created(App& /*app*/, Window& /*window*/) {}
  virtual void on_window_event(App& /*app*/, Window& /*window*/, const WindowEvent& /*event*/) {}
  // On the UI thread, when a later start of the program handed its arguments (program path
  // first) and working directory to this running one.
  virtual void on_second_start(App& /*app*/, const std::vector<std::string>& /*arguments*/,
                               const std::string& /*working_directory*/) {}
  // Before the event loop ends on an exit request.
  virtual void on_exit(App& /*app*/) {}
};

}  // namespace fw
