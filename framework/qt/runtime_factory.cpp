// The program's runtime when it is built on Qt WebEngine.
#include "framework/core/runtime_factory.hpp"

#include "framework/qt/qt_runtime.hpp"

namespace fw {

std::unique_ptr<Runtime> make_runtime(RuntimeOptions options) {
  return qt::make_qt_runtime({.asset_scheme = std::move(options.asset_scheme),
                              .asset_host = std::move(options.asset_host)});
}

}  // namespace fw
