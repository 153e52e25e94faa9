#pragma once
// The program's start as main() makes it: this build's runtime with the local asset scheme, the
// embedded assets, and the setup hook and start-up components given the process's arguments.
// Only the application context's builder may differ (the update tests' program uses its own).
// Header-only: the runtime factory is linked into each program, not into the shell library.

#include <string>
#include <utility>
#include <vector>

#include "config/app_context.hpp"
#include "config/constants.hpp"
#include "framework/core/runtime_factory.hpp"
#include "src/main/entry.hpp"
#include "src/setup.hpp"

namespace velmor {

inline int run_program(int argc, char** argv,
                       decltype(EntryOptions::build_context) build_context = build_app_context) {
  // The arguments go to the setup hook, which looks for the start-minimised switch, and to the
  // single-instance and deep-link components.
  std::vector<std::string> arguments(argv, argv + argc);
  return run_entry({
      .make_runtime =
          [] {
            return fw::make_runtime({
                .asset_scheme = std::string(LOCAL_ASSET_SCHEME),
                .asset_host = std::string(LOCAL_ASSET_HOST),
            });
          },
      .make_assets = embedded_assets,
      .build_context = std::move(build_context),
      .setup = [&arguments](fw::App& app) { return setup_app_with_arguments(app, arguments); },
      .arguments = arguments,
  });
}

}  // namespace velmor
