// WHATWG URL Standard, the basic URL parser and the URL serializer.
// Step comments follow the standard's wording so the code can be checked
// against it state by state.
#include "framework/url/url.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "framework/url/url_internal.hpp"

namespace fw::url {

namespace detail {

// ---- percent-encode sets -------------------------------------------------------

namespace {

// Builds the 256-entry membership table of one percent-encode set at compile time. Every byte
// below 0x20 or above 0x7E (C0 controls, DEL and every non-ASCII byte) is always in it, and each
// set adds its own listed ASCII characters. For example, a backtick is encoded in a fragment but
// kept in a query.
constexpr ByteTable make_table(EncodeSet set) {
  ByteTable t{};
  for (unsigned c = 0; c < 256; ++c) {
    bool enc = c < 0x20 || c > 0x7E;  // C0 control percent-encode set
    auto in = [&](std::string_view chars) { return chars.find(static_cast<char>(c)) != std::string_view::npos; };
    switch (set) {
      case EncodeSet::kC0Control:
        break;
      case EncodeSet::kFragment:
        enc = enc || in(" \"<>`");
        break;
      case EncodeSet::kQuery:
        enc = enc || in(" \"#<>");
        break;
      case EncodeSet::kSpecialQuery:
        enc = enc || in(" \"#<>'");
        break;
      case EncodeSet::kPath:
        enc = enc || in(" \"#<>?^`{}");
        break;
      case EncodeSet::kUserinfo:
        enc = enc || in(" \"#<>?^`{}/:;=@[\\]|");
        break;
      case EncodeSet::kComponent:
        enc = enc || in(" \"#<>?^`{}/:;=@[\\]|$%&+,");
        break;
      case EncodeSet::kFormUrlencoded:
        enc = enc || in(" \"#<>?^`{}/:;=@[\\]|$%&+,!'()~");
        break;
    }
    // Stores 1 for bytes to encode and 0 for bytes copied as they are; encode_byte and
    // percent_encode_append test the entry for non-zero.
    t[c] = enc ? 1 : 0;
  }
  return t;
}

// encode_table indexes this array by the numeric value of EncodeSet, so the entries must stay in
// the same order as the enumerators.
constexpr ByteTable kTables[] = {
    make_table(EncodeSet::kC0Control),    make_table(EncodeSet::kFragment),
    make_table(EncodeSet::kQuery),        make_table(EncodeSet::kSpecialQuery),
    make_table(EncodeSet::kPath),         make_table(EncodeSet::kUserinfo),
    make_table(EncodeSet::kComponent),    make_table(EncodeSet::kFormUrlencoded),
};

}  // namespace

// The argument must be one of the eight sets built above, since it is used directly as the array
// index.
const ByteTable& encode_table(EncodeSet set) noexcept {
  return kTables[static_cast<unsigned>(set)];
}

// ---- UTF-8 -----------------------------------------------------------------------

std::size_t utf8_sequence_length(std::string_view s, std::size_t i) noexcept {
  // Returns the length of the well-formed UTF-8 sequence starting at s[i], or 0 when it is
  // ill-formed or cut short; i must be below s.size(). Lead bytes 0x80-0xC1 and 0xF5-0xFF fall in
  // none of the ranges below and give 0.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  // n counts the bytes left from i, so cont(k) never reads past the end: a lone 0xE2 as the last
  // byte yields 0 rather than 3.
  const std::size_t n = s.size() - i;
  auto cont = [&](std::size_t k) {
    return k < n && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
  };
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    // After 0xE0 the second byte must be at least 0xA0, since smaller values encode code points
    // that fit in two bytes. After 0xED it must be at most 0x9F, which excludes the surrogate
    // range.
    if (b0 == 0xE0 && b1 < 0xA0) return 0;  // overlong
    if (b0 == 0xED && b1 > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    // The same idea applies to four-byte sequences: 0xF0 needs a second byte of at least 0x90 to
    // avoid overlong forms, and 0xF4 at most 0x8F so the result stays at or below U+10FFFF.
    if (b0 == 0xF0 && b1 < 0x90) return 0;
    if (b0 == 0xF4 && b1 > 0x8F) return 0;
    return 4;
  }
  return 0;
}

// basic_parse uses this check to decide whether the input needs a sanitized copy before parsing.
bool is_valid_utf8(std::string_view s) noexcept {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    // ASCII fast path, 8 bytes at a time.
    while (i + 8 <= n) {
      // memcpy loads eight bytes without any alignment requirement on the input. If any of them
      // has its high bit set, the word test fails and the byte-by-byte path takes over at i.
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    // The fast loop may already have consumed everything, e.g. 16 ASCII bytes leave i == n.
    if (i >= n) break;
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = utf8_sequence_length(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Rewrites s into out with each ill-formed sequence replaced by one replacement character; out is
// cleared first, so it can be a reused buffer.
void utf8_sanitize(std::string_view s, std::string& out) {
  out.clear();
  // The extra 8 bytes leave room for a couple of three-byte replacement characters before the
  // string has to regrow.
  out.reserve(s.size() + 8);
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t len = utf8_sequence_length(s, i);
    if (len) {
      out.append(s.data() + i, len);
      i += len;
      continue;
    }
    // The replacement character, written as its three UTF-8 bytes.
    out.append("\xEF\xBF\xBD");
    // Skip the maximal subpart of an ill-formed sequence (WHATWG Encoding's
    // UTF-8 decoder): a lead byte followed by the valid continuation bytes.
    const auto b0 = static_cast<unsigned char>(s[i]);
    // need is how many continuation bytes the lead byte asks for; lo and hi bound only the first
    // of them, mirroring utf8_sequence_length.
    std::size_t need = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) need = 1;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
      need = 2;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      need = 3;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    }
    // For "\xE2\x82A", the valid lead and one valid continuation are covered by a single
    // replacement, and 'A' is copied next. In "\xE0\x80", the second byte fails the 0xA0 lower
    // bound, so each of the two bytes becomes its own replacement.
    ++i;
    while (need > 0 && i < s.size()) {
      const auto b = static_cast<unsigned char>(s[i]);
      if (b < lo || b > hi) break;
      // After the first continuation byte the special bounds no longer apply, so later bytes only
      // need to lie in 0x80-0xBF.
      lo = 0x80;
      hi = 0xBF;
      ++i;
      --need;
    }
  }
}

// Decodes one code point at s[i] and advances i past it. An ill-formed byte yields U+FFFD and
// advances by exactly one, so callers always make progress. i must be below s.size().
char32_t utf8_decode_next(std::string_view s, std::size_t& i) noexcept {
  const std::size_t len = utf8_sequence_length(s, i);
  const auto b0 = static_cast<unsigned char>(s[i]);
  switch (len) {
    case 1:
      ++i;
      return b0;
    case 2: {
      // The masks drop the lead-byte marker bits and the 10 prefix of each continuation byte; e.g.
      // 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
      char32_t cp = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      i += 2;
      return cp;
    }
    case 3: {
      char32_t cp = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                    (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
      i += 3;
      return cp;
    }
    case 4: {
      char32_t cp = ((b0 & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
                    ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) |
                    (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
      i += 4;
      return cp;
    }
    default:
      ++i;
      return 0xFFFD;
  }
}

// Encodes cp as one to four UTF-8 bytes, chosen by its range; for example 0xE9 takes the two-byte
// branch and yields 0xC3 0xA9.
void utf8_append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// ---- the basic URL parser --------------------------------------------------------

namespace {

// Marks the position once p has reached the end. It is negative, so it cannot equal any byte value
// 0-255.
constexpr int kEof = -1;

// Covers every byte from NUL through space, which is the set trimmed from both ends of
// non-overridden input.
inline bool is_c0_or_space(unsigned char c) noexcept { return c <= 0x20; }

// Windows drive letter: an ASCII alpha followed by ':' or '|'.
inline bool is_windows_drive_letter(std::string_view s) noexcept {
  // Only exactly two characters qualify. "C|" passes here but fails the normalized test below,
  // which is how the path state knows to rewrite it as "C:".
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}
inline bool is_normalized_windows_drive_letter(std::string_view s) noexcept {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}
// "starts with a Windows drive letter"
inline bool starts_with_windows_drive_letter(std::string_view s) noexcept {
  // Accepts a drive letter alone or followed by a path, query or fragment delimiter: "C:/x" and
  // "c|" start with a drive letter, while "C:x" does not.
  if (s.size() < 2) return false;
  if (!is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

inline bool is_single_dot(std::string_view s) noexcept {
  // Accepts "." and its percent-encoded forms "%2e" and "%2E"; OR-ing with 0x20 maps only 'E' and
  // 'e' to 'e'.
  if (s.size() == 1) return s[0] == '.';
  return s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e';
}
inline bool is_double_dot(std::string_view s) noexcept {
  // Accepts every mix of '.' and "%2e" (either case) for the two dots: "..", ".%2e", "%2E." and
  // "%2e%2E".
  switch (s.size()) {
    case 2:
      return s[0] == '.' && s[1] == '.';
    case 4:
      return (s[0] == '.' && s[1] == '%' && s[2] == '2' && (s[3] | 0x20) == 'e') ||
             (s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e' && s[3] == '.');
    case 6:
      return s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e' && s[3] == '%' && s[4] == '2' &&
             (s[5] | 0x20) == 'e';
    default:
      return false;
  }
}

inline void encode_byte(std::string& out, unsigned char c, const ByteTable& table) {
  // Bytes in the table go through append_percent_byte; all others are copied unchanged.
  if (table[c]) append_percent_byte(out, c);
  else out.push_back(static_cast<char>(c));
}

// First path segment of a serialized path list ("" when the list is empty).
inline std::string_view first_segment(std::string_view path) noexcept {
  // The serialized path stores each segment as '/' plus its text, so the first segment runs from
  // index 1 to the next '/': "/C:/x" gives "C:", and "/abc" gives "abc".
  if (path.empty()) return {};
  const std::size_t next = path.find('/', 1);
  return path.substr(1, (next == std::string_view::npos ? path.size() : next) - 1);
}

// shorten a URL's path
inline void shorten_path(UrlRecord& url) {
  // Because the path list is stored serialized, popping the last item means cutting at the last
  // '/': "/a/b" becomes "/a", and "/a" becomes "".
  std::string& path = url.path;
  if (url.scheme == "file") {
    // path size 1 and path[0] a normalized Windows drive letter: keep it.
    if (path.size() == 3 && path[0] == '/' &&
        is_normalized_windows_drive_letter(std::string_view(path).substr(1)))
      return;
  }
  // An empty path has no item to remove, and rfind would find no '/' in it.
  if (path.empty()) return;
  path.resize(path.rfind('/'));
}

void copy_authority_from(UrlRecord& url, const Url& base) {
  // Copies the base URL's credentials, host, host type and port. A base without a port gives -1,
  // the record's "no port" value that the port state and the serializer also test for.
  url.username.assign(base.username());
  url.password.assign(base.password());
  url.host.assign(base.hostname());
  url.host_type = base.host_type();
  url.port = base.port_number() ? *base.port_number() : -1;
}
void copy_path_from(UrlRecord& url, const Url& base) { url.path.assign(base.pathname()); }
// Reproduces the base query exactly, keeping the difference between an absent query and an empty
// one, which has_query tracks.
void copy_query_from(UrlRecord& url, const Url& base) {
  if (auto q = base.query()) {
    url.query.assign(*q);
    url.has_query = true;
  } else {
    url.query.clear();
    url.has_query = false;
  }
}

// Per-thread buffers reused across parses so their capacity is kept. The parser's input view may
// point into input or sanitized, so these must not be modified while a parse is running.
struct Scratch {
  std::string input;   // the input after trimming / removal of tab and newline
  std::string buffer;  // the parser's buffer
  std::string sanitized;
};
Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

}  // namespace

// Runs the state machine over the input one byte at a time, writing into url. With state_override
// set, the parse starts in that state, skips trimming, treats '?' and '#' as ordinary bytes where
// tested, and may stop early with true once the overridden part is done. It returns false and
// stores a ParseError when error is not null.
bool basic_parse(std::string_view raw_input, const Url* base, UrlRecord& url, State state_override,
                 ParseError* error) {
  auto fail = [&](ParseError e) {
    if (error) *error = e;
    return false;
  };
  // The length limit is checked on the raw input, before any copy is made.
  if (raw_input.size() > Url::kMaxInputLength) return fail(ParseError::kInputTooLong);

  Scratch& sc = scratch();
  std::string_view input = raw_input;
  const bool overridden = state_override != State::kNone;

  // Input that is not UTF-8 is read as UTF-8 with replacement characters.
  if (!is_valid_utf8(input)) {
    // From here on, input views sc.sanitized, which stays valid until the next parse on this
    // thread.
    utf8_sanitize(input, sc.sanitized);
    input = sc.sanitized;
  }
  // Trimming applies only to a full parse, so setter-style overrides keep their leading and
  // trailing spaces.
  if (!overridden) {
    // Remove any leading and trailing C0 control or space.
    std::size_t b = 0, e = input.size();
    while (b < e && is_c0_or_space(static_cast<unsigned char>(input[b]))) ++b;
    while (e > b && is_c0_or_space(static_cast<unsigned char>(input[e - 1]))) --e;
    input = input.substr(b, e - b);
  }
  // Remove all ASCII tab or newline.
  bool has_tab_or_newline = false;
  for (char c : input)
    if (c == '\t' || c == '\n' || c == '\r') {
      has_tab_or_newline = true;
      break;
    }
  // The copy is made only when needed, so input without tabs or newlines is parsed straight from
  // the caller's memory or the sanitized copy.
  if (has_tab_or_newline) {
    std::string& tmp = sc.input;
    tmp.clear();
    tmp.reserve(input.size());
    for (char c : input)
      if (c != '\t' && c != '\n' && c != '\r') tmp.push_back(c);
    input = tmp;
  }

  State state = overridden ? state_override : State::kSchemeStart;
  // special caches is_special() and is updated wherever the scheme changes (scheme, no-scheme,
  // relative and file states), so the backslash and host rules below always see the current
  // scheme.
  bool special = url.is_special();  // kept in step with url.scheme
  std::string& buffer = sc.buffer;
  buffer.clear();
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  // Signed because states rewind with --p, and the scheme state even sets p to -1.
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(input.size());
  const ByteTable& path_table = encode_table(EncodeSet::kPath);

  // Looks at the byte after p, not at p itself, and returns false at the end of input.
  auto remaining_starts_with = [&](std::ptrdiff_t p, char ch) {
    return p + 1 < n && input[p + 1] == ch;
  };

  // Each iteration handles one position, with p == n standing for end of input (c == kEof). A
  // state that rewinds with --p at the end makes the next iteration see kEof again in its new
  // state. The end is therefore handled by each state in turn until one finishes without
  // rewinding, and the check after the switch then stops the loop.
  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = p < n ? static_cast<unsigned char>(input[p]) : kEof;
    switch (state) {
      case State::kSchemeStart:
        // Scheme characters are lowercased as they are collected, so "HTTP:" yields scheme "http".
        if (c != kEof && is_ascii_alpha(c)) {
          buffer.push_back(ascii_lower(static_cast<char>(c)));
          state = State::kScheme;
        } else if (!overridden) {
          state = State::kNoScheme;
          --p;
        } else {
          return fail(ParseError::kInvalidUrl);
        }
        break;

      case State::kScheme:
        if (c != kEof && (is_ascii_alnum(c) || c == '+' || c == '-' || c == '.')) {
          buffer.push_back(ascii_lower(static_cast<char>(c)));
        } else if (c == ':') {
          // A scheme is committed only at ':'. For example, "http:" with an "http" base continues
          // in special-relative-or-authority, while "mailto:x", with no '/' after the ':', gets an
          // opaque path.
          url.scheme = buffer;
          special = is_special_scheme(url.scheme);
          buffer.clear();
          if (url.scheme == "file") {
            state = State::kFile;
          } else if (special && base && base->scheme() == url.scheme) {
            state = State::kSpecialRelativeOrAuthority;
          } else if (special) {
            state = State::kSpecialAuthoritySlashes;
          } else if (remaining_starts_with(p, '/')) {
            state = State::kPathOrAuthority;
            // Skips the '/' already checked, so path-or-authority starts at the byte after it.
            ++p;
          } else {
            url.path.clear();
            url.opaque_path = true;
            state = State::kOpaquePath;
          }
        } else if (!overridden) {
          buffer.clear();
          state = State::kNoScheme;
          // The text was not a scheme after all (e.g. "a/b" with a base). The buffer is discarded,
          // and parsing restarts at index 0 once the loop's ++p runs.
          p = -1;  // start over from the first code point
        } else {
          return fail(ParseError::kInvalidUrl);
        }
        break;

      case State::kNoScheme:
        // Without a base, a relative input fails. A base with an opaque path can only be combined
        // with a fragment-only input such as "#x".
        if (!base || (base->has_opaque_path() && c != '#')) {
          return fail(ParseError::kMissingScheme);
        } else if (base->has_opaque_path() && c == '#') {
          // Takes everything but the fragment from the base; the fragment starts empty and then
          // receives the input after '#'.
          url.scheme.assign(base->scheme());
          special = base->is_special();
          url.path.assign(base->pathname());
          url.opaque_path = true;
          copy_query_from(url, *base);
          url.fragment.clear();
          url.has_fragment = true;
          state = State::kFragment;
        } else if (base->scheme() != "file") {
          state = State::kRelative;
          --p;
        } else {
          state = State::kFile;
          --p;
        }
        break;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with(p, '/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kRelative;
          --p;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kRelative:
        // During relative resolution the scheme always comes from the base, and what else is
        // copied depends on the first byte. For "?q" the base authority and path are kept and the
        // query is replaced. For "x" the last base segment is removed first, so base path "/a/b"
        // and input "x" give "/a/x".
        url.scheme.assign(base->scheme());
        special = base->is_special();
        if (c == '/') {
          state = State::kRelativeSlash;
        } else if (special && c == '\\') {
          state = State::kRelativeSlash;
        } else {
          copy_authority_from(url, *base);
          copy_path_from(url, *base);
          copy_query_from(url, *base);
          if (c == '?') {
            url.query.clear();
            url.has_query = true;
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment.clear();
            url.has_fragment = true;
            state = State::kFragment;
          } else if (c != kEof) {
            url.query.clear();
            url.has_query = false;
            shorten_path(url);
            state = State::kPath;
            --p;
          }
        }
        break;

      case State::kRelativeSlash:
        // For special schemes, a second '/' or '\' starts a new authority. A single slash followed
        // by anything else keeps the base authority and resolves the rest as an absolute path.
        if (special && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
        } else {
          copy_authority_from(url, *base);
          state = State::kPath;
          --p;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        // Both branches enter ignore-slashes. Here "//" is consumed, while anything else (e.g.
        // "http:example.com") is replayed there, so missing slashes are tolerated.
        if (c == '/' && remaining_starts_with(p, '/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kSpecialAuthorityIgnoreSlashes;
          --p;
        }
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --p;
        }
        break;

      case State::kAuthority:
        // At the start of the authority, the rest of it is scanned once for '@' before the first
        // delimiter. With none there are no credentials, and the current byte is replayed in the
        // host state, so the host is not buffered twice.
        if (!at_sign_seen && buffer.empty()) {
          // Fast path: no "@" before the end of the authority means no
          // credentials; go straight to the host state.
          std::ptrdiff_t e = p;
          bool at = false;
          while (e < n) {
            const char d = input[e];
            if (d == '/' || d == '?' || d == '#' || (special && d == '\\')) break;
            if (d == '@') {
              at = true;
              break;
            }
            ++e;
          }
          if (!at) {
            state = State::kHost;
            --p;
            break;
          }
        }
        if (c == '@') {
          // A second '@' means the first one belonged to the credentials, so it is kept as "%40":
          // "a@b@h" yields username "a%40b" and host "h".
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          const ByteTable& userinfo = encode_table(EncodeSet::kUserinfo);
          const char* b = buffer.data();
          const char* e = b + buffer.size();
          // Only the first ':' splits user from password. Later ones go into the password and are
          // percent-encoded by the userinfo set, so "u:p:q@h" gives username "u" and a password of
          // "p", an encoded ':' and "q".
          if (!password_token_seen) {
            const char* colon = std::find(b, e, ':');
            append_encoded(url.username, b, colon, userinfo);
            if (colon != e) {
              password_token_seen = true;
              b = colon + 1;
            } else {
              b = e;
            }
          }
          append_encoded(url.password, b, e, userinfo);
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                   (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return fail(ParseError::kMissingHost);
          // Rewinds so the host state re-reads the text after the last '@'. With buffer "host" and
          // c '/', p moves back 5, and the loop's ++p lands on 'h'.
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::kHost:
      case State::kHostname:
        // Under an override, file URLs send the host text through the file-host state instead,
        // which handles drive letters and "localhost".
        if (overridden && url.scheme == "file") {
          --p;
          state = State::kFileHost;
        } else if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return fail(ParseError::kMissingHost);
          // The hostname override stops at the host and never accepts a port.
          if (state_override == State::kHostname) return fail(ParseError::kInvalidHost);
          if (!parse_host(buffer, !special, url.host, url.host_type))
            return fail(ParseError::kInvalidHost);
          buffer.clear();
          state = State::kPort;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                   (special && c == '\\')) {
          --p;
          if (special && buffer.empty()) return fail(ParseError::kMissingHost);
          // Under an override, an empty host is refused while the record still has credentials or
          // a port.
          if (overridden && buffer.empty() && (url.includes_credentials() || url.port >= 0))
            return fail(ParseError::kMissingHost);
          if (!parse_host(buffer, !special, url.host, url.host_type))
            return fail(ParseError::kInvalidHost);
          buffer.clear();
          state = State::kPathStart;
          if (overridden) return true;
        } else {
          // Bracket tracking changes only at '[' and ']'; the scan below stops at each of them, so
          // every bracket is seen here.
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          // Append the run of ordinary host bytes in one go.
          std::ptrdiff_t e = p + 1;
          while (e < n) {
            const char d = input[e];
            if (d == ':' || d == '/' || d == '?' || d == '#' || d == '[' || d == ']' ||
                (special && d == '\\'))
              break;
            ++e;
          }
          buffer.append(input.data() + p, static_cast<std::size_t>(e - p));
          p = e - 1;
        }
        break;

      case State::kPort:
        if (c != kEof && is_ascii_digit(c)) {
          buffer.push_back(static_cast<char>(c));
        } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                   (special && c == '\\') || overridden) {
          if (!buffer.empty()) {
            // Digits are accumulated with a check after each one, so a long run like "99999999999"
            // fails at the sixth digit, long before the uint32 could overflow.
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              if (port > 65535) return fail(ParseError::kInvalidPort);
            }
            const auto def = default_port(url.scheme);
            url.port = (def && *def == port) ? -1 : static_cast<std::int32_t>(port);
            buffer.clear();
            if (overridden) return true;
          }
          // Reached under an override when no digit was read at all, e.g. a port override given
          // "x".
          if (overridden) return fail(ParseError::kInvalidPort);
          state = State::kPathStart;
          --p;
        } else {
          return fail(ParseError::kInvalidPort);
        }
        break;

      case State::kFile:
        // Any input reaching this state gets the file scheme and an empty host, until the input or
        // the base supplies a host.
        url.scheme = "file";
        special = true;
        url.host.clear();
        url.host_type = HostType::kEmpty;
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base && base->scheme() == "file") {
          url.host.assign(base->hostname());
          url.host_type = base->host_type();
          copy_path_from(url, *base);
          copy_query_from(url, *base);
          if (c == '?') {
            url.query.clear();
            url.has_query = true;
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment.clear();
            url.has_fragment = true;
            state = State::kFragment;
          } else if (c != kEof) {
            url.query.clear();
            url.has_query = false;
            if (!starts_with_windows_drive_letter(input.substr(p))) shorten_path(url);
            else url.path.clear();
            state = State::kPath;
            --p;
          }
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
        } else {
          if (base && base->scheme() == "file") {
            url.host.assign(base->hostname());
            url.host_type = base->host_type();
            const std::string_view base0 = first_segment(base->pathname());
            if (!starts_with_windows_drive_letter(input.substr(p)) &&
                is_normalized_windows_drive_letter(base0)) {
              url.path.push_back('/');
              url.path.append(base0);
            }
          }
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (!overridden && is_windows_drive_letter(buffer)) {
            state = State::kPath;  // the buffer is kept for the path state
          } else if (buffer.empty()) {
            url.host.clear();
            url.host_type = HostType::kEmpty;
            if (overridden) return true;
            state = State::kPathStart;
          } else {
            if (!parse_host(buffer, !special, url.host, url.host_type))
              return fail(ParseError::kInvalidHost);
            if (url.host == "localhost") {
              url.host.clear();
              url.host_type = HostType::kEmpty;
            }
            if (overridden) return true;
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::kPathStart:
        // Special URLs always enter the path state. A leading '/' or '\' is consumed here because
        // the path state adds the '/' of each segment itself.
        if (special) {
          state = State::kPath;
          if (c != '/' && c != '\\') --p;
        } else if (!overridden && c == '?') {
          url.query.clear();
          url.has_query = true;
          state = State::kQuery;
        } else if (!overridden && c == '#') {
          url.fragment.clear();
          url.has_fragment = true;
          state = State::kFragment;
        } else if (c != kEof) {
          state = State::kPath;
          // A non-special path's first '/' is consumed; any other byte is replayed so its segment
          // begins with it.
          if (c != '/') --p;
        } else if (overridden && url.host_type == HostType::kNone) {
          // The pathname override on a hostless URL, at end of input, records one empty segment.
          url.path.push_back('/');  // append the empty string to url's path
        }
        break;

      case State::kPath: {
        const bool slashish = c == '/' || (special && c == '\\');
        if (c == kEof || slashish || (!overridden && (c == '?' || c == '#'))) {
          // A ".." segment drops the previous segment. When it is last (not followed by a slash),
          // an empty segment is added, so "/a/b/.." becomes "/a/" and "/a/b/../c" becomes "/a/c".
          if (is_double_dot(buffer)) {
            shorten_path(url);
            if (!slashish) url.path.push_back('/');
          } else if (is_single_dot(buffer) && !slashish) {
            url.path.push_back('/');
          } else if (!is_single_dot(buffer)) {
            // The first segment of a file path, like "C|", is normalized to "C:". buffer[1] exists
            // because a drive letter is exactly two bytes.
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer))
              buffer[1] = ':';
            url.path.push_back('/');
            url.path.append(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url.query.clear();
            url.has_query = true;
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment.clear();
            url.has_fragment = true;
            state = State::kFragment;
          }
        } else {
          // The run of bytes up to the next segment end goes in one go.
          std::ptrdiff_t e = p + 1;
          while (e < n) {
            const char d = input[e];
            if (d == '/' || (special && d == '\\') || (!overridden && (d == '?' || d == '#')))
              break;
            ++e;
          }
          // '%' and '.' are not in the path set, so a "%2e" typed in the input reaches the dot
          // tests above unchanged.
          append_encoded(buffer, input.data() + p, input.data() + e, path_table);
          p = e - 1;
        }
        break;
      }

      case State::kOpaquePath:
        if (c == '?') {
          url.query.clear();
          url.has_query = true;
          state = State::kQuery;
        } else if (c == '#') {
          url.fragment.clear();
          url.has_fragment = true;
          state = State::kFragment;
        } else if (c == ' ') {
          // A space right before '?' or '#' becomes "%20"; other spaces stay literal.
          const int next = p + 1 < n ? static_cast<unsigned char>(input[p + 1]) : kEof;
          if (next == '?' || next == '#') url.path.append("%20");
          else url.path.push_back(' ');
        } else if (c != kEof) {
          // Opaque paths encode only C0 controls and bytes above 0x7E.
          encode_byte(url.path, static_cast<unsigned char>(c),
                      encode_table(EncodeSet::kC0Control));
        }
        break;

      case State::kQuery: {
        // End of input leaves the query as built; only a non-overridden '#' moves on to the
        // fragment.
        if ((!overridden && c == '#') || c == kEof) {
          if (c == '#') {
            url.fragment.clear();
            url.has_fragment = true;
            state = State::kFragment;
          }
        } else {
          // Special schemes also encode the apostrophe in queries.
          const ByteTable& t =
              encode_table(special ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
          // Encode the whole run up to the next '#' in one go.
          std::ptrdiff_t e = p;
          while (e < n && (overridden || input[e] != '#')) ++e;
          // Under an override '#' does not end the query, so the whole remainder is encoded into
          // it.
          append_encoded(url.query, input.data() + p, input.data() + e, t);
          p = e - 1;
        }
        break;
      }

      case State::kFragment:
        if (c != kEof) {
          const ByteTable& t = encode_table(EncodeSet::kFragment);
          // Everything after '#' belongs to the fragment, so the rest of the input is encoded in
          // one call and p jumps to its last byte.
          append_encoded(url.fragment, input.data() + p, input.data() + n, t);
          p = n - 1;
        }
        break;

      case State::kNone:
        // No transition sets kNone, and a kNone override starts at scheme start, so this case
        // reports an invalid URL if ever reached.
        return fail(ParseError::kInvalidUrl);
    }
    // Stops once the end-of-input position has been handled without a rewind.
    if (p >= n) break;
  }
  return true;
}

// Serializes the record into u's href and records the offset of each part inside it; Url's
// accessors slice those spans as views without parsing again.
void UrlRecord::to_url(Url& u) const {
  std::string& h = u.href_;
  h.clear();
  h.reserve(scheme.size() + username.size() + password.size() + host.size() + path.size() +
            query.size() + fragment.size() + 16);
  h.append(scheme);
  // scheme_end_ points at the ':', so the scheme view excludes it.
  u.scheme_end_ = static_cast<std::uint32_t>(h.size());
  h.push_back(':');
  u.special_ = is_special_scheme(scheme);
  u.host_type_ = host_type;
  u.port_ = port;
  u.opaque_path_ = opaque_path;
  if (host_type != HostType::kNone) {
    h.append("//");
    u.username_begin_ = static_cast<std::uint32_t>(h.size());
    h.append(username);
    u.username_end_ = static_cast<std::uint32_t>(h.size());
    // Without a password, the password span is empty at username_end_ and no ':' is written.
    if (!password.empty()) {
      h.push_back(':');
      u.password_begin_ = static_cast<std::uint32_t>(h.size());
      h.append(password);
      u.password_end_ = static_cast<std::uint32_t>(h.size());
    } else {
      u.password_begin_ = u.password_end_ = u.username_end_;
    }
    if (!username.empty() || !password.empty()) h.push_back('@');
    u.host_begin_ = static_cast<std::uint32_t>(h.size());
    h.append(host);
    u.host_end_ = static_cast<std::uint32_t>(h.size());
    // The port digits are produced last-first, then pushed back in order. A port is at most 65535,
    // so five of the eight slots suffice.
    if (port >= 0) {
      h.push_back(':');
      char digits[8];
      int len = 0;
      unsigned v = static_cast<unsigned>(port);
      do {
        digits[len++] = static_cast<char>('0' + v % 10);
        v /= 10;
      } while (v);
      while (len) h.push_back(digits[--len]);
    }
  } else {
    // A hostless URL has all of its authority spans empty, at the point just after "scheme:".
    const auto at = static_cast<std::uint32_t>(h.size());
    u.username_begin_ = u.username_end_ = u.password_begin_ = u.password_end_ = at;
    u.host_begin_ = u.host_end_ = at;
    // A hostless path starting with "//" would reparse as an authority, so "/." is inserted before
    // it. path_begin_ is set after the insertion, so pathname() still returns "//...".
    if (!opaque_path && path.size() > 1 && path[0] == '/' && path[1] == '/') h.append("/.");
  }
  u.path_begin_ = static_cast<std::uint32_t>(h.size());
  h.append(path);
  u.path_end_ = static_cast<std::uint32_t>(h.size());
  if (has_query) {
    u.query_begin_ = static_cast<std::uint32_t>(h.size());
    h.push_back('?');
    h.append(query);
  } else {
    // kNpos marks an absent query, distinct from "?" with an empty query, whose begin is the '?'
    // position.
    u.query_begin_ = Url::kNpos;
  }
  if (has_fragment) {
    u.fragment_begin_ = static_cast<std::uint32_t>(h.size());
    h.push_back('#');
    h.append(fragment);
  } else {
    u.fragment_begin_ = Url::kNpos;
  }
}

}  // namespace detail

// ---- public API ----------------------------------------------------------------------

std::string_view to_string(ParseError error) noexcept {
  // Maps each parse error to the message that parse_failure puts into the failure result.
  switch (error) {
    case ParseError::kInvalidUrl:
      return "invalid URL";
    case ParseError::kMissingScheme:
      return "relative URL without a base";
    case ParseError::kInvalidHost:
      return "invalid host";
    case ParseError::kInvalidPort:
      return "invalid port";
    case ParseError::kMissingHost:
      return "missing host";
    case ParseError::kInputTooLong:
      return "input too long";
  }
  // Reached only for a value outside the listed enumerators.
  return "invalid URL";
}

bool is_special_scheme(std::string_view s) noexcept {
  // Dispatching on length first rejects most non-special schemes with at most one or two
  // comparisons.
  switch (s.size()) {
    case 2:
      return s == "ws";
    case 3:
      return s == "ftp" || s == "wss";
    case 4:
      return s == "http" || s == "file";
    case 5:
      return s == "https";
    default:
      return false;
  }
}

// Schemes without a default port, "file" included, give nullopt, so the port state never drops
// their port.
std::optional<std::uint16_t> default_port(std::string_view s) noexcept {
  if (s == "http" || s == "ws") return 80;
  if (s == "https" || s == "wss") return 443;
  if (s == "ftp") return 21;
  return std::nullopt;
}

namespace {
// One record per thread is shared by parse and can_parse. Each call clears it first, and to_url
// copies its strings into the Url before the record can be reused.
detail::UrlRecord& scratch_record() {
  thread_local detail::UrlRecord record;
  return record;
}
}  // namespace

namespace {
// Every parse error maps to InvalidArgument, with the text from to_string.
fw::detail::Unexpected<fw::Error> parse_failure(ParseError reason) {
  return fw::fail(fw::ErrorCode::InvalidArgument, std::string(to_string(reason)));
}
}  // namespace

fw::Result<Url> Url::parse(std::string_view input, const Url* base) {
  detail::UrlRecord& rec = scratch_record();
  rec.clear();
  // err starts as kInvalidUrl, so a failure that never sets it still has a reason.
  ParseError err = ParseError::kInvalidUrl;
  if (!detail::basic_parse(input, base, rec, detail::State::kNone, &err)) return parse_failure(err);
  Url url;
  rec.to_url(url);
  return url;
}

fw::Result<Url> Url::parse(std::string_view input, std::string_view base) {
  // The base is parsed into its own Url first, so the second parse can reuse the thread's scratch
  // record while b stays intact. An unparsable base reports kInvalidUrl.
  auto b = parse(base);
  if (!b) return parse_failure(ParseError::kInvalidUrl);
  return parse(input, &*b);
}

// Runs the same parse without building a Url and records no error.
bool Url::can_parse(std::string_view input, const Url* base) {
  detail::UrlRecord& rec = scratch_record();
  rec.clear();
  return detail::basic_parse(input, base, rec, detail::State::kNone, nullptr);
}

std::string_view Url::host() const noexcept {
  if (host_type_ == HostType::kNone) return {};
  // With a port, the host view runs to path_begin_ and so includes ":port", e.g. "h:8080"; without
  // one it ends at host_end_.
  return view(host_begin_, port_ >= 0 ? path_begin_ : host_end_);
}

std::string_view Url::port() const noexcept {
  if (port_ < 0) return {};
  // host_end_ is the ':' before the digits, so +1 skips it.
  return view(host_end_ + 1, path_begin_);
}

std::string_view Url::search() const noexcept {
  if (query_begin_ == kNpos) return {};
  const std::uint32_t end = fragment_begin_ == kNpos ? static_cast<std::uint32_t>(href_.size())
                                                     : fragment_begin_;
  // A lone "?" gives "" as search, while query() returns an empty string for it.
  if (end - query_begin_ <= 1) return {};
  return view(query_begin_, end);
}

std::string_view Url::hash() const noexcept {
  // Likewise, a lone "#" gives an empty hash, while fragment() returns an empty string.
  if (fragment_begin_ == kNpos || href_.size() - fragment_begin_ <= 1) return {};
  return view(fragment_begin_, static_cast<std::uint32_t>(href_.size()));
}

std::optional<std::string_view> Url::query() const noexcept {
  if (query_begin_ == kNpos) return std::nullopt;
  const std::uint32_t end = fragment_begin_ == kNpos ? static_cast<std::uint32_t>(href_.size())
                                                     : fragment_begin_;
  // +1 skips the '?'; an absent query is nullopt, which search() cannot express.
  return view(query_begin_ + 1, end);
}

std::optional<std::string_view> Url::fragment() const noexcept {
  if (fragment_begin_ == kNpos) return std::nullopt;
  return view(fragment_begin_ + 1, static_cast<std::uint32_t>(href_.size()));
}

Origin Url::origin() const {
  const std::string_view s = scheme();
  // Only blob and the five schemes listed below are considered; "file" and every other scheme get
  // an opaque origin.
  if (s == "blob") {
    // Parse the path serialization; an http(s) URL gives its origin.
    auto inner = Url::parse(pathname());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    return Origin();
  }
  if (s == "ftp" || s == "http" || s == "https" || s == "ws" || s == "wss")
    return Origin(std::string(s), std::string(hostname()), port_number());
  return Origin();
}

std::string Origin::ascii_serialization() const {
  // Opaque origins serialize as "null".
  if (opaque_) return "null";
  std::string out;
  out.reserve(scheme_.size() + host_.size() + 10);
  out.append(scheme_);
  out.append("://");
  out.append(host_);
  if (port_) {
    out.push_back(':');
    out.append(std::to_string(*port_));
  }
  return out;
}

void percent_encode_append(std::string_view input, EncodeSet set, std::string& out,
                           bool space_as_plus) {
  const auto& t = detail::encode_table(set);
  for (char ch : input) {
    const auto c = static_cast<unsigned char>(ch);
    // The space check comes before the table, so '+' wins even in sets that would encode a space.
    if (space_as_plus && c == ' ') out.push_back('+');
    else if (t[c]) detail::append_percent_byte(out, c);
    else out.push_back(ch);
  }
}

std::string percent_encode(std::string_view input, EncodeSet set) {
  std::string out;
  // The reserve covers the whole output when no byte needs encoding.
  out.reserve(input.size());
  percent_encode_append(input, set, out);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    // Only a '%' followed by two hex digits is decoded: "%41" gives "A", while "%4G" or a trailing
    // "%4" is copied unchanged.
    if (c == '%' && i + 2 < input.size() &&
        detail::is_ascii_hex(static_cast<unsigned char>(input[i + 1])) &&
        detail::is_ascii_hex(static_cast<unsigned char>(input[i + 2]))) {
      out.push_back(static_cast<char>(
          (detail::hex_value(static_cast<unsigned char>(input[i + 1])) << 4) |
          detail::hex_value(static_cast<unsigned char>(input[i + 2]))));
      // Skips the two hex digits; the loop's ++i then moves past the last of them.
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace fw::url
