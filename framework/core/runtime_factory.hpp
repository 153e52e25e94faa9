#pragma once
// The runtime the program was built with. Each real runtime's folder has its own definition and
// the build compiles the selected one into the program, so the program never names an engine.

#include <memory>
#include <string>

#include "framework/core/runtime.hpp"

namespace fw {

struct RuntimeOptions {
  // The application's embedded pages are served as <asset_scheme>://<asset_host>/<path>.
  std::string asset_scheme;
  std::string asset_host;
};

std::unique_ptr<Runtime> make_runtime(RuntimeOptions options);

}  // namespace fw
