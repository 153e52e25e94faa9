#pragma once
// Global shortcuts on X11: key grabs on the root window over a connection of the component's
// own, read on the GLib main context that both real runtimes run, so no engine is involved.

#include <memory>

#include "framework/components/global_shortcut.hpp"

namespace fw {

// An error (Unavailable) in a Wayland session, whose programs cannot grab keys, and when no X
// display answers.
Result<std::unique_ptr<KeyGrabber>> open_x11_key_grabber(KeyGrabber::Handler handler);

}  // namespace fw
