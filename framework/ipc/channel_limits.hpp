#pragma once
// What the command channel accepts: a bounded message size and JSON nesting depth.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

#include "framework/core/result.hpp"
#include "framework/core/incoming_call.hpp"
#include "framework/core/message_limit.hpp"

namespace fw::ipc {

inline constexpr std::size_t kMaxJsonDepth = 128;

// An error naming the broken limit, or nothing when the call is within bounds.
Result<> check_channel_limits(std::string_view command, const CallBody& body);

// Parses JSON arguments; an empty text stands for no arguments ({}).
Result<nlohmann::json> parse_arguments(std::string_view text);

}  // namespace fw::ipc
