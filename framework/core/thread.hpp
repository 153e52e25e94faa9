#pragma once
// Threads the standard library cannot make: one with a stack size of the caller's choosing.

#include <cstddef>
#include <functional>

#include "framework/core/result.hpp"

namespace fw {

// Runs `task` on a new thread with `stack_bytes` of stack and waits for it. An error when the
// thread can't be created (the size is refused, or the system is out of threads).
Result<> run_on_thread_with_stack(size_t stack_bytes, std::function<void()> task);

}  // namespace fw
