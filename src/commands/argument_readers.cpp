/*
 * Turns one named argument of a page's call into a typed value or into the full rejection text.
 * Each public reader hands `read_with` a converter lambda. `read_with` looks the key up through
 * `find_argument`, runs the converter and wraps the converter's bare reason with `argument_error`.
 * Lookup failures come back already wrapped and pass through unchanged.
 */
#include "src/commands/argument_readers.hpp"

#include <limits>

#include "src/commands/json_description.hpp"

namespace velmor {

namespace {

using Json = nlohmann::json;

// Example: command "desktop_cache_put", key "value", reason "r" gives "invalid args `value` for
// command `desktop_cache_put`: r".
std::unexpected<std::string> argument_error(std::string_view command, std::string_view key,
                                            std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return std::unexpected(std::move(text));
}

// The value under `key`, or the failure text when there is none to read.
std::expected<const Json*, std::string> find_argument(const fw::ipc::InvokeBody& body,
                                                      std::string_view command,
                                                      std::string_view key) {
  // The body is a variant; get_if yields null when it holds the bytes alternative rather than
  // JSON.
  const auto* arguments = std::get_if<Json>(&body);
  if (!arguments) {
    std::string reason = "command ";
    reason.append(command)
        .append(" expected a value for key ")
        .append(key)
        .append(" but the IPC call used a bytes payload");
    return argument_error(command, key, reason);
  }
  // A body that is JSON but not an object (an array or null) is not an error of its own; it gets
  // the missing-key text below.
  if (arguments->is_object()) {
    const auto found = arguments->find(key);
    // A pointer into `body`, valid only while the caller's body lives. `read_with` uses it within
    // the same call.
    if (found != arguments->end()) return &*found;
  }
  std::string reason = "command ";
  reason.append(command).append(" missing required key ").append(key);
  return argument_error(command, key, reason);
}

// Looks the key up and converts its value; `convert` gives the reason of a refused value.
template <class T, class Convert>
ArgumentResult<T> read_with(const fw::ipc::InvokeBody& body, std::string_view command,
                            std::string_view key, Convert convert) {
  auto value = find_argument(body, command, key);
  // This text is already wrapped, so it is moved out as is rather than wrapped twice.
  if (!value) return std::unexpected(std::move(value.error()));
  std::expected<T, std::string> converted = convert(**value);
  if (!converted) return argument_error(command, key, converted.error());
  return converted;
}

}  // namespace

ArgumentResult<bool> read_boolean(const fw::ipc::InvokeBody& body, std::string_view command,
                                  std::string_view key) {
  return read_with<bool>(body, command, key, [](const Json& value) -> ArgumentResult<bool> {
    if (!value.is_boolean()) return std::unexpected(invalid_type_message(value, "a boolean"));
    return value.get<bool>();
  });
}

ArgumentResult<uint32_t> read_u32(const fw::ipc::InvokeBody& body, std::string_view command,
                                  std::string_view key) {
  return read_with<uint32_t>(body, command, key, [](const Json& value) -> ArgumentResult<uint32_t> {
    // nlohmann keeps unsigned and signed integers apart, and the unsigned test comes first.
    // Examples: 4294967296 takes the unsigned branch, exceeds the limit and falls through to the
    // "invalid value" text; -1 does the same through the signed branch; 3.5 or a string gets the
    // type message.
    if (value.is_number_unsigned()) {
      const auto number = value.get<uint64_t>();
      if (number <= std::numeric_limits<uint32_t>::max()) return static_cast<uint32_t>(number);
    } else if (value.is_number_integer()) {
      const auto number = value.get<int64_t>();
      if (number >= 0 && number <= std::numeric_limits<uint32_t>::max()) {
        return static_cast<uint32_t>(number);
      }
    } else {
      return std::unexpected(invalid_type_message(value, "u32"));
    }
    return std::unexpected("invalid value: " + describe_json_value(value) + ", expected u32");
  });
}

ArgumentResult<std::string> read_string(const fw::ipc::InvokeBody& body, std::string_view command,
                                        std::string_view key) {
  return read_with<std::string>(body, command, key,
                                [](const Json& value) -> ArgumentResult<std::string> {
                                  if (!value.is_string()) {
                                    return std::unexpected(invalid_type_message(value, "a string"));
                                  }
                                  return value.get<std::string>();
                                });
}

ArgumentResult<Prefs> read_prefs(const fw::ipc::InvokeBody& body, std::string_view command,
                                 std::string_view key) {
  // The converter's error text becomes the reason after the key and command prefix.
  return read_with<Prefs>(body, command, key, Prefs::deserialize_value);
}

}  // namespace velmor
