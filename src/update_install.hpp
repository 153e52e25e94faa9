#pragma once
// The updater's install step for a downloaded update: starts the installer, which ends this
// process; an error when it could not.

#include "framework/core/result.hpp"
#include "src/pending_update.hpp"

namespace fw {
class App;
}

namespace velmor {

fw::Result<> install_update(fw::App& app, const PendingUpdate& update);

}  // namespace velmor
