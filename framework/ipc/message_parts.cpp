/*
 * Reassembles a call sent in several parts into one IncomingCall. Parts are grouped under a mutex
 * by calling window label, frame URL and message id. Each part is checked and stored in its index
 * slot, and every part but the last is answered with null. The last one returns the joined call. A
 * part that does not fit drops its whole message, starting a new message purges that caller's
 * stale ones, and each caller's unfinished messages and total bytes are capped.
 */
#include "framework/ipc/message_parts.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "framework/core/message_limit.hpp"
#include "framework/core/window.hpp"

namespace fw::ipc {
namespace {

std::size_t size_of(const CallBody& body) {
  if (const auto* text = std::get_if<JsonText>(&body)) return text->text.size();
  return std::get<RawBytes>(body).size();
}

// Every slot is filled and all hold the same body kind by now, so the std::get calls cannot fail.
// Pieces are joined in index order.
CallBody joined(std::vector<std::optional<CallBody>>& bodies, bool raw, std::size_t bytes) {
  if (raw) {
    RawBytes whole;
    whole.reserve(bytes);
    for (auto& body : bodies) {
      const auto& piece = std::get<RawBytes>(*body);
      whole.insert(whole.end(), piece.begin(), piece.end());
    }
    return whole;
  }
  JsonText whole;
  whole.text.reserve(bytes);
  for (auto& body : bodies) whole.text += std::get<JsonText>(*body).text;
  return whole;
}

}  // namespace

std::optional<IncomingCall> MessageParts::add(IncomingCall part) {
  const MessagePart& place = *part.part;
  // Rejects only this part's own call and reports that nothing is ready.
  auto refuse = [&part](const std::string& why) {
    part.resolver.reject(why);
    return std::nullopt;
  };
  // Indices are zero-based, so part 3 of 3 is refused; a count of 1 is refused because one-part
  // calls need no reassembly.
  if (place.count < 2 || place.count > kMaxMessageParts || place.index >= place.count) {
    return refuse("invalid IPC message: part " + std::to_string(place.index) + " of " +
                  std::to_string(place.count));
  }
  if (place.message_id.empty() || place.message_id.size() > kMaxMessageIdBytes) {
    return refuse("invalid IPC message: the message id is empty or too long");
  }
  const bool raw = std::holds_alternative<RawBytes>(part.body);
  // A part with no window is keyed under an empty label.
  Key key{part.window ? part.window->label() : std::string(), part.frame_url, place.message_id};

  const auto now = now_();
  std::unique_lock lock(mutex_);
  auto found = unfinished_.find(key);
  if (found == unfinished_.end()) {
    const auto& [label, caller, id] = key;
    // Only when a new message starts, the same caller's messages idle for kAbandonedMessageAge or
    // longer are discarded. Other callers' entries are untouched.
    std::erase_if(unfinished_, [&](const auto& entry) {
      return std::get<0>(entry.first) == label && std::get<1>(entry.first) == caller &&
             now - entry.second.last_part >= kAbandonedMessageAge;
    });
    const auto of_caller = std::ranges::count_if(unfinished_, [&](const auto& entry) {
      return std::get<0>(entry.first) == label && std::get<1>(entry.first) == caller;
    });
    // The cap counts after the purge, so stale entries do not block a caller.
    if (static_cast<std::size_t>(of_caller) >= kMaxUnfinishedMessages) {
      lock.unlock();
      return refuse("invalid IPC message: too many unfinished messages");
    }
    found = unfinished_.emplace(key, Unfinished{}).first;
    found->second.count = place.count;
    found->second.bodies.resize(place.count);
  }
  Unfinished& message = found->second;
  message.last_part = now;
  // Dropping erases the whole unfinished message; parts already received are lost with it.
  auto drop = [&](const std::string& why) {
    unfinished_.erase(found);
    lock.unlock();
    return refuse(why);
  };
  // A different count, an already filled slot, or a switch between raw and JSON bodies makes the
  // part a misfit.
  if (place.count != message.count || message.bodies[place.index] ||
      (message.raw && *message.raw != raw)) {
    return drop("invalid IPC message: part " + std::to_string(place.index) + " of " +
                std::to_string(place.count) + " does not fit the message");
  }
  // The command travels in the first part only.
  if (place.index == 0) {
    message.command = std::move(part.command);
    // The command name counts toward the byte limit, as check_channel_limits does for single
    // calls.
    message.bytes += message.command->size();
  } else if (!part.command.empty()) {
    return drop("invalid IPC message: only the first part names the command");
  }
  message.raw = raw;
  message.bytes += size_of(part.body);
  if (message.bytes > kMaxMessageBytes) return drop(message_too_large(message.bytes));
  message.bodies[place.index] = std::move(part.body);
  if (++message.received < message.count) {
    // The lock is released before resolving, so the resolver never runs while the mutex is held.
    lock.unlock();
    part.resolver.resolve(nullptr);
    return std::nullopt;
  }

  // The last part to arrive supplies the window, resolver and other fields of the whole call.
  IncomingCall whole = std::move(part);
  whole.part.reset();
  whole.command = std::move(*message.command);
  whole.body = joined(message.bodies, raw, message.bytes);
  unfinished_.erase(found);
  return whole;
}

// Counts unfinished messages across all callers.
std::size_t MessageParts::unfinished() const {
  std::lock_guard lock(mutex_);
  return unfinished_.size();
}

}  // namespace fw::ipc
