/*
 * Words a JSON value for the argument readers' error texts. Scalars include their dumped value,
 * while maps, sequences and byte arrays are named only by kind, so a large container never lands
 * in a message.
 */
#include "framework/ipc/json_description.hpp"

namespace fw::ipc {

namespace {

// Values built in code may hold invalid UTF-8; describing them must not throw.
std::string dump_scalar(const nlohmann::json& value) {
  // Compact output, with invalid UTF-8 replaced instead of raising an exception.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string describe_json_value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
      return "null";
    case Type::boolean:
      return "boolean `" + dump_scalar(value) + "`";
    case Type::number_integer:
    case Type::number_unsigned:
      return "integer `" + dump_scalar(value) + "`";
    case Type::number_float:
      return "floating point `" + dump_scalar(value) + "`";
    case Type::string:
      // The dump keeps the quotes, so "5" reads as string "5".
      return "string " + dump_scalar(value);
    case Type::object:
      return "map";
    case Type::array:
      return "sequence";
    case Type::binary:
      return "byte array";
    case Type::discarded:
      // Discarded values leave the switch and take the text after it.
      break;
  }
  return "discarded value";
}

std::string invalid_type_message(const nlohmann::json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

}  // namespace fw::ipc
