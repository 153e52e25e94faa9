/*
 * Binds each cache command to the Cache registered in the app's state. Without one, each gives the
 * fallback of a store without connection: [] for load, false for put, null for clear.
 */
#include "src/commands/cache_command_bodies.hpp"

#include "src/cache/cache_commands.hpp"

namespace velmor {

nlohmann::json desktop_cache_load(fw::App& app, std::string_view user_id) {
  auto* cache = app.state<Cache>();
  return cache ? cache_load_reply(*cache, user_id) : nlohmann::json::array();
}

nlohmann::json desktop_cache_put(fw::App& app, std::string_view user_id, std::string_view key,
                                 std::string_view value) {
  auto* cache = app.state<Cache>();
  // Wrapping false as JSON gives both arms of the conditional the same type.
  return cache ? cache_put_reply(*cache, user_id, key, value) : nlohmann::json(false);
}

nlohmann::json desktop_cache_clear(fw::App& app) {
  auto* cache = app.state<Cache>();
  return cache ? cache_clear_reply(*cache) : nlohmann::json(nullptr);
}

}  // namespace velmor
