#pragma once
// Which page events the pages of each window listen to. The handlers themselves live in the
// page; the framework only needs to know where an event is worth delivering.

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fw::ipc {

class PageListeners {
 public:
  // Returns the listener's id, unique for the run.
  uint64_t listen(std::string_view window_label, std::string_view event);
  void unlisten(std::string_view window_label, std::string_view event, uint64_t id);
  void forget_window(std::string_view window_label);
  bool listens(std::string_view window_label, std::string_view event) const;
  std::vector<std::string> windows_listening(std::string_view event) const;

 private:
  mutable std::mutex mutex_;
  uint64_t next_id_ = 1;
  // window label -> event -> listener ids
  std::map<std::string, std::map<std::string, std::set<uint64_t>, std::less<>>, std::less<>>
      listeners_;
};

// Event names: letters, digits, '-', '/', ':' and '_', at least one character.
bool is_valid_event_name(std::string_view event);

// The script that hands one event to the page's listeners. The payload is written as a JSON
// literal with every non-ASCII character escaped, so no page text can end the call early.
std::string event_dispatch_script(std::string_view event, const nlohmann::json& payload);

}  // namespace fw::ipc
