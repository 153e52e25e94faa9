#pragma once
// The operations behind the three cache commands, as JSON replies.
//
// The dispatcher reads and checks the arguments (`userId`, `key`, `value`: strings,
// in that order; a missing or non-string one is its argument error and nothing here runs), runs
// one of these as a task on the asynchronous runtime with the managed `Cache`, and settles the
// page's promise with the returned JSON. None of them answers an error of its own: any failure,
// including an exception inside the store, gives the store's fallback reply.

#include <string_view>

#include <nlohmann/json.hpp>

#include "src/cache/cache.hpp"

namespace velmor {

// desktop_cache_put: true or false.
nlohmann::json cache_put_reply(Cache& cache, std::string_view user_id, std::string_view key,
                               std::string_view value) noexcept;

// desktop_cache_load: [[key, value], ...], most recently written first; [] when there is nothing.
// The strings are the stored bytes; they may hold NUL characters (serialised as \u0000).
nlohmann::json cache_load_reply(Cache& cache, std::string_view user_id) noexcept;

// desktop_cache_clear: null.
nlohmann::json cache_clear_reply(Cache& cache) noexcept;

}  // namespace velmor
