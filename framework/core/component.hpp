#pragma once
// A hosted component: a self-contained piece of the framework (window state, deep links, ...)
// that the application registers at build time and that sees the application's life cycle.

#include <optional>
#include <string>
#include <string_view>

#include "framework/core/result.hpp"
#include "framework/core/window.hpp"
#include "framework/ipc/invoke.hpp"

namespace fw {

class App;

class Component {
 public:
  virtual ~Component() = default;
  virtual std::string_view name() const = 0;
  // Script that attaches the component's page operations to the page API object.
  virtual std::optional<std::string> page_script() const { return std::nullopt; }
  // In registration order, after the runtime is up and before the setup hook.
  virtual Result<> initialize(App& /*app*/) { return {}; }
  // While a window is being built, before its builder returns it.
  virtual void on_window_created(App& /*app*/, Window& /*window*/) {}
  virtual void on_window_event(App& /*app*/, Window& /*window*/, const WindowEvent& /*event*/) {}
  // Before the event loop ends on an exit request.
  virtual void on_exit(App& /*app*/) {}
  // A page's "plugin:<name>|<command>" call that passed the access check, with the command name
  // alone. Returns false for a command the component does not know (the framework then answers
  // "Command <command> not found"); otherwise the invoke's resolver has been or will be answered.
  virtual bool handle_command(std::string_view /*command*/, ipc::Invoke& /*invoke*/) {
    return false;
  }
};

}  // namespace fw
