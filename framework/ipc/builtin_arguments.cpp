/*
 * Helpers the built-in commands share for reading a call's arguments and wording their errors.
 * argument_object returns the body only when it is a JSON object, otherwise null. Both error
 * builders begin "invalid args `key` for command `name`:".
 */
#include <string>

#include "framework/ipc/builtin_commands.hpp"

namespace fw::ipc {

const nlohmann::json* argument_object(const Invoke& invoke) {
  const auto* json = std::get_if<nlohmann::json>(&invoke.body);
  return json && json->is_object() ? json : nullptr;
}

std::string missing_key_error(std::string_view command, std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: command " + std::string(command) + " missing required key " + std::string(key);
}

std::string wrong_type_error(std::string_view command, std::string_view key,
                             std::string_view expected) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: expected " + std::string(expected);
}

}  // namespace fw::ipc
