#include <string>
#include <vector>

#include "config/app_context.hpp"
#include "config/constants.hpp"
#include "framework/core/runtime_factory.hpp"
#include "src/main/entry.hpp"
#include "src/setup.hpp"

int main(int argc, char** argv) {
  // The arguments go to the setup hook, which looks for the start-minimised switch, and to the
  // single-instance and deep-link components.
  std::vector<std::string> arguments(argv, argv + argc);
  return velmor::run_entry({
      .make_runtime =
          [] {
            return fw::make_runtime({
                .asset_scheme = std::string(velmor::LOCAL_ASSET_SCHEME),
                .asset_host = std::string(velmor::LOCAL_ASSET_HOST),
            });
          },
      .make_assets = velmor::embedded_assets,
      .build_context = velmor::build_app_context,
      .setup =
          [&arguments](fw::App& app) { return velmor::setup_app_with_arguments(app, arguments); },
      .arguments = arguments,
  });
}
