#pragma once
// How the argument readers word a JSON value in their type errors, e.g. "invalid type: string
// \"5\", expected u32".

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace fw::ipc {

// What was found: "string \"x\"", "integer `5`", "floating point `1.5`", "boolean `true`", "null",
// "map", "sequence".
std::string describe_json_value(const nlohmann::json& value);

// "invalid type: {found}, expected {expected}".
std::string invalid_type_message(const nlohmann::json& found, std::string_view expected);

}  // namespace fw::ipc
