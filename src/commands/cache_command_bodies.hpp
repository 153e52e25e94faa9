#pragma once
// The three cache commands on a worker thread: each finds the managed `Cache` and runs one
// operation. Without a registered store they answer as a store without connection does.

#include <nlohmann/json.hpp>
#include <string_view>

#include "framework/core/app.hpp"

namespace velmor {

nlohmann::json desktop_cache_load(fw::App& app, std::string_view user_id);
nlohmann::json desktop_cache_put(fw::App& app, std::string_view user_id, std::string_view key,
                                 std::string_view value);
nlohmann::json desktop_cache_clear(fw::App& app);

}  // namespace velmor
