#include "src/base_url.hpp"

#include <cstdlib>

#include "config/constants.hpp"
#include "framework/url/url.hpp"

namespace velmor {

bool is_valid_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t extra;
    uint32_t code;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      code = (code << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

namespace {

// An empty value is used as it is: it keeps the start page on screen. Any other value must be an
// absolute http or https URL; anything else would resolve against the start page itself, which
// would then reload itself for ever.
bool is_usable(std::string_view text) {
  if (!is_valid_utf8(text)) return false;
  if (text.empty()) return true;
  auto url = fw::url::Url::parse(text);
  return url && (url->scheme() == "http" || url->scheme() == "https");
}

}  // namespace

std::string base_url() {
  if (const char* value = std::getenv("VELMOR_URL"); value && is_usable(value)) {
    return value;
  }
  return "https://" + std::string(SERVICE_DOMAIN);
}

std::optional<std::string> ignored_velmor_url() {
  const char* value = std::getenv("VELMOR_URL");
  if (!value || is_usable(value)) return std::nullopt;
  return value;
}

}  // namespace velmor
