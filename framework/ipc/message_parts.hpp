#pragma once
// Joins the parts of a message that its transport had to split. Parts are grouped by window,
// caller and message id, so a part can only ever complete a message of its own caller: a part
// from another origin that names the same id starts a message of its own and never joins.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "framework/core/incoming_call.hpp"

namespace fw::ipc {

// A message needs at most this many parts: an 8 MiB body percent-encoded three times over in
// parts of a megabyte takes 24.
inline constexpr std::uint32_t kMaxMessageParts = 64;
// Unfinished messages one caller may have in one window at a time.
inline constexpr std::size_t kMaxUnfinishedMessages = 4;
inline constexpr std::size_t kMaxMessageIdBytes = 64;
// An unfinished message that has had no part for this long was abandoned (its document went
// away mid-message: a reload, a navigation). It no longer counts against its caller's limit, so
// a page that reloads during large calls is not locked out of them.
inline constexpr std::chrono::seconds kAbandonedMessageAge{60};

class MessageParts {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // `now` tells the time (tests give their own).
  explicit MessageParts(Clock now = std::chrono::steady_clock::now) : now_(std::move(now)) {}

  // Takes one part whose key was accepted. Returns the whole call (with the resolver of the part
  // that completed it) once every part arrived; otherwise none, after answering the part: null
  // when it was taken, an error when it was refused (the message is then dropped).
  std::optional<IncomingCall> add(IncomingCall part);

  // Unfinished messages, for tests.
  std::size_t unfinished() const;

 private:
  struct Unfinished {
    std::uint32_t count = 0;
    std::optional<std::string> command;
    std::optional<bool> raw;
    std::vector<std::optional<CallBody>> bodies;
    std::uint32_t received = 0;
    std::size_t bytes = 0;
    std::chrono::steady_clock::time_point last_part;
  };
  // window label, caller, message id
  using Key = std::tuple<std::string, std::string, std::string>;

  Clock now_;
  mutable std::mutex mutex_;
  std::map<Key, Unfinished> unfinished_;
};

}  // namespace fw::ipc
