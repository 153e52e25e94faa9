/*
 * Copies the page API and component scripts out of embedded byte tables into strings. It then
 * writes one run's invocation key and one window's label into a copy of each script.
 * page_api_script and component_page_script supply the texts that scripts_for_window later fills
 * in per window.
 */
#include "framework/ipc/page_scripts.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <utility>

namespace fw::ipc::embedded {
std::span<const uint8_t> page_api_js();
std::span<const uint8_t> autostart_js();
std::span<const uint8_t> deep_link_js();
std::span<const uint8_t> global_shortcut_js();
std::span<const uint8_t> notification_js();
std::span<const uint8_t> opener_js();
std::span<const uint8_t> process_js();
std::span<const uint8_t> updater_js();
std::span<const uint8_t> window_state_js();
}  // namespace fw::ipc::embedded

namespace fw::ipc {
namespace {

// Replaced as bare text wherever it appears.
constexpr std::string_view kKeyPlaceholder = "__SHELL_INVOCATION_KEY__";
// The quotes are part of the placeholder. The quoted placeholder literal in a script is swapped
// whole for a JSON string, whose own quotes take their place.
constexpr std::string_view kLabelPlaceholder = "\"__SHELL_WINDOW_LABEL__\"";

std::string text_of(std::span<const uint8_t> bytes) {
  // Copies the bytes, so the returned string does not depend on the table's storage.
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that itself contains the
  // placeholder is not expanded again and the loop ends.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string page_api_script() { return text_of(embedded::page_api_js()); }

std::optional<std::string> component_page_script(std::string_view component) {
  using Script = std::span<const uint8_t> (*)();
  // Looked up by a linear scan over the eight names; a name not listed gives none.
  constexpr std::pair<std::string_view, Script> scripts[] = {
      {"autostart", embedded::autostart_js},
      {"deep-link", embedded::deep_link_js},
      {"global-shortcut", embedded::global_shortcut_js},
      {"notification", embedded::notification_js},
      {"opener", embedded::opener_js},
      {"process", embedded::process_js},
      {"updater", embedded::updater_js},
      {"window-state", embedded::window_state_js},
  };
  for (const auto& [name, script] : scripts) {
    if (name == component) return text_of(script());
  }
  return std::nullopt;
}

std::vector<std::string> scripts_for_window(const std::vector<std::string>& scripts,
                                            std::string_view invocation_key,
                                            std::string_view window_label) {
  // The label goes in as a JSON string with non-ASCII escaped: a valid script literal whatever
  // the label holds.
  const std::string label =
      nlohmann::json(window_label).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  // Works on a copy, leaving the caller's scripts with their placeholders for the next window.
  std::vector<std::string> result = scripts;
  for (auto& script : result) {
    // The key goes in as it stands, with no quoting added.
    replace_all(script, kKeyPlaceholder, invocation_key);
    replace_all(script, kLabelPlaceholder, label);
  }
  return result;
}

}  // namespace fw::ipc
