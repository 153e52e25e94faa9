// WHATWG URL Standard: the basic URL parser, the URL serializer, origins and
// the component accessors of the standard's URL API.
//
// A parsed Url keeps its serialization (href) in one buffer plus the offsets
// of its components, so every accessor is a string_view into that buffer and
// costs nothing. Parsing accepts any byte string: input that is not valid
// UTF-8 is read as UTF-8 with every bad sequence replaced by U+FFFD (as a
// browser does for a byte string it decodes), so the parser never fails or
// misbehaves because of the encoding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/result.hpp"

namespace fw::url {

// Why a parse failed; a failed Url::parse carries to_string(reason) as its error message.
enum class ParseError : std::uint8_t {
  kInvalidUrl,       // the basic URL parser returned failure (no further detail)
  kMissingScheme,    // relative input and no (usable) base URL
  kInvalidHost,      // host parsing failed (bad IPv4/IPv6, forbidden code point, IDNA)
  kInvalidPort,      // port out of range or not a number
  kMissingHost,      // a special URL or credentials without a host
  kInputTooLong,     // over the size limit (kMaxInputLength)
};

std::string_view to_string(ParseError error) noexcept;

enum class HostType : std::uint8_t {
  kNone,    // the URL's host is null
  kEmpty,   // the empty host
  kDomain,  // a domain (ASCII, lower case)
  kIpv4,
  kIpv6,    // serialized with its brackets
  kOpaque,  // opaque host of a non-special URL
};

// A URL origin: either opaque or a (scheme, host, port) tuple.
class Origin {
 public:
  Origin() = default;  // opaque
  Origin(std::string scheme, std::string host, std::optional<std::uint16_t> port)
      : opaque_(false), scheme_(std::move(scheme)), host_(std::move(host)), port_(port) {}

  bool is_opaque() const noexcept { return opaque_; }
  std::string_view scheme() const noexcept { return scheme_; }
  std::string_view host() const noexcept { return host_; }  // serialized host
  std::optional<std::uint16_t> port() const noexcept { return port_; }

  // "null" for an opaque origin, else scheme "://" host [":" port].
  std::string ascii_serialization() const;

  // Same origin: two tuple origins with equal scheme, host and port. An opaque
  // origin is only the same as itself, which a value type cannot tell, so two
  // opaque origins compare unequal here.
  bool same_origin(const Origin& other) const noexcept {
    return !opaque_ && !other.opaque_ && scheme_ == other.scheme_ && host_ == other.host_ &&
           port_ == other.port_;
  }

 private:
  bool opaque_ = true;
  std::string scheme_;
  std::string host_;
  std::optional<std::uint16_t> port_;
};

namespace detail {
struct UrlRecord;
}

class Url {
 public:
  // Inputs longer than this are refused with kInputTooLong (16 MiB).
  static constexpr std::size_t kMaxInputLength = std::size_t{16} << 20;

  // The basic URL parser, no state override. `base` may be null.
  static fw::Result<Url> parse(std::string_view input, const Url* base = nullptr);
  // Parses `base` first; a base that does not parse makes the result kInvalidUrl.
  static fw::Result<Url> parse(std::string_view input, std::string_view base);
  static bool can_parse(std::string_view input, const Url* base = nullptr);

  // The URL API's getters.
  std::string_view href() const noexcept { return href_; }
  std::string_view protocol() const noexcept { return view(0, scheme_end_ + 1); }  // "https:"
  std::string_view username() const noexcept { return view(username_begin_, username_end_); }
  std::string_view password() const noexcept { return view(password_begin_, password_end_); }
  std::string_view host() const noexcept;      // hostname [":" port], "" when null
  std::string_view hostname() const noexcept { return view(host_begin_, host_end_); }
  std::string_view port() const noexcept;      // "" when null
  std::string_view pathname() const noexcept { return view(path_begin_, path_end_); }
  std::string_view search() const noexcept;    // "" or "?" + non-empty query
  std::string_view hash() const noexcept;      // "" or "#" + non-empty fragment

  // Record-level access (the URL record's fields).
  std::string_view scheme() const noexcept { return view(0, scheme_end_); }  // "https"
  bool is_special() const noexcept { return special_; }
  bool has_host() const noexcept { return host_type_ != HostType::kNone; }  // host non-null
  HostType host_type() const noexcept { return host_type_; }
  std::optional<std::uint16_t> port_number() const noexcept {
    if (port_ < 0) return std::nullopt;
    return static_cast<std::uint16_t>(port_);
  }
  bool has_opaque_path() const noexcept { return opaque_path_; }
  bool has_credentials() const noexcept {
    return username_end_ > username_begin_ || password_end_ > password_begin_;
  }
  std::optional<std::string_view> query() const noexcept;     // without "?", nullopt if null
  std::optional<std::string_view> fragment() const noexcept;  // without "#", nullopt if null
  // href without the fragment (the "exclude fragment" serialization).
  std::string_view href_without_fragment() const noexcept {
    return fragment_begin_ == kNpos ? std::string_view(href_) : view(0, fragment_begin_);
  }

  Origin origin() const;

  friend bool operator==(const Url& a, const Url& b) noexcept { return a.href_ == b.href_; }

 private:
  friend struct detail::UrlRecord;
  static constexpr std::uint32_t kNpos = 0xFFFFFFFFu;
  std::string_view view(std::uint32_t b, std::uint32_t e) const noexcept {
    return std::string_view(href_).substr(b, e - b);
  }

  std::string href_;
  std::uint32_t scheme_end_ = 0;  // index of the ':' after the scheme
  std::uint32_t username_begin_ = 0, username_end_ = 0;
  std::uint32_t password_begin_ = 0, password_end_ = 0;
  std::uint32_t host_begin_ = 0, host_end_ = 0;
  std::uint32_t path_begin_ = 0, path_end_ = 0;
  std::uint32_t query_begin_ = kNpos;     // index of '?'
  std::uint32_t fragment_begin_ = kNpos;  // index of '#'
  std::int32_t port_ = -1;
  HostType host_type_ = HostType::kNone;
  bool special_ = false;
  bool opaque_path_ = false;
};

// Default port of a special scheme, or nullopt (file and non-special schemes).
std::optional<std::uint16_t> default_port(std::string_view scheme) noexcept;
bool is_special_scheme(std::string_view scheme) noexcept;

// The percent-encode sets of the URL Standard.
enum class EncodeSet : std::uint8_t {
  kC0Control,
  kFragment,
  kQuery,
  kSpecialQuery,
  kPath,
  kUserinfo,
  kComponent,
  kFormUrlencoded,
};

// UTF-8 percent-encode every byte of `input` that is in `set` (bytes >= 0x80
// are always in every set) and append to `out`. With space_as_plus, U+0020
// becomes "+" (the application/x-www-form-urlencoded serializer).
void percent_encode_append(std::string_view input, EncodeSet set, std::string& out,
                           bool space_as_plus = false);
std::string percent_encode(std::string_view input, EncodeSet set);
// Percent-decode (bytes in, bytes out): "%XY" with two hex digits becomes the byte.
std::string percent_decode(std::string_view input);

// The host parser's domain-to-ASCII (UTS #46 ToASCII, non-transitional,
// beStrict = false). Returns nullopt on failure.
std::optional<std::string> domain_to_ascii(std::string_view domain_utf8);

}  // namespace fw::url
