#pragma once
// The messages between the web-process extension and the UI process that carry command calls.
//
// Call, web process -> UI process, named kCallMessage, parameters kCallFormat:
//   (s frame URI, b main frame, ay command, ay invocation key, ay body, b body is raw bytes)
// Answer, UI process -> web process, as the call's reply:
//   kReplyMessage with kReplyFormat (b resolved, s JSON text of the value or the error), or
//   kDroppedMessage without parameters: the page's call stays pending.

namespace fw::gtk::channel {

inline constexpr char kCallMessage[] = "fw-command-call";
inline constexpr char kCallFormat[] = "(sbayayayb)";
inline constexpr char kReplyMessage[] = "fw-command-reply";
inline constexpr char kReplyFormat[] = "(bs)";
inline constexpr char kDroppedMessage[] = "fw-command-dropped";

// What the UI process tells the extension at start: (s local page scheme, s local page host).
inline constexpr char kInitialisationFormat[] = "(ss)";

// The global function the extension gives every document; the page API takes it into its closure.
inline constexpr char kNativeFunction[] = "__shellPostInvoke";

}  // namespace fw::gtk::channel
