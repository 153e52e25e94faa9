#pragma once
// The real runtime: GTK 3 windows, each with a WebKitGTK web view, on the GLib main loop.

#include <memory>
#include <string>

#include "framework/core/runtime.hpp"

namespace fw::gtk {

struct GtkRuntimeOptions {
  // The application's embedded pages are served as <asset_scheme>://<asset_host>/<path>.
  std::string asset_scheme;
  std::string asset_host;
};

std::unique_ptr<Runtime> make_gtk_runtime(GtkRuntimeOptions options);

}  // namespace fw::gtk
