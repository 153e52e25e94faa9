#pragma once
// The program's start: assemble the application, build its compiled context on a thread of its
// own, run it.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/builder.hpp"

namespace velmor {

inline constexpr size_t CONTEXT_THREAD_STACK_BYTES = 8 * 1024 * 1024;
inline constexpr int CONTEXT_PANIC_EXIT_CODE = 101;
inline constexpr int START_FAILURE_EXIT_CODE = 101;

struct EntryOptions {
  std::function<std::unique_ptr<fw::Runtime>()> make_runtime;
  std::function<std::unique_ptr<fw::AssetProvider>()> make_assets;
  std::function<fw::Result<fw::AppContext>(std::unique_ptr<fw::AssetProvider>)> build_context;
  std::function<fw::Result<>(fw::App&)> setup;
  // The process's arguments, program path first: a second start hands them over, and a link
  // among them is opened.
  std::vector<std::string> arguments;
  size_t context_stack_bytes = CONTEXT_THREAD_STACK_BYTES;
};

// The start's assembly, in this order: the permission handler, the components, the shared state,
// the command dispatcher and the setup hook.
fw::Builder assemble_app(std::function<fw::Result<>(fw::App&)> setup,
                         std::vector<std::string> arguments = {});

// The whole start; returns the process exit code.
int run_entry(EntryOptions options);

}  // namespace velmor
