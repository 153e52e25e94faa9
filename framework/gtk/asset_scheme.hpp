#pragma once
// The application's embedded pages under its own URL scheme, answered by the runtime host.

#include <webkit2/webkit2.h>

#include <memory>

#include "framework/gtk/runtime_state.hpp"

namespace fw::gtk {

// Registers state->options.asset_scheme on `context` as a secure, CORS-enabled scheme whose
// requests go to the host's serve_asset.
void register_asset_scheme(WebKitWebContext* context, std::shared_ptr<RuntimeState> state);

}  // namespace fw::gtk
