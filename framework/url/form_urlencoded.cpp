/*
 * Parses and serializes form-encoded name/value lists. Parsing splits at "&" and the first "=",
 * then decode_component percent-decodes each side and runs it through utf8_sanitize unless it is
 * already valid UTF-8. Serializing calls percent_encode_append on each side with the form encode
 * set and space_as_plus set.
 */
#include "framework/url/form_urlencoded.hpp"

#include "framework/url/url.hpp"
#include "framework/url/url_internal.hpp"

namespace fw::url {

namespace {

// "+" to space, percent-decode, then UTF-8 decode with replacement.
void decode_component(std::string_view in, std::string& out, std::string& tmp) {
  // Scratch buffer shared by every component; it is cleared, not reallocated.
  tmp.clear();
  tmp.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '+') {
      tmp.push_back(' ');
    } else if (c == '%' && i + 2 < in.size() &&
               detail::is_ascii_hex(static_cast<unsigned char>(in[i + 1])) &&
               detail::is_ascii_hex(static_cast<unsigned char>(in[i + 2]))) {
      // "%41" yields byte 0x41; a "%" without two hex digits after it, as in "%4", is kept as is.
      tmp.push_back(static_cast<char>((detail::hex_value(static_cast<unsigned char>(in[i + 1])) << 4) |
                                      detail::hex_value(static_cast<unsigned char>(in[i + 2]))));
      i += 2;
    } else {
      tmp.push_back(c);
    }
  }
  if (detail::is_valid_utf8(tmp)) out = tmp;
  else detail::utf8_sanitize(tmp, out);
}

}  // namespace

FormPairs parse_form_urlencoded(std::string_view input) {
  FormPairs pairs;
  std::string tmp;
  std::size_t start = 0;
  // The "<=" lets a final empty segment, as after a trailing "&", be visited; it is then dropped
  // as empty.
  while (start <= input.size()) {
    std::size_t amp = input.find('&', start);
    if (amp == std::string_view::npos) amp = input.size();
    const std::string_view bytes = input.substr(start, amp - start);
    if (!bytes.empty()) {
      const std::size_t eq = bytes.find('=');
      const std::string_view name = bytes.substr(0, eq);
      // Without "=" the whole sequence is the name and the value is empty.
      const std::string_view value =
          eq == std::string_view::npos ? std::string_view() : bytes.substr(eq + 1);
      auto& pair = pairs.emplace_back();
      decode_component(name, pair.first, tmp);
      decode_component(value, pair.second, tmp);
    }
    start = amp + 1;
  }
  return pairs;
}

std::string serialize_form_urlencoded(const FormPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out.push_back('&');
    percent_encode_append(name, EncodeSet::kFormUrlencoded, out, /*space_as_plus=*/true);
    // "=" is always written, so ("a", "") serializes as "a=".
    out.push_back('=');
    percent_encode_append(value, EncodeSet::kFormUrlencoded, out, /*space_as_plus=*/true);
  }
  return out;
}

}  // namespace fw::url
