/*
 * Reads preferences from prefs.json text or an already parsed JSON value and writes them back as a
 * one-member object; text parsing adds the checks the JSON library skips before handing the value
 * to the value reader.
 */
#include "src/prefs.hpp"

#include "framework/ipc/json_description.hpp"

namespace velmor {

namespace {

constexpr std::string_view CLOSE_TO_TRAY_KEY = "closeToTray";
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// For example (3, "fewer elements in array") gives "invalid length 3, expected fewer elements in
// array".
std::unexpected<std::string> invalid_length(size_t length, std::string_view expected) {
  return std::unexpected("invalid length " + std::to_string(length) + ", expected " +
                         std::string(expected));
}

}  // namespace

std::expected<Prefs, std::string> Prefs::deserialize(std::string_view text) {
  // The JSON library skips a byte order mark and stops at a NUL byte; JSON text holds neither.
  if (text.starts_with(UTF8_BOM)) return std::unexpected("expected value at line 1 column 1");
  if (text.find('\0') != std::string_view::npos) return std::unexpected("NUL byte in JSON text");

  // A parsed object keeps only the last of repeated keys, so count them while parsing.
  int close_to_tray_keys = 0;
  // Depth 1 is the top-level object, so a closeToTray key inside a nested value is not counted;
  // returning true keeps every element.
  auto count_keys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::key && depth == 1 &&
        parsed.get_ref<const std::string&>() == CLOSE_TO_TRAY_KEY) {
      ++close_to_tray_keys;
    }
    return true;
  };
  const auto value = nlohmann::json::parse(text, count_keys, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::unexpected("not a JSON value");
  // Checked after parsing, so malformed JSON reports the parse error even when it also repeats the
  // key.
  if (close_to_tray_keys > 1) return std::unexpected("duplicate field `closeToTray`");
  return deserialize_value(value);
}

std::expected<Prefs, std::string> Prefs::deserialize_value(const nlohmann::json& value) {
  if (value.is_object()) {
    // Only this member is looked up; any others are ignored.
    const auto found = value.find(CLOSE_TO_TRAY_KEY);
    if (found == value.end()) return std::unexpected("missing field `closeToTray`");
    if (!found->is_boolean())
      return std::unexpected(fw::ipc::invalid_type_message(*found, "a boolean"));
    return Prefs{.closeToTray = found->get<bool>()};
  }
  if (value.is_array()) {
    // Fields in declaration order: the one element is `closeToTray`.
    if (value.empty()) return invalid_length(0, "struct Prefs with 1 element");
    const auto& first = value.front();
    // The element type is checked before the length: [1, true] reports the type and [true, 1]
    // reports length 2.
    if (!first.is_boolean())
      return std::unexpected(fw::ipc::invalid_type_message(first, "a boolean"));
    if (value.size() > 1) return invalid_length(value.size(), "fewer elements in array");
    return Prefs{.closeToTray = first.get<bool>()};
  }
  return std::unexpected(fw::ipc::invalid_type_message(value, "struct Prefs"));
}

std::string Prefs::to_json() const { return to_json_value().dump(); }

nlohmann::json Prefs::to_json_value() const {
  return nlohmann::json::object({{CLOSE_TO_TRAY_KEY, closeToTray}});
}

}  // namespace velmor
