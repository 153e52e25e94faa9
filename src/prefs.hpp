#pragma once
// The shell's one preference: whether closing the main window hides it in the tray.

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace velmor {

struct Prefs {
  bool closeToTray = true;
  bool operator==(const Prefs&) const = default;

  // From the text of prefs.json: an object holding `closeToTray` exactly once with a boolean
  // (other members skipped), or an array of exactly one boolean; surrounding whitespace allowed,
  // anything else refused.
  static std::expected<Prefs, std::string> deserialize(std::string_view text);
  // From an already parsed value (the `prefs` argument of desktop_set_prefs); the error is the
  // message that the page sees inside the argument error.
  static std::expected<Prefs, std::string> deserialize_value(const nlohmann::json& value);

  // {"closeToTray":true} or {"closeToTray":false}: compact, no line end.
  std::string to_json() const;
  // The same object as a value, as desktop_get_prefs answers it.
  nlohmann::json to_json_value() const;
};

}  // namespace velmor
