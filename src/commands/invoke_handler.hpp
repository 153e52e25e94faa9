#pragma once
// The shell's command dispatcher.

#include "framework/ipc/invoke.hpp"

namespace velmor {

// Claims a call whose name is one of the shell's commands with a body: a UI-thread command is
// answered before this returns, a task command by the task it starts. Returns false, having run
// nothing, for any other name; the framework then answers "Command {} not found".
bool invoke_handler(fw::ipc::Invoke& invoke);

}  // namespace velmor
