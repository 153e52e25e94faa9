#pragma once
// Every command call from a page passes here: the invocation key, the access check, then the
// command a built-in part, a registered component or the program declared.

#include "framework/ipc/command.hpp"
#include "framework/core/incoming_call.hpp"

namespace fw {
class App;
}

namespace fw::ipc {

void route_invoke(App& app, IncomingCall call);

// Runs a declared command for a call that passed the checks: a UI-thread command before this
// returns, a task command on the asynchronous runtime, which reads its arguments there.
void run_command(App& app, const Command& command, Invoke invoke);

}  // namespace fw::ipc
