/*
 * Keeps, per window label and event, the ids of the listeners a page registered, under one mutex.
 * listen and unlisten keep this map up to date. listens and windows_listening read it to decide
 * where an event is delivered, and event_dispatch_script builds the script that delivers it.
 */
#include "framework/ipc/page_listeners.hpp"

#include <algorithm>
#include <cctype>

namespace fw::ipc {

uint64_t PageListeners::listen(std::string_view window_label, std::string_view event) {
  std::lock_guard lock(mutex_);
  // One counter serves every window and event, so ids run 1, 2, 3… across all of them and never
  // repeat while this object lives.
  const uint64_t id = next_id_++;
  auto window = listeners_.try_emplace(std::string(window_label)).first;
  window->second.try_emplace(std::string(event)).first->second.insert(id);
  return id;
}

void PageListeners::unlisten(std::string_view window_label, std::string_view event, uint64_t id) {
  std::lock_guard lock(mutex_);
  auto window = listeners_.find(window_label);
  if (window == listeners_.end()) return;
  auto ids = window->second.find(event);
  if (ids == window->second.end()) return;
  ids->second.erase(id);
  // Dropping an event once its last id is gone makes listens false for it; the window's entry
  // stays, even when empty.
  if (ids->second.empty()) window->second.erase(ids);
}

void PageListeners::forget_window(std::string_view window_label) {
  std::lock_guard lock(mutex_);
  if (auto window = listeners_.find(window_label); window != listeners_.end()) {
    listeners_.erase(window);
  }
}

bool PageListeners::listens(std::string_view window_label, std::string_view event) const {
  std::lock_guard lock(mutex_);
  auto window = listeners_.find(window_label);
  // The std::less<> comparators let a string_view look the entries up without building a string.
  return window != listeners_.end() && window->second.contains(event);
}

std::vector<std::string> PageListeners::windows_listening(std::string_view event) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& [label, events] : listeners_) {
    if (events.contains(event)) labels.push_back(label);
  }
  return labels;
}

bool is_valid_event_name(std::string_view event) {
  // The cast keeps bytes above 127 from reaching isalnum as negative values, which is undefined.
  return !event.empty() && std::ranges::all_of(event, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' ||
           c == '_';
  });
}

std::string event_dispatch_script(std::string_view event, const nlohmann::json& payload) {
  const nlohmann::json message = {{"event", event}, {"payload", payload}};
  // The replace handler writes invalid UTF-8 as U+FFFD instead of throwing.
  const std::string literal =
      message.dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace);
  // The && guard makes the script do nothing when the page has no dispatcher defined.
  return "window.__SHELL_DISPATCH__ && window.__SHELL_DISPATCH__(" + literal + ");";
}

}  // namespace fw::ipc
