// The program's runtime when it is built on WebKitGTK.
#include "framework/core/runtime_factory.hpp"

#include "framework/gtk/gtk_runtime.hpp"

namespace fw {

std::unique_ptr<Runtime> make_runtime(RuntimeOptions options) {
  return gtk::make_gtk_runtime({.asset_scheme = std::move(options.asset_scheme),
                                .asset_host = std::move(options.asset_host)});
}

}  // namespace fw
