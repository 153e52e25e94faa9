// Internal pieces of the URL toolkit shared between its translation units.
// Not part of the public API.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/url/url.hpp"

namespace fw::url::detail {

// ---- character classes ------------------------------------------------------

constexpr bool is_ascii_alpha(unsigned c) noexcept { return ((c | 0x20) - 'a') < 26; }
constexpr bool is_ascii_digit(unsigned c) noexcept { return (c - '0') < 10; }
constexpr bool is_ascii_alnum(unsigned c) noexcept { return is_ascii_alpha(c) || is_ascii_digit(c); }
constexpr bool is_ascii_hex(unsigned c) noexcept {
  return is_ascii_digit(c) || ((c | 0x20) - 'a') < 6;
}
constexpr unsigned hex_value(unsigned c) noexcept {
  return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}
constexpr char ascii_lower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
inline void ascii_lowercase(std::string& s) noexcept {
  for (char& c : s) c = ascii_lower(c);
}
constexpr char kHexUpper[] = "0123456789ABCDEF";

inline void append_percent_byte(std::string& out, unsigned char b) {
  const char buf[3] = {'%', kHexUpper[b >> 4], kHexUpper[b & 15]};
  out.append(buf, 3);
}

// Tables: 1 when the byte must be percent-encoded in the set.
using ByteTable = std::array<std::uint8_t, 256>;
const ByteTable& encode_table(EncodeSet set) noexcept;

// Forbidden host / domain code points (ASCII only; non-ASCII never forbidden).
constexpr ByteTable make_forbidden_table(bool domain) {
  ByteTable t{};
  for (unsigned char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)) t[c] = 1;
  if (domain) {
    for (unsigned c = 0; c < 0x20; ++c) t[c] = 1;
    t['%'] = 1;
    t[0x7F] = 1;
  }
  return t;
}
inline constexpr ByteTable kForbiddenHostTable = make_forbidden_table(false);
inline constexpr ByteTable kForbiddenDomainTable = make_forbidden_table(true);
inline bool is_forbidden_host_byte(unsigned char c) noexcept { return kForbiddenHostTable[c] != 0; }
inline bool is_forbidden_domain_byte(unsigned char c) noexcept {
  return kForbiddenDomainTable[c] != 0;
}

// Append [b, e) to out, percent-encoding the bytes in `table`; runs of bytes
// that need no encoding are appended in one go.
inline void append_encoded(std::string& out, const char* b, const char* e, const ByteTable& table) {
  while (b < e) {
    const char* run = b;
    while (run < e && !table[static_cast<unsigned char>(*run)]) ++run;
    if (run > b) out.append(b, static_cast<std::size_t>(run - b));
    if (run == e) break;
    append_percent_byte(out, static_cast<unsigned char>(*run));
    b = run + 1;
  }
}

// ---- UTF-8 ---------------------------------------------------------------------

// Length of the valid UTF-8 sequence at s[i] (1..4) or 0 when invalid there.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) noexcept;
bool is_valid_utf8(std::string_view s) noexcept;
// Copy with every maximal invalid subsequence replaced by U+FFFD.
void utf8_sanitize(std::string_view s, std::string& out);
// Decode one code point at s[i] (valid UTF-8 assumed or U+FFFD for an invalid
// byte); advances i.
char32_t utf8_decode_next(std::string_view s, std::size_t& i) noexcept;
void utf8_append(std::string& out, char32_t cp);

// ---- hosts -------------------------------------------------------------------------

// The host parser. `input` holds the raw (not yet percent-decoded) bytes.
// On success writes the host serialization to `out` and its type to `type`.
bool parse_host(std::string_view input, bool is_opaque, std::string& out, HostType& type);

// ---- the URL record and the basic URL parser with a state override -----------

enum class State : std::uint8_t {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kHostname,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
  kNone,  // "no state override"
};

// A URL record as the standard has it. The path list is kept serialized:
// every segment preceded by "/", so the list ["a", "b"] is "/a/b" and the
// empty list is "". An opaque path is kept as is.
struct UrlRecord {
  std::string scheme;
  std::string username;
  std::string password;
  std::string host;
  HostType host_type = HostType::kNone;
  std::int32_t port = -1;
  std::string path;
  bool opaque_path = false;
  std::string query;
  bool has_query = false;
  std::string fragment;
  bool has_fragment = false;

  void clear() noexcept {
    scheme.clear();
    username.clear();
    password.clear();
    host.clear();
    host_type = HostType::kNone;
    port = -1;
    path.clear();
    opaque_path = false;
    query.clear();
    has_query = false;
    fragment.clear();
    has_fragment = false;
  }
  bool is_special() const noexcept { return is_special_scheme(scheme); }
  bool includes_credentials() const noexcept { return !username.empty() || !password.empty(); }

  // Serialize into a Url (href + offsets).
  void to_url(Url& url) const;
};

// The basic URL parser. With state_override == kNone the input is trimmed and
// parsed from scratch into `url` (which must be cleared); otherwise `url` is
// modified in place as the standard's state override does. Supported
// overrides: kHostname, kPort, kPathStart, kOpaquePath, kQuery, kFragment.
// Returns false on failure; `error` gets a coarse reason.
bool basic_parse(std::string_view input, const Url* base, UrlRecord& url, State state_override,
                 ParseError* error = nullptr);

}  // namespace fw::url::detail
