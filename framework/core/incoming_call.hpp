#pragma once
// A command call as it arrives from a page, before the framework has looked at it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

// Where a transport cannot carry a whole message at once (a request URL has a length limit), it
// sends the message in parts: the first part holds the command, every part a piece of the body
// in order. The router joins the parts of one caller before anything else looks at the call.
struct MessagePart {
  std::string message_id;  // chosen by the page; unique among its unfinished messages
  std::uint32_t index = 0;
  std::uint32_t count = 0;
};

struct IncomingCall {
  std::shared_ptr<Window> window;
  // The URL of the frame that made the call, as the runtime saw it (never as the page claims). A
  // runtime that learns only the calling document's origin gives that origin
  // ("https://example.com"), which the access check reads as that origin's page "/".
  std::string frame_url;
  bool is_main_frame = true;
  std::string command;
  CallBody body;
  std::string invocation_key;
  std::optional<MessagePart> part;  // none: the call is whole
  InvokeResolver resolver{InvokeResolver::Sink{}};
  // Called instead of answering when the call is dropped (wrong invocation key): the page's
  // call stays pending, and the transport may release what it holds for the answer.
  std::function<void()> on_dropped;
};

}  // namespace fw::ipc
