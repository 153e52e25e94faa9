/*
 * Builds the main window's start-up script, which assigns the base URL to a page global as an
 * escaped double-quoted literal and flags the window as frameless; a small UTF-8 decoder lets the
 * escaper keep valid multi-byte characters and escape everything else.
 */
#include "src/init_script.hpp"

#include <cstdio>

namespace velmor {
namespace {

// Decodes one UTF-8 sequence at `i`; invalid bytes decode as themselves (U+0080..U+00FF) so
// that no input can break the literal.
uint32_t next_code_point(std::string_view text, size_t& i, size_t& length) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) {
    length = 1;
    return c;
  }
  // The lead byte gives the count of continuation bytes; a stray continuation byte or a longer
  // lead gives 0 and decodes alone.
  size_t extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
  if (extra == 0 || i + extra >= text.size()) {
    length = 1;
    return c;
  }
  // Example: bytes C3 A9 give extra 1 and lead bits 0x03, then (0x03 << 6) | 0x29 = 0xE9 with
  // length 2.
  uint32_t code = c & (0x3F >> extra);
  for (size_t k = 1; k <= extra; ++k) {
    unsigned char cc = static_cast<unsigned char>(text[i + k]);
    if ((cc & 0xC0) != 0x80) {
      length = 1;
      return c;
    }
    code = (code << 6) | (cc & 0x3F);
  }
  length = extra + 1;
  return code;
}

bool is_control(uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

}  // namespace

std::string quoted_script_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size();) {
    size_t length = 1;
    uint32_t code = next_code_point(text, i, length);
    switch (code) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (is_control(code) || (length == 1 && code >= 0x80)) {
          char escaped[16];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", code);
          out += escaped;
        } else {
          out.append(text.substr(i, length));
        }
    }
    i += length;
  }
  out += '"';
  return out;
}

std::string initialization_script(std::string_view base_url) {
  return "window.__VELMOR_URL__ = " + quoted_script_literal(base_url) +
         "; window.__VELMOR_FRAMELESS__ = true;";
}

}  // namespace velmor
