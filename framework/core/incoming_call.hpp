#pragma once
// A command call as it arrives from a page, before the framework has looked at it.

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "framework/core/invoke.hpp"

namespace fw {
class Window;
}

namespace fw::ipc {

// The arguments exactly as the page sent them: JSON text, or raw bytes.
struct JsonText {
  std::string text;
};
using CallBody = std::variant<JsonText, RawBytes>;

struct IncomingCall {
  std::shared_ptr<Window> window;
  // The URL of the frame that made the call, as the runtime saw it (never as the page claims).
  std::string frame_url;
  bool is_main_frame = true;
  std::string command;
  CallBody body;
  std::string invocation_key;
  InvokeResolver resolver{InvokeResolver::Sink{}};
  // Called instead of answering when the call is dropped (wrong invocation key): the page's
  // call stays pending, and the transport may release what it holds for the answer.
  std::function<void()> on_dropped;
};

}  // namespace fw::ipc
