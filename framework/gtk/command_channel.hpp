#pragma once
// The UI-process end of the command channel: turns a call message from the web-process
// extension into an incoming call for the host, and sends the answer back as its reply.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "framework/core/window.hpp"
#include "framework/gtk/runtime_state.hpp"

namespace fw::gtk {

// Handles `message` when it is a command call from `window`'s pages; returns whether it was.
bool receive_command_call(WebKitUserMessage* message, std::shared_ptr<Window> window,
                          const std::shared_ptr<RuntimeState>& state);

// Where the web-process extension is: next to the program, else in the build tree for a program
// built there, else in the install tree; none when it is not there.
std::optional<std::filesystem::path> web_extension_directory();

}  // namespace fw::gtk
