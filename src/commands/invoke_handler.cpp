#include "src/commands/invoke_handler.hpp"

#include "framework/core/app.hpp"
#include "src/commands/command_table.hpp"

namespace velmor {

namespace {

void run_command(const CommandEntry& command, fw::App& app, const fw::ipc::InvokeBody& body,
                 const fw::ipc::InvokeResolver& resolver) {
  auto arguments = read_arguments(command.arguments, body, command.name);
  if (!arguments) {
    resolver.reject(arguments.error());
    return;
  }
  auto reply = command.body(app, *arguments);
  if (reply) {
    resolver.resolve(std::move(*reply));
  } else {
    resolver.reject(std::move(reply.error()));
  }
}

}  // namespace

bool invoke_handler(fw::ipc::Invoke& invoke) {
  const CommandEntry* command = find_command(invoke.command);
  if (!command || !command->body) return false;
  fw::App& app = *invoke.app;
  if (command->runs == Runs::UiThread) {
    run_command(*command, app, invoke.body, invoke.resolver);
    return true;
  }
  // The call is ours once claimed, so the task takes the arguments instead of copying them (a
  // cache value may be megabytes).
  app.async().spawn([command, &app, body = std::move(invoke.body), resolver = invoke.resolver] {
    run_command(*command, app, body, resolver);
  });
  return true;
}

}  // namespace velmor
