/*
 * Checks an incoming call against the channel's bounds and turns argument text into JSON. The size
 * check adds the command name's length to the body's byte count and compares the sum with
 * kMaxMessageBytes. JSON bodies are also scanned for nesting depth without building any value, and
 * parse_arguments reports bad JSON as an error result instead of throwing.
 */
#include "framework/ipc/channel_limits.hpp"

#include <string>

namespace fw::ipc {
namespace {

std::size_t body_size(const CallBody& body) {
  if (const auto* json = std::get_if<JsonText>(&body)) return json->text.size();
  return std::get<RawBytes>(body).size();
}

// The deepest nesting of arrays and objects, counted without parsing; stops early once past
// `limit`, so a hostile text costs one pass at most.
std::size_t nesting_depth(std::string_view text, std::size_t limit) {
  // Example: `[{"a":"]"}]` reaches depth 2 at the `{`; the `]` inside the string is skipped, so 2
  // is returned.
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      // Stops at the first level past `limit`, so the result is then exactly limit + 1, not the
      // true depth.
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

Result<> check_channel_limits(std::string_view command, const CallBody& body) {
  // The command name counts toward the limit along with the body.
  const std::size_t size = command.size() + body_size(body);
  if (size > kMaxMessageBytes) {
    return fail(message_too_large(size));
  }
  if (const auto* json = std::get_if<JsonText>(&body);
      json && nesting_depth(json->text, kMaxJsonDepth) > kMaxJsonDepth) {
    return fail("IPC message nested too deeply: more than " + std::to_string(kMaxJsonDepth) +
                " levels of arrays and objects");
  }
  return {};
}

Result<nlohmann::json> parse_arguments(std::string_view text) {
  // Only a truly empty text means no arguments; whitespace alone is not empty and fails to parse.
  if (text.empty()) return nlohmann::json::object();
  // With exceptions off, a parse failure yields a discarded value rather than throwing.
  auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return fail("invalid IPC message: the arguments are not valid JSON");
  return value;
}

}  // namespace fw::ipc
