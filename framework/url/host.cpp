// WHATWG URL Standard: host parsing (domains, IPv4, IPv6, opaque hosts) and
// domain-to-ASCII through libidn2.
#include <idn2.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "framework/url/url_internal.hpp"

namespace fw::url {

namespace detail {
namespace {

// ---- IPv6 --------------------------------------------------------------------------

bool parse_ipv6(std::string_view in, std::array<std::uint16_t, 8>& address) {
  address.fill(0);
  int piece_index = 0;
  int compress = -1;
  std::size_t p = 0;
  const std::size_t n = in.size();
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(in[i]) : -1; };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return false;
    p += 2;
    ++piece_index;
    compress = piece_index;
  }
  while (at(p) != -1) {
    if (piece_index == 8) return false;
    if (at(p) == ':') {
      if (compress != -1) return false;
      ++p;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0, length = 0;
    while (length < 4 && at(p) != -1 && is_ascii_hex(static_cast<unsigned>(at(p)))) {
      value = value * 16 + hex_value(static_cast<unsigned>(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return false;
      p -= length;
      if (piece_index > 6) return false;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return false;
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<unsigned>(at(p)))) return false;
        while (at(p) != -1 && is_ascii_digit(static_cast<unsigned>(at(p)))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) ipv4_piece = number;
          else if (ipv4_piece == 0) return false;
          else ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return false;
          ++p;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return false;
      break;
    } else if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return false;
    } else if (at(p) != -1) {
      return false;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress != -1) {
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return false;
  }
  return true;
}

void serialize_ipv6(const std::array<std::uint16_t, 8>& a, std::string& out) {
  // Find the first longest run of two or more zero pieces.
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (a[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && a[j] == 0) ++j;
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  out.push_back('[');
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && a[i] == 0) continue;
    ignore0 = false;
    if (best == i) {
      out.append(i == 0 ? "::" : ":");
      ignore0 = true;
      continue;
    }
    char buf[8];
    int len = 0;
    unsigned v = a[i];
    do {
      buf[len++] = "0123456789abcdef"[v & 15];
      v >>= 4;
    } while (v);
    while (len) out.push_back(buf[--len]);
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
}

// ---- IPv4 ----------------------------------------------------------------------------

// The IPv4 number parser. Returns false on failure; values are saturated at
// 2^32 (anything larger fails later anyway).
bool parse_ipv4_number(std::string_view in, std::uint64_t& value) {
  if (in.empty()) return false;
  unsigned radix = 10;
  if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
    in.remove_prefix(2);
    radix = 16;
  } else if (in.size() >= 2 && in[0] == '0') {
    in.remove_prefix(1);
    radix = 8;
  }
  value = 0;
  if (in.empty()) return true;
  for (char ch : in) {
    const auto c = static_cast<unsigned char>(ch);
    unsigned d;
    if (radix == 16) {
      if (!is_ascii_hex(c)) return false;
      d = hex_value(c);
    } else {
      if (!is_ascii_digit(c)) return false;
      d = c - '0';
      if (d >= radix) return false;
    }
    value = value * radix + d;
    if (value > 0xFFFFFFFFull) value = 0x100000000ull;  // saturate
  }
  return true;
}

// "ends in a number"
bool ends_in_a_number(std::string_view in) {
  if (in.empty()) return false;
  if (in.back() == '.') {
    in.remove_suffix(1);
    if (in.find('.') == std::string_view::npos && in.empty()) return false;
  }
  const std::size_t dot = in.rfind('.');
  // Parts of size 1 with an empty last part: "." alone → parts ["", ""].
  std::string_view last = dot == std::string_view::npos ? in : in.substr(dot + 1);
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last)
      if (!is_ascii_digit(static_cast<unsigned char>(c))) {
        all_digits = false;
        break;
      }
    if (all_digits) return true;
  }
  std::uint64_t v;
  return parse_ipv4_number(last, v);
}

// The IPv4 parser. Returns false on failure.
bool parse_ipv4(std::string_view in, std::uint32_t& address) {
  std::string_view parts[5];
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = in.find('.', start);
    const std::string_view part =
        in.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (count == 5) return false;
    parts[count++] = part;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts[count - 1].empty() && count > 1) --count;
  if (count > 4) return false;
  std::uint64_t numbers[4];
  for (std::size_t i = 0; i < count; ++i)
    if (!parse_ipv4_number(parts[i], numbers[i])) return false;
  for (std::size_t i = 0; i + 1 < count; ++i)
    if (numbers[i] > 255) return false;
  if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) return false;
  std::uint64_t ipv4 = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  address = static_cast<std::uint32_t>(ipv4);
  return true;
}

void serialize_ipv4(std::uint32_t a, std::string& out) {
  for (int i = 3; i >= 0; --i) {
    out.append(std::to_string((a >> (8 * i)) & 0xFF));
    if (i) out.push_back('.');
  }
}

// ß, ς, ZWNJ, ZWJ and capital sharp s: where transitional processing differs.
bool has_deviation_character(std::string_view s) {
  return s.find("\xC3\x9F") != std::string_view::npos ||          // U+00DF
         s.find("\xCF\x82") != std::string_view::npos ||          // U+03C2
         s.find("\xE2\x80\x8C") != std::string_view::npos ||     // U+200C
         s.find("\xE2\x80\x8D") != std::string_view::npos ||     // U+200D
         s.find("\xE1\xBA\x9E") != std::string_view::npos;       // U+1E9E
}

[[maybe_unused]] bool has_xn_label(std::string_view d) {
  std::size_t start = 0;
  while (start <= d.size()) {
    if (d.size() - start >= 4 && (d[start] | 0x20) == 'x' && (d[start + 1] | 0x20) == 'n' &&
        d[start + 2] == '-' && d[start + 3] == '-')
      return true;
    const std::size_t dot = d.find('.', start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return false;
}

// ---- Punycode (RFC 3492) ------------------------------------------------------------

constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700,
                        kInitialBias = 72, kInitialN = 128;

std::uint32_t adapt(std::uint32_t delta, std::uint32_t numpoints, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / numpoints;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (((kBase - kTMin + 1) * delta) / (delta + kSkew));
}

char encode_digit(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26); }

bool punycode_decode(std::string_view in, std::u32string& out) {
  out.clear();
  std::size_t b = in.rfind('-');
  if (b == std::string_view::npos) b = 0;
  for (std::size_t j = 0; j < b; ++j) {
    if (static_cast<unsigned char>(in[j]) >= 0x80) return false;
    out.push_back(static_cast<unsigned char>(in[j]));
  }
  std::uint64_t n = kInitialN, i = 0;
  std::uint32_t bias = kInitialBias;
  for (std::size_t in_pos = b > 0 ? b + 1 : 0; in_pos < in.size();) {
    const std::uint64_t oldi = i;
    std::uint64_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (in_pos >= in.size()) return false;
      const char c = in[in_pos++];
      std::uint32_t digit;
      if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0' + 26);
      else if (c >= 'a' && c <= 'z') digit = static_cast<std::uint32_t>(c - 'a');
      else if (c >= 'A' && c <= 'Z') digit = static_cast<std::uint32_t>(c - 'A');
      else return false;
      i += digit * w;
      if (i > 0x10FFFF * 64ull) return false;
      const std::uint32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
      if (digit < t) break;
      w *= kBase - t;
      if (w > 0x10FFFF * 64ull) return false;
    }
    const auto len = static_cast<std::uint32_t>(out.size() + 1);
    bias = adapt(static_cast<std::uint32_t>(i - oldi), len, oldi == 0);
    n += i / len;
    i %= len;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return false;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
    ++i;
  }
  return true;
}

bool punycode_encode(const std::u32string& in, std::string& out) {
  out.clear();
  for (char32_t c : in)
    if (c < 0x80) out.push_back(static_cast<char>(c));
  const std::size_t b = out.size();
  std::size_t h = b;
  if (b > 0) out.push_back('-');
  std::uint64_t n = kInitialN, delta = 0;
  std::uint32_t bias = kInitialBias;
  while (h < in.size()) {
    std::uint64_t m = 0x110000;
    for (char32_t c : in)
      if (c >= n && c < m) m = c;
    delta += (m - n) * (h + 1);
    if (delta > 0xFFFFFFFFull) return false;
    n = m;
    for (char32_t c : in) {
      if (c < n && ++delta > 0xFFFFFFFFull) return false;
      if (c == n) {
        std::uint64_t q = delta;
        for (std::uint32_t k = kBase;; k += kBase) {
          const std::uint32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
          if (q < t) break;
          out.push_back(encode_digit(static_cast<std::uint32_t>(t + (q - t) % (kBase - t))));
          q = (q - t) / (kBase - t);
        }
        out.push_back(encode_digit(static_cast<std::uint32_t>(q)));
        bias = adapt(static_cast<std::uint32_t>(delta), static_cast<std::uint32_t>(h + 1), h == b);
        delta = 0;
        ++h;
      }
    }
    ++delta;
    ++n;
  }
  return true;
}

// libidn2 on one domain or label: non-transitional, and transitional for an
// IDNA2008-disallowed code point when no deviation character is present.
int idn2_lookup(const std::string& in, std::string& result) {
  char* out = nullptr;
  int rc = idn2_to_ascii_8z(in.c_str(), &out, IDN2_NONTRANSITIONAL);
  if (rc == IDN2_DISALLOWED && !has_deviation_character(in)) {
    // libidn2 also applies IDNA2008's DISALLOWED test, which UTS #46 does
    // not: symbols such as U+2603 are valid in UTS #46 ("NV8") but refused
    // there. Its transitional mode does only the UTS #46 mapping and status
    // checks, and without a deviation character (the only code points on
    // which transitional and non-transitional processing differ) it gives
    // the non-transitional result.
    if (out) idn2_free(out);
    out = nullptr;
    rc = idn2_to_ascii_8z(in.c_str(), &out, IDN2_TRANSITIONAL);
  }
  if (rc == IDN2_OK) result.assign(out);
  if (out) idn2_free(out);
  return rc;
}

bool has_hyphen_issue(std::string_view label) {
  return !label.empty() && (label.front() == '-' || label.back() == '-' ||
                            (label.size() >= 4 && label[2] == '-' && label[3] == '-'));
}

// UTS #46 with CheckHyphens off, which libidn2 cannot switch off: a label
// that starts or ends with "-" or has "--" in its third and fourth positions
// is processed with its hyphens replaced by a letter it does not contain
// (hyphen and letter both map to themselves and are starters, so mapping and
// normalization keep their places), and the hyphens are put back into the
// decoded result, which is then encoded again.
bool label_to_ascii_hyphen_tolerant(std::string_view label, std::string& out) {
  if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
      label[3] == '-')
    return false;
  char placeholder = 0;
  for (char c = 'a'; c <= 'z' && !placeholder; ++c) {
    bool used = false;
    for (char d : label)
      if (ascii_lower(d) == c) used = true;
    if (!used) placeholder = c;
  }
  if (!placeholder) return false;
  std::string replaced(label);
  for (char& c : replaced)
    if (c == '-') c = placeholder;
  std::string ascii;
  if (idn2_lookup(replaced, ascii) != IDN2_OK) return false;
  ascii_lowercase(ascii);
  if (ascii.size() >= 4 && ascii.compare(0, 4, "xn--") == 0) {
    std::u32string cps;
    if (!punycode_decode(std::string_view(ascii).substr(4), cps)) return false;
    for (char32_t& c : cps)
      if (c == static_cast<unsigned char>(placeholder)) c = '-';
    std::string enc;
    if (!punycode_encode(cps, enc)) return false;
    out = "xn--" + enc;
    return true;
  }
  for (char& c : ascii)
    if (c == placeholder) c = '-';
  out = std::move(ascii);
  return true;
}

// Per-label fallback for a domain that libidn2 refused as a whole, used only
// when one of its labels has a hyphen that CheckHyphens would refuse.
bool domain_to_ascii_hyphen_tolerant(std::string_view domain, std::string& out) {
  // Labels are separated by "." and by the three code points that UTS #46 maps to ".".
  std::string dotted;
  for (std::size_t i = 0; i < domain.size();) {
    std::size_t j = i;
    const char32_t cp = utf8_decode_next(domain, j);
    if (cp == 0x3002 || cp == 0xFF0E || cp == 0xFF61) dotted.push_back('.');
    else dotted.append(domain.substr(i, j - i));
    i = j;
  }
  bool any_issue = false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = dotted.find('.', start);
    if (has_hyphen_issue(std::string_view(dotted).substr(
            start, dot == std::string::npos ? std::string::npos : dot - start)))
      any_issue = true;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (!any_issue) return false;
  out.clear();
  start = 0;
  while (true) {
    const std::size_t dot = dotted.find('.', start);
    const std::string_view label = std::string_view(dotted).substr(
        start, dot == std::string::npos ? std::string::npos : dot - start);
    bool ascii = true;
    for (char c : label)
      if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    std::string part;
    if (ascii) {
      part.assign(label);
      ascii_lowercase(part);
    } else if (has_hyphen_issue(label)) {
      if (!label_to_ascii_hyphen_tolerant(label, part)) return false;
    } else {
      if (idn2_lookup(std::string(label), part) != IDN2_OK) return false;
      ascii_lowercase(part);
    }
    out += part;
    if (dot == std::string::npos) break;
    out.push_back('.');
    start = dot + 1;
  }
  return true;
}

}  // namespace

bool parse_host(std::string_view input, bool is_opaque, std::string& out, HostType& type) {
  out.clear();
  if (!input.empty() && input[0] == '[') {
    if (input.back() != ']' || input.size() < 2) return false;
    std::array<std::uint16_t, 8> a;
    if (!parse_ipv6(input.substr(1, input.size() - 2), a)) return false;
    serialize_ipv6(a, out);
    type = HostType::kIpv6;
    return true;
  }
  if (is_opaque) {
    // opaque-host parser
    for (char c : input)
      if (is_forbidden_host_byte(static_cast<unsigned char>(c))) return false;
    const ByteTable& t = encode_table(EncodeSet::kC0Control);
    for (char c : input) {
      const auto b = static_cast<unsigned char>(c);
      if (t[b]) append_percent_byte(out, b);
      else out.push_back(c);
    }
    type = out.empty() ? HostType::kEmpty : HostType::kOpaque;
    return true;
  }
  // Fast path: an ASCII domain without percent-escapes is only lower-cased
  // (see domain_to_ascii), straight into `out`.
  bool plain = true;
  for (char c : input)
    if (static_cast<unsigned char>(c) >= 0x80 || c == '%') {
      plain = false;
      break;
    }
  if (plain) {
    if (input.empty()) return false;
    out.resize(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
      const char c = ascii_lower(input[i]);
      if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return false;
      out[i] = c;
    }
    if (ends_in_a_number(out)) {
      std::uint32_t v;
      if (!parse_ipv4(out, v)) return false;
      out.clear();
      serialize_ipv4(v, out);
      type = HostType::kIpv4;
      return true;
    }
    type = HostType::kDomain;
    return true;
  }
  // domain = UTF-8 decode without BOM of the percent-decoding of input.
  std::string domain;
  if (input.find('%') != std::string_view::npos) domain = percent_decode(input);
  else domain.assign(input);
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return false;
  if (ends_in_a_number(*ascii)) {
    std::uint32_t v;
    if (!parse_ipv4(*ascii, v)) return false;
    serialize_ipv4(v, out);
    type = HostType::kIpv4;
    return true;
  }
  out = std::move(*ascii);
  type = HostType::kDomain;
  return true;
}

}  // namespace detail

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  bool ascii = true;
  for (char c : domain)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  std::string result;
  if (ascii) {
    // An ASCII domain is only lower-cased: UTS #46 with the standard's options
    // (UseSTD3ASCIIRules, CheckHyphens and VerifyDnsLength off) maps ASCII to
    // lower case, and browsers (and the WPT data) leave ASCII "xn--" labels
    // undecoded and unvalidated.
    result.assign(domain);
    detail::ascii_lowercase(result);
  } else {
    if (!detail::is_valid_utf8(domain)) return std::nullopt;  // U+FFFD is disallowed
    if (domain.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string in(domain);
    if (detail::idn2_lookup(in, result) != IDN2_OK &&
        !detail::domain_to_ascii_hyphen_tolerant(in, result))
      return std::nullopt;
    detail::ascii_lowercase(result);
  }
  if (result.empty()) return std::nullopt;
  for (char c : result)
    if (detail::is_forbidden_domain_byte(static_cast<unsigned char>(c))) return std::nullopt;
  return result;
}

}  // namespace fw::url
