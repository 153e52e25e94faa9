#pragma once
// The real runtime on Qt: Qt Widgets windows, each with a Qt WebEngine view. Qt's loop on Linux
// runs the GLib main context, so the GDBus pieces work as they do under GTK.

#include <memory>
#include <string>

#include "framework/core/runtime.hpp"

namespace fw::qt {

struct QtRuntimeOptions {
  // The application's embedded pages are served as <asset_scheme>://<asset_host>/<path>.
  std::string asset_scheme;
  std::string asset_host;
};

// Registers the asset scheme with Qt WebEngine, so call it before any Qt application object
// exists (the runtime creates its own in init()).
std::unique_ptr<Runtime> make_qt_runtime(QtRuntimeOptions options);

}  // namespace fw::qt
