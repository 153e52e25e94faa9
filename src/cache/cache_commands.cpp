#include "src/cache/cache_commands.hpp"

#include <utility>

namespace velmor {

nlohmann::json cache_put_reply(Cache& cache, std::string_view user_id, std::string_view key,
                               std::string_view value) noexcept {
  try {
    return cache.put(user_id, key, value);
  } catch (...) {
    return false;  // the lock now remembers the failed holder; later calls answer false too
  }
}

nlohmann::json cache_load_reply(Cache& cache, std::string_view user_id) noexcept {
  try {
    auto entries = cache.load(user_id);
    nlohmann::json reply = nlohmann::json::array();
    for (auto& [key, value] : entries) {
      nlohmann::json pair = nlohmann::json::array();
      pair.push_back(std::move(key));  // moved, not copied: values may be 2 MiB each
      pair.push_back(std::move(value));
      reply.push_back(std::move(pair));
    }
    return reply;
  } catch (...) {
    return nlohmann::json::array();
  }
}

nlohmann::json cache_clear_reply(Cache& cache) noexcept {
  cache.clear();
  return nullptr;
}

}  // namespace velmor
