/*
 * Holds the argument binder's non-template parts: error wording, key lookup in a call's body, and
 * readers for booleans, u32, u64 and strings. find_argument tells a bytes body (an error) from an
 * absent key (null), so the template side can apply optional defaults. The unsigned readers
 * separate wrong types from out-of-range numbers and word both through json_description.
 */
#include "framework/ipc/command.hpp"

#include <limits>

#include "framework/ipc/json_description.hpp"

namespace fw::ipc {

using nlohmann::json;

// Example: ("join", "paths", "expected a list of strings") gives "invalid args `paths` for command
// `join`: expected a list of strings".
std::string argument_error(std::string_view command, std::string_view key,
                           std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

namespace detail {

std::string missing_key_reason(std::string_view command, std::string_view key) {
  std::string reason = "command ";
  reason.append(command).append(" missing required key ").append(key);
  return reason;
}

std::expected<const json*, std::string> find_argument(const InvokeBody& body,
                                                      std::string_view command,
                                                      std::string_view key) {
  // A bytes body has no JSON alternative, so any key lookup on it is an error, already worded
  // through argument_error.
  const auto* arguments = std::get_if<json>(&body);
  if (!arguments) {
    std::string reason = "command ";
    reason.append(command)
        .append(" expected a value for key ")
        .append(key)
        .append(" but the IPC call used a bytes payload");
    return std::unexpected(argument_error(command, key, reason));
  }
  // A body that is not an object, such as an array, yields null just as a missing key does. A
  // required key then reports as missing, and an optional one reads as none.
  if (arguments->is_object()) {
    const auto found = arguments->find(key);
    if (found != arguments->end()) return &*found;
  }
  return nullptr;
}

}  // namespace detail

namespace {

// An integer within [0, max]; other numbers are out of range, other kinds the wrong type.
template <class T>
std::expected<T, std::string> read_unsigned(const json& value, std::string_view expected) {
  // Unsigned storage is tested first because is_number_integer is also true for unsigned values.
  // For u32, 4294967296 and -5 both get "invalid value: integer `…`, expected u32", while 1.5 gets
  // an invalid type error.
  if (value.is_number_unsigned()) {
    const auto number = value.get<uint64_t>();
    if (number <= std::numeric_limits<T>::max()) return static_cast<T>(number);
  } else if (value.is_number_integer()) {
    const auto number = value.get<int64_t>();
    // Negative values are excluded before the unsigned cast, so the range comparison cannot wrap.
    if (number >= 0 && static_cast<uint64_t>(number) <= std::numeric_limits<T>::max()) {
      return static_cast<T>(number);
    }
  } else {
    return std::unexpected(invalid_type_message(value, expected));
  }
  return std::unexpected("invalid value: " + describe_json_value(value) + ", expected " +
                         std::string(expected));
}

}  // namespace

// No coercion: 1 and "true" are refused as the wrong type.
std::expected<bool, std::string> ArgumentReader<bool>::read(const json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type_message(value, "a boolean"));
  return value.get<bool>();
}

std::expected<uint32_t, std::string> ArgumentReader<uint32_t>::read(const json& value) {
  return read_unsigned<uint32_t>(value, "u32");
}

std::expected<uint64_t, std::string> ArgumentReader<uint64_t>::read(const json& value) {
  return read_unsigned<uint64_t>(value, "u64");
}

// Numbers are not turned into strings; 5 is refused as "invalid type: integer `5`, expected a
// string".
std::expected<std::string, std::string> ArgumentReader<std::string>::read(const json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type_message(value, "a string"));
  return value.get<std::string>();
}

}  // namespace fw::ipc
