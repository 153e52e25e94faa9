#pragma once
// Every command call from a page passes here: the invocation key, the access check, then the
// framework's built-in parts, a component, or the application's dispatcher.

#include "framework/ipc/incoming_call.hpp"

namespace fw {
class App;
}

namespace fw::ipc {

void route_invoke(App& app, IncomingCall call);

}  // namespace fw::ipc
