#pragma once
// The largest command message a page may send, and the error that refuses a larger one. Shared by
// the UI process and the web-process extension, which refuses before anything is sent.

#include <cstddef>
#include <string>

namespace fw::ipc {

inline constexpr std::size_t kMaxMessageBytes = 8 * 1024 * 1024;

// `size` is the command's and the body's bytes together.
inline std::string message_too_large(std::size_t size) {
  return "IPC message too large: " + std::to_string(size) + " bytes, at most " +
         std::to_string(kMaxMessageBytes);
}

}  // namespace fw::ipc
