// WHATWG URL Pattern standard. Step comments follow the standard's wording.
#include "framework/url/url_pattern.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "framework/url/pattern_matcher.hpp"
#include "framework/url/url_internal.hpp"

namespace fw::url {

namespace detail {
bool is_id_start(char32_t cp);
bool is_id_continue(char32_t cp);
}  // namespace detail

namespace {

using detail::ComponentMatcher;
using detail::ComponentOptions;
using detail::Part;
using detail::PartModifier;
using detail::PartType;

// Every refusal of a pattern or of its input is the caller's argument being refused.
fw::Error invalid(std::string message) {
  return fw::Error{std::move(message), fw::ErrorCode::InvalidArgument};
}

// ---- canonicalization (the encoding callbacks) --------------------------------------

using Canonicalizer = bool (*)(std::string_view value, std::string& out);

// Returns the input itself when it is valid UTF-8; otherwise it writes a sanitized copy into buf
// and returns a view of buf. The result is then only valid while buf lives, so callers must keep
// buf in scope until they have used the view.
std::string_view utf8_or_sanitized(std::string_view s, std::string& buf) {
  if (detail::is_valid_utf8(s)) return s;
  detail::utf8_sanitize(s, buf);
  return buf;
}

// A bare scheme is not a URL, so "://dummy.test" is appended and the whole string goes through the
// URL parser; only the parsed scheme is kept. Text that cannot be a scheme makes the parse fail
// and returns false. Empty input gives empty output without parsing.
bool canonicalize_protocol(std::string_view value, std::string& out) {
  out.clear();
  if (value.empty()) return true;
  std::string input(value);
  input += "://dummy.test";
  auto url = Url::parse(input);
  if (!url) return false;
  out.assign(url->scheme());
  return true;
}

// Never fails. Invalid UTF-8 is sanitized first, then every character outside the userinfo encode
// set is percent-encoded into out.
bool canonicalize_userinfo(std::string_view value, std::string& out) {
  out.clear();
  std::string buf;
  percent_encode_append(utf8_or_sanitized(value, buf), EncodeSet::kUserinfo, out);
  return true;
}

bool canonicalize_hostname(std::string_view value, std::string& out) {
  out.clear();
  if (value.empty()) return true;
  // Set the hostname of a special dummy URL (so that the host goes through
  // domain-to-ASCII, as the standard's examples and WPT expect).
  detail::UrlRecord rec;
  rec.scheme = "https";
  rec.host = "dummy.test";
  rec.host_type = HostType::kDomain;
  // The basic parser runs with a hostname state override against the dummy special URL, so the
  // parsed host replaces "dummy.test" in rec.host. A value the host parser rejects returns false
  // and leaves out empty.
  if (!detail::basic_parse(value, nullptr, rec, detail::State::kHostname)) return false;
  out = rec.host;
  return true;
}

// Accepts only '[', ']', ':' and hex digits, and lowercases each one, so "[::AB]" becomes
// "[::ab]". Any other byte returns false at once, with out holding the characters copied so far.
bool canonicalize_ipv6_hostname(std::string_view value, std::string& out) {
  out.clear();
  for (char c : value) {
    if (c != '[' && c != ']' && c != ':' && !detail::is_ascii_hex(static_cast<unsigned char>(c)))
      return false;
    out.push_back(detail::ascii_lower(c));
  }
  return true;
}

// The scheme is set from protocol before the port-state parse, so the parser knows which scheme
// the port belongs to. A negative rec.port after parsing means no port was stored, and out stays
// empty.
bool canonicalize_port_for(std::string_view value, std::string_view protocol, std::string& out) {
  out.clear();
  if (value.empty()) return true;
  detail::UrlRecord rec;
  rec.scheme.assign(protocol);
  if (!detail::basic_parse(value, nullptr, rec, detail::State::kPort)) return false;
  if (rec.port >= 0) out = std::to_string(rec.port);
  return true;
}

// Runs with an empty protocol, so no scheme is known while the port is parsed.
bool canonicalize_port(std::string_view value, std::string& out) {
  return canonicalize_port_for(value, {}, out);
}

bool canonicalize_pathname(std::string_view value, std::string& out) {
  out.clear();
  if (value.empty()) return true;
  // A value without a leading '/' gets the prefix "/-" so the path-start state reads it as an
  // absolute path, and the two added characters are removed afterwards. For example "a b" becomes
  // "/-a b", parses to "/-a%20b", and yields "a%20b". The std::min keeps substr in range if the
  // parsed path is shorter than two bytes.
  const bool leading_slash = value[0] == '/';
  std::string modified = leading_slash ? std::string() : std::string("/-");
  modified.append(value);
  detail::UrlRecord rec;
  if (!detail::basic_parse(modified, nullptr, rec, detail::State::kPathStart)) return false;
  out = leading_slash ? rec.path : rec.path.substr(std::min<std::size_t>(2, rec.path.size()));
  return true;
}

bool canonicalize_opaque_pathname(std::string_view value, std::string& out) {
  out.clear();
  if (value.empty()) return true;
  detail::UrlRecord rec;
  // With opaque_path set, the value is parsed as one opaque path in the opaque-path state, so it
  // is not split at '/' into segments.
  rec.opaque_path = true;
  if (!detail::basic_parse(value, nullptr, rec, detail::State::kOpaquePath)) return false;
  out = rec.path;
  return true;
}

bool canonicalize_search(std::string_view value, std::string& out) {
  out.clear();
  if (value.empty()) return true;
  detail::UrlRecord rec;
  // has_query is set before the query-state parse so the result is collected in rec.query. Callers
  // remove any leading '?' before this point.
  rec.has_query = true;
  if (!detail::basic_parse(value, nullptr, rec, detail::State::kQuery)) return false;
  out = rec.query;
  return true;
}

bool canonicalize_hash(std::string_view value, std::string& out) {
  out.clear();
  if (value.empty()) return true;
  detail::UrlRecord rec;
  // has_fragment is set before the fragment-state parse so the result is collected in
  // rec.fragment. Callers remove any leading '#' before this point.
  rec.has_fragment = true;
  if (!detail::basic_parse(value, nullptr, rec, detail::State::kFragment)) return false;
  out = rec.fragment;
  return true;
}

// ---- tokenizer -----------------------------------------------------------------------------

enum class TokenType : std::uint8_t {
  // Token kinds: '{' and '}', the body of a "(...)" group, the name after ':', a plain code point,
  // the code point after a backslash, the '+' or '?' modifiers, '*', end of input, and
  // kInvalidChar, which only the lenient policy emits.
  kOpen,
  kClose,
  kRegexp,
  kName,
  kChar,
  kEscapedChar,
  kOtherModifier,
  kAsterisk,
  kEnd,
  kInvalidChar,
};

struct Token {
  // index is the byte offset where the token's text starts in the input, backslash or ':' or '('
  // included. value is a view into the tokenizer's input, so tokens must not outlive the input
  // string.
  TokenType type;
  std::size_t index;
  std::string_view value;
};

// kStrict stops at the first syntax error and reports it. kLenient turns each error into a
// kInvalidChar token and keeps tokenizing.
enum class TokenPolicy : std::uint8_t { kStrict, kLenient };

// '$' and '_' are allowed anywhere. The first code point must be ID_Start; later ones may be
// ID_Continue, ZWNJ (U+200C) or ZWJ (U+200D). So ":foo1" names "foo1", while ":1foo" has no valid
// first code point and fails.
bool is_valid_name_code_point(char32_t cp, bool first) {
  if (cp == '$' || cp == '_') return true;
  if (first) return detail::is_id_start(cp);
  return detail::is_id_continue(cp) || cp == 0x200C || cp == 0x200D;
}

class Tokenizer {
 public:
  Tokenizer(std::string_view input, TokenPolicy policy) : input_(input), policy_(policy) {}

  // index_ is the byte where the current token starts and next_index_ is the byte just past the
  // code point read last. Every add moves index_ forward, and each loop pass emits at least one
  // token. Reserving size+1 fits one token per byte plus the end token.
  bool run(std::vector<Token>& out, std::string& err) {
    tokens_ = &out;
    out.clear();
    out.reserve(input_.size() + 1);
    const std::size_t n = input_.size();
    while (index_ < n) {
      seek_and_get_next(index_);
      if (cp_ == '*') {
        add_defaults(TokenType::kAsterisk);
        continue;
      }
      if (cp_ == '+' || cp_ == '?') {
        add_defaults(TokenType::kOtherModifier);
        continue;
      }
      if (cp_ == '\\') {
        // A backslash as the last code point has nothing to escape. In lenient mode it becomes an
        // invalid-char token covering just the backslash.
        if (next_index_ >= n) {  // index is the last code point
          if (!tokenizing_error(next_index_, index_, err)) return false;
          continue;
        }
        // The value is only the escaped code point, while the token index stays at the backslash.
        // For example "\*" yields kEscapedChar "*" at offset 0.
        const std::size_t escaped_index = next_index_;
        get_next();
        add_default_length(TokenType::kEscapedChar, next_index_, escaped_index);
        continue;
      }
      if (cp_ == '{') {
        add_defaults(TokenType::kOpen);
        continue;
      }
      if (cp_ == '}') {
        add_defaults(TokenType::kClose);
        continue;
      }
      if (cp_ == ':') {
        // Reads name code points after ':' until one is not valid. For ":id/" the scan stops at
        // '/', the token value is "id", and tokenizing resumes at '/'.
        std::size_t name_position = next_index_;
        const std::size_t name_start = name_position;
        while (name_position < n) {
          seek_and_get_next(name_position);
          if (!is_valid_name_code_point(cp_, name_position == name_start)) break;
          name_position = next_index_;
        }
        // Nothing valid followed ':', as in ":/" or a trailing ':'. In lenient mode the
        // invalid-char token is just ":".
        if (name_position <= name_start) {
          if (!tokenizing_error(name_start, index_, err)) return false;
          continue;
        }
        add_default_length(TokenType::kName, name_position, name_start);
        continue;
      }
      if (cp_ == '(') {
        // depth counts open parentheses, so the body ends at the matching ')'. Non-ASCII code
        // points, a '?' right after the opening '(', and a backslash at the end are rejected. A
        // nested '(' is accepted only when a '?' follows it.
        int depth = 1;
        std::size_t regexp_position = next_index_;
        const std::size_t regexp_start = regexp_position;
        bool error = false;
        while (regexp_position < n) {
          seek_and_get_next(regexp_position);
          if (cp_ >= 0x80) {
            // Every regexp error passes regexp_start as the resume point. In lenient mode the
            // invalid-char token is the '(' alone, and the body is tokenized again as ordinary
            // tokens.
            if (!tokenizing_error(regexp_start, index_, err)) return false;
            error = true;
            break;
          }
          if (regexp_position == regexp_start && cp_ == '?') {
            if (!tokenizing_error(regexp_start, index_, err)) return false;
            error = true;
            break;
          }
          if (cp_ == '\\') {
            if (next_index_ >= n) {
              if (!tokenizing_error(regexp_start, index_, err)) return false;
              error = true;
              break;
            }
            get_next();
            if (cp_ >= 0x80) {
              if (!tokenizing_error(regexp_start, index_, err)) return false;
              error = true;
              break;
            }
            regexp_position = next_index_;
            continue;
          }
          if (cp_ == ')') {
            --depth;
            if (depth == 0) {
              regexp_position = next_index_;
              break;
            }
          } else if (cp_ == '(') {
            ++depth;
            if (next_index_ >= n) {
              if (!tokenizing_error(regexp_start, index_, err)) return false;
              error = true;
              break;
            }
            const std::size_t temporary_position = next_index_;
            get_next();
            if (cp_ != '?') {
              if (!tokenizing_error(regexp_start, index_, err)) return false;
              error = true;
              break;
            }
            // The '?' after a nested '(' was only peeked. Moving next_index_ back makes the next
            // pass read it again as an ordinary body character.
            next_index_ = temporary_position;
          }
          regexp_position = next_index_;
        }
        if (error) continue;
        // The input ended before the matching ')'.
        if (depth != 0) {
          if (!tokenizing_error(regexp_start, index_, err)) return false;
          continue;
        }
        // regexp_position is already past the closing ')', so one more byte is subtracted. For
        // "(\d+)": regexp_start is 1, the ')' sits at 4, regexp_position is 5, the length is 3,
        // and the value is "\d+". An empty "()" has length 0 and is an error.
        const std::size_t regexp_length = regexp_position - regexp_start - 1;
        if (regexp_length == 0) {
          if (!tokenizing_error(regexp_start, index_, err)) return false;
          continue;
        }
        add(TokenType::kRegexp, regexp_position, regexp_start, regexp_length);
        continue;
      }
      // Every other code point, including '/', '.', '@' and '#', becomes a one-code-point kChar
      // token.
      add_defaults(TokenType::kChar);
    }
    // The end token has an empty value at offset n. Callers rely on it always being last.
    add_default_length(TokenType::kEnd, index_, index_);
    return true;
  }

 private:
  // Decodes one code point starting at next_index_ into cp_ and moves next_index_ past it. index_
  // is left alone.
  void get_next() {
    std::size_t i = next_index_;
    cp_ = detail::utf8_decode_next(input_, i);
    next_index_ = i;
  }
  void seek_and_get_next(std::size_t index) {
    next_index_ = index;
    get_next();
  }
  void add(TokenType type, std::size_t next_position, std::size_t value_position,
           std::size_t value_length) {
    // The token's index is always index_, the start of the whole construct, even when its value
    // starts later, as with names and escapes.
    tokens_->push_back({type, index_, input_.substr(value_position, value_length)});
    index_ = next_position;
  }
  void add_default_length(TokenType type, std::size_t next_position, std::size_t value_position) {
    add(type, next_position, value_position, next_position - value_position);
  }
  void add_defaults(TokenType type) { add_default_length(type, next_index_, index_); }
  // Strict mode records the token-start offset in err and stops. Lenient mode emits kInvalidChar
  // spanning value_position up to next_position and resumes scanning at next_position.
  bool tokenizing_error(std::size_t next_position, std::size_t value_position, std::string& err) {
    if (policy_ == TokenPolicy::kStrict) {
      err = "invalid pattern syntax at offset " + std::to_string(value_position);
      return false;
    }
    add_default_length(TokenType::kInvalidChar, next_position, value_position);
    return true;
  }

  std::string_view input_;
  TokenPolicy policy_;
  std::vector<Token>* tokens_ = nullptr;
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
  char32_t cp_ = 0;
};

// ---- pattern parser --------------------------------------------------------------------------

std::string escape_regexp_string(std::string_view in) {
  std::string out;
  out.reserve(in.size() + 4);
  for (char c : in) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Escapes only the characters this pattern syntax treats specially, so ':' and '*' in literal text
// read back as text. For example "a:b" becomes "a\:b".
std::string escape_pattern_string(std::string_view in) {
  std::string out;
  out.reserve(in.size() + 4);
  for (char c : in) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Matches, lazily, one or more characters other than the delimiter. With delimiter '/' this is
// "[^\/]+?", and with '.' it is "[^\.]+?".
std::string segment_wildcard_regexp(const ComponentOptions& o) {
  std::string r = "[^";
  if (o.delimiter) r += escape_regexp_string(std::string_view(&o.delimiter, 1));
  r += "]+?";
  return r;
}

constexpr std::string_view kFullWildcardRegexp = ".*";

// kNone and any other value map to an empty string, so callers can always append the result.
std::string_view modifier_string(PartModifier m) {
  switch (m) {
    case PartModifier::kZeroOrMore:
      return "*";
    case PartModifier::kOptional:
      return "?";
    case PartModifier::kOneOrMore:
      return "+";
    default:
      return "";
  }
}

// Text accumulates in pending_fixed_ until a group or the end flushes it as one encoded fixed-text
// part. For "/books/:id" with '/' as the prefix character, "/books" becomes a fixed part and ":id"
// a segment-wildcard part with prefix "/".
class PatternParser {
 public:
  PatternParser(Canonicalizer cb, const ComponentOptions& options)
      : encode_(cb), options_(options), segment_wildcard_(segment_wildcard_regexp(options)) {}

  bool parse(std::string_view input, std::vector<Part>& parts, fw::Error& err) {
    std::string terr;
    if (!Tokenizer(input, TokenPolicy::kStrict).run(tokens_, terr)) {
      err = invalid(terr);
      return false;
    }
    parts_ = &parts;
    err_ = &err;
    while (index_ < tokens_.size()) {
      // Each pass tries a char, then a name, then a regexp or wildcard, in that order. A failed
      // try_consume does not advance, so later branches still see the same token.
      const Token* char_token = try_consume(TokenType::kChar);
      const Token* name_token = try_consume(TokenType::kName);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token || regexp_or_wildcard) {
        std::string prefix;
        if (char_token) prefix.assign(char_token->value);
        // A lone char equal to the options' prefix character stays as the group's prefix; any
        // other char goes back into the fixed text. With prefix '/', "/:id" keeps "/" as prefix,
        // while "-:id" adds "-" to the fixed text.
        if (!prefix.empty() && !(options_.prefix && prefix.size() == 1 && prefix[0] == options_.prefix)) {
          pending_fixed_.append(prefix);
          prefix.clear();
        }
        if (!maybe_add_part_from_pending()) return false;
        const Token* modifier = try_consume_modifier();
        if (!add_part(prefix, name_token, regexp_or_wildcard, "", modifier)) return false;
        continue;
      }
      // A char not followed by a name or regexp is plain text, as is an escaped char. Both are
      // only buffered here, not encoded yet.
      const Token* fixed = char_token;
      if (!fixed) fixed = try_consume(TokenType::kEscapedChar);
      if (fixed) {
        pending_fixed_.append(fixed->value);
        continue;
      }
      // A braced group has the form "{prefix :name (regexp) suffix}modifier". Only one name and
      // one regexp or wildcard fit inside, so anything else before '}' makes consume_required
      // fail.
      const Token* open = try_consume(TokenType::kOpen);
      if (open) {
        const std::string prefix = consume_text();
        name_token = try_consume(TokenType::kName);
        regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
        const std::string suffix = consume_text();
        if (!consume_required(TokenType::kClose)) return false;
        const Token* modifier = try_consume_modifier();
        if (!add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier)) return false;
        continue;
      }
      // Any other token must be the end token. A stray '}', or a leading '+' or '?' with nothing
      // to modify, reports an error with that token's offset.
      if (!maybe_add_part_from_pending()) return false;
      if (!consume_required(TokenType::kEnd)) return false;
    }
    return true;
  }

 private:
  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size()) return nullptr;
    const Token& t = tokens_[index_];
    if (t.type != type) return nullptr;
    ++index_;
    return &t;
  }
  const Token* try_consume_modifier() {
    const Token* t = try_consume(TokenType::kOtherModifier);
    if (t) return t;
    return try_consume(TokenType::kAsterisk);
  }
  // '*' counts as a wildcard only when no name came before it. After a name it is left to be read
  // as a modifier, so ":id*" is a name repeated zero or more times, while "*" alone is a full
  // wildcard.
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* t = try_consume(TokenType::kRegexp);
    if (!name_token && !t) t = try_consume(TokenType::kAsterisk);
    return t;
  }
  bool consume_required(TokenType type) {
    if (try_consume(type)) return true;
    // Reports the offset of the token where parsing stopped, or 0 when no token is left.
    const std::size_t at = index_ < tokens_.size() ? tokens_[index_].index : 0;
    *err_ = invalid("unexpected token in pattern at offset " + std::to_string(at));
    return false;
  }
  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* t = try_consume(TokenType::kChar);
      if (!t) t = try_consume(TokenType::kEscapedChar);
      if (!t) break;
      result.append(t->value);
    }
    return result;
  }
  bool encode(std::string_view in, std::string& out) {
    // A canonicalizer refusal becomes an InvalidArgument error quoting the raw text that was
    // refused.
    if (!encode_(in, out)) {
      *err_ = invalid("pattern text \"" + std::string(in) + "\" is not valid in this component");
      return false;
    }
    return true;
  }
  // All buffered literal text is encoded at once, so one run of text becomes a single fixed part.
  // The buffer is cleared only after encoding succeeds.
  bool maybe_add_part_from_pending() {
    if (pending_fixed_.empty()) return true;
    std::string encoded;
    if (!encode(pending_fixed_, encoded)) return false;
    pending_fixed_.clear();
    Part p;
    p.type = PartType::kFixedText;
    p.value = std::move(encoded);
    parts_->push_back(std::move(p));
    return true;
  }
  bool add_part(std::string_view prefix, const Token* name_token, const Token* regexp_or_wildcard,
                std::string_view suffix, const Token* modifier_token) {
    PartModifier modifier = PartModifier::kNone;
    if (modifier_token) {
      if (modifier_token->value == "?") modifier = PartModifier::kOptional;
      else if (modifier_token->value == "*") modifier = PartModifier::kZeroOrMore;
      else if (modifier_token->value == "+") modifier = PartModifier::kOneOrMore;
    }
    // A braced group with no name, regexp or modifier is literal text: "{abc}" just adds "abc" to
    // the pending text.
    if (!name_token && !regexp_or_wildcard && modifier == PartModifier::kNone) {
      pending_fixed_.append(prefix);
      return true;
    }
    if (!maybe_add_part_from_pending()) return false;
    // A modified group without name or regexp becomes a fixed-text part carrying the modifier, so
    // "{abc}?" makes "abc" optional. An empty "{}?" adds nothing.
    if (!name_token && !regexp_or_wildcard) {
      if (prefix.empty()) return true;
      Part p;
      p.type = PartType::kFixedText;
      if (!encode(prefix, p.value)) return false;
      p.modifier = modifier;
      parts_->push_back(std::move(p));
      return true;
    }
    std::string regexp_value;
    // A regexp equal to the segment wildcard or to ".*" is stored as the matching wildcard type
    // with an empty value, so "(.*)" and "*" build the same part.
    if (!regexp_or_wildcard) regexp_value = segment_wildcard_;
    else if (regexp_or_wildcard->type == TokenType::kAsterisk) regexp_value = kFullWildcardRegexp;
    else regexp_value.assign(regexp_or_wildcard->value);
    PartType type = PartType::kRegexp;
    if (regexp_value == segment_wildcard_) {
      type = PartType::kSegmentWildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcardRegexp) {
      type = PartType::kFullWildcard;
      regexp_value.clear();
    }
    // Unnamed groups are named "0", "1", ... in order of appearance. names_ turns a repeated name,
    // as in ":id/:id", into an error.
    std::string name;
    if (name_token) name.assign(name_token->value);
    else name = std::to_string(next_numeric_name_++);
    if (!names_.insert(name).second) {
      *err_ = invalid("duplicate group name \"" + name + "\"");
      return false;
    }
    Part p;
    p.type = type;
    p.value = std::move(regexp_value);
    p.modifier = modifier;
    p.name = std::move(name);
    // The prefix and suffix go through the same canonicalizer as fixed text, so they are matched
    // in canonical form.
    if (!encode(prefix, p.prefix)) return false;
    if (!encode(suffix, p.suffix)) return false;
    parts_->push_back(std::move(p));
    return true;
  }

  // tokens_, names_ and index_ are never reset, so each instance parses a single pattern. parts_
  // and err_ point to the caller's storage and are set on entry to parse.
  Canonicalizer encode_;
  ComponentOptions options_;
  std::string segment_wildcard_;
  std::vector<Token> tokens_;
  std::vector<Part>* parts_ = nullptr;
  std::unordered_set<std::string> names_;
  fw::Error* err_ = nullptr;
  std::string pending_fixed_;
  std::size_t index_ = 0;
  std::size_t next_numeric_name_ = 0;
};

std::string generate_regexp(const std::vector<Part>& parts, const ComponentOptions& options) {
  // The regexp is anchored at both ends. For the parts of "/books/:id" with '/' as delimiter, it
  // becomes "^\/books(?:\/([^\/]+?))$".
  std::string result = "^";
  const std::string seg = segment_wildcard_regexp(options);
  for (const Part& part : parts) {
    if (part.type == PartType::kFixedText) {
      if (part.modifier == PartModifier::kNone) {
        result += escape_regexp_string(part.value);
      } else {
        // A modified fixed text is wrapped in a non-capturing group so the modifier applies to the
        // whole text, giving no capture group.
        result += "(?:" + escape_regexp_string(part.value) + ")";
        result += modifier_string(part.modifier);
      }
      continue;
    }
    std::string regexp_value = part.value;
    if (part.type == PartType::kSegmentWildcard) regexp_value = seg;
    else if (part.type == PartType::kFullWildcard) regexp_value = kFullWildcardRegexp;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (part.modifier == PartModifier::kNone || part.modifier == PartModifier::kOptional) {
        result += "(" + regexp_value + ")";
        result += modifier_string(part.modifier);
      } else {
        // A repeat modifier goes inside the capture, so all repetitions are captured as one group,
        // for example "((?:R)+)".
        result += "((?:" + regexp_value + ")";
        result += modifier_string(part.modifier);
        result += ")";
      }
      continue;
    }
    if (part.modifier == PartModifier::kNone || part.modifier == PartModifier::kOptional) {
      result += "(?:" + escape_regexp_string(part.prefix) + "(" + regexp_value + ")" +
                escape_regexp_string(part.suffix) + ")";
      result += modifier_string(part.modifier);
      continue;
    }
    // With a prefix or suffix and '+' or '*', the first item is followed by repeats of "suffix
    // prefix item", all captured as one group. For ":id+" with prefix "/", "/a/b" matches and the
    // group captures "a/b". For kZeroOrMore the whole group is then made optional.
    result += "(?:" + escape_regexp_string(part.prefix) + "((?:" + regexp_value + ")(?:" +
              escape_regexp_string(part.suffix) + escape_regexp_string(part.prefix) + "(?:" +
              regexp_value + "))*)" + escape_regexp_string(part.suffix) + ")";
    if (part.modifier == PartModifier::kZeroOrMore) result += "?";
  }
  result += "$";
  return result;
}

// Rebuilds normalized pattern text from the parts, adding braces and escapes only where re-reading
// the text would otherwise give different parts.
std::string generate_pattern_string(const std::vector<Part>& parts,
                                    const ComponentOptions& options) {
  std::string result;
  const std::string seg = segment_wildcard_regexp(options);
  auto first_cp = [](std::string_view s) {
    std::size_t i = 0;
    return detail::utf8_decode_next(s, i);
  };
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    if (part.type == PartType::kFixedText) {
      if (part.modifier == PartModifier::kNone) {
        result += escape_pattern_string(part.value);
        continue;
      }
      result += "{" + escape_pattern_string(part.value) + "}";
      result += modifier_string(part.modifier);
      continue;
    }
    // Names from the tokenizer start with a name code point and never with a digit, while
    // generated names start with a digit. So a leading digit marks an unnamed group.
    const bool custom_name = !detail::is_ascii_digit(static_cast<unsigned char>(part.name[0]));
    bool needs_grouping =
        !part.suffix.empty() ||
        (!part.prefix.empty() && !(options.prefix && part.prefix.size() == 1 &&
                                   part.prefix[0] == options.prefix));
    // A named segment wildcard directly followed by text that could continue its name must be
    // braced. Otherwise ":id" followed by "x" would print ":idx", and ":id" followed by an unnamed
    // "(\d+)" would read as one regexp-named group.
    if (!needs_grouping && custom_name && part.type == PartType::kSegmentWildcard &&
        part.modifier == PartModifier::kNone && next && next->prefix.empty() &&
        next->suffix.empty()) {
      if (next->type == PartType::kFixedText) {
        if (!next->value.empty() && is_valid_name_code_point(first_cp(next->value), false))
          needs_grouping = true;
      } else {
        needs_grouping =
            !next->name.empty() && detail::is_ascii_digit(static_cast<unsigned char>(next->name[0]));
      }
    }
    // If the preceding fixed text ends with the prefix character, re-reading would attach that
    // character to this part as its prefix. So "a/" followed by an unprefixed ":id" prints
    // "a/{:id}".
    if (!needs_grouping && part.prefix.empty() && previous &&
        previous->type == PartType::kFixedText && !previous->value.empty() && options.prefix &&
        previous->value.back() == options.prefix)
      needs_grouping = true;
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += ":" + part.name;
    if (part.type == PartType::kRegexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::kSegmentWildcard && !custom_name) {
      result += "(" + seg + ")";
    } else if (part.type == PartType::kFullWildcard) {
      // A bare "*" is used only when it cannot be read as a modifier of the previous part. After
      // ":id" it would form ":id*", so "(.*)" is printed instead.
      if (!custom_name &&
          (!previous || previous->type == PartType::kFixedText ||
           previous->modifier != PartModifier::kNone || needs_grouping || !part.prefix.empty()))
        result += "*";
      else
        result += "(" + std::string(kFullWildcardRegexp) + ")";
    }
    // A suffix starting with a name code point would join the name when re-read, so a backslash is
    // inserted before it, as in "{:id\x}".
    if (part.type == PartType::kSegmentWildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(first_cp(part.suffix), false))
      result += "\\";
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    result += modifier_string(part.modifier);
  }
  return result;
}

}  // namespace

// ---- compiled components ----------------------------------------------------------------

namespace detail {
// pattern_string is what the getters return. names lists non-fixed parts in order, and
// match_values pairs it by index with the matcher's captures. has_regexp_groups is set when any
// part holds a custom regexp.
struct CompiledComponent {
  std::string pattern_string;
  std::vector<std::string> names;
  bool has_regexp_groups = false;
  ComponentMatcher matcher;
};
}  // namespace detail

struct UrlPattern::Components {
  // Indexed by the k constants below, from protocol at 0 to hash at 7.
  std::array<detail::CompiledComponent, 8> c;  // protocol..hash
};

namespace {

constexpr std::size_t kProtocol = 0, kUsername = 1, kPassword = 2, kHostname = 3, kPort = 4,
                      kPathname = 5, kSearch = 6, kHash = 7;

fw::Result<detail::CompiledComponent> compile_component(std::string_view input, Canonicalizer cb,
                                                        const ComponentOptions& options) {
  std::vector<Part> parts;
  // err starts as an InvalidArgument with an empty message, and the parser fills in the message
  // when it refuses the pattern.
  fw::Error err{{}, fw::ErrorCode::InvalidArgument};
  PatternParser parser(cb, options);
  if (!parser.parse(input, parts, err)) return fw::fail(std::move(err));
  // The steps run in order: parse, generate the regexp, build the matcher from parts and regexp,
  // then print the normalized pattern string. A matcher build failure reports the generated regexp
  // text.
  const std::string regexp = generate_regexp(parts, options);
  std::string regexp_error;
  auto matcher = ComponentMatcher::build(parts, regexp, options, &regexp_error);
  if (!matcher)
    return fw::fail(invalid("invalid regular expression /" + regexp + "/: " + regexp_error));
  detail::CompiledComponent c;
  c.pattern_string = generate_pattern_string(parts, options);
  for (const Part& p : parts) {
    if (p.type != PartType::kFixedText) c.names.push_back(p.name);
    if (p.type == PartType::kRegexp) c.has_regexp_groups = true;
  }
  c.matcher = std::move(*matcher);
  return c;
}

// The protocol pattern counts as special if it matches any of the five scheme names. So "*" and
// "http{s}?" count, and the pathname then gets '/'-delimited options.
bool protocol_component_matches_special_scheme(const detail::CompiledComponent& c) {
  for (std::string_view s : {"http", "https", "ws", "wss", "ftp"})
    if (c.matcher.match(s, nullptr)) return true;
  return false;
}

// ---- constructor string parser ------------------------------------------------------------

class ConstructorStringParser {
 public:
  // The states follow the components of a URL. component_start_ is the first token of the current
  // component, and token_increment_ is how far the main loop moves after each step; rewind and
  // change_state set it to 0 because they reposition the index themselves.
  enum class State : std::uint8_t {
    kInit,
    kProtocol,
    kAuthority,
    kUsername,
    kPassword,
    kHostname,
    kPort,
    kPathname,
    kSearch,
    kHash,
    kDone,
  };

  explicit ConstructorStringParser(std::string_view input) : input_(input) {}

  fw::Result<UrlPatternInit> parse() {
    std::string terr;
    // Lenient tokenizing turns errors into kInvalidChar tokens, so terr is never read.
    Tokenizer(input_, TokenPolicy::kLenient).run(tokens_, terr);  // lenient never fails
    while (token_index_ < tokens_.size()) {
      token_increment_ = 1;
      if (tokens_[token_index_].type == TokenType::kEnd) {
        // Reaching the end in the init state means no protocol ':' was found, so the whole string
        // is relative. The parser rewinds and chooses by the first token: "#x" is a hash, "?q" a
        // search, and anything else a pathname, which is then scanned again from the start.
        if (state_ == State::kInit) {
          rewind();
          if (is_hash_prefix()) change_state(State::kHash, 1);
          else if (is_search_prefix()) change_state(State::kSearch, 1);
          else change_state(State::kPathname, 0);
          token_index_ += token_increment_;
          continue;
        }
        if (state_ == State::kAuthority) {
          rewind_and_set_state(State::kHostname);
          token_index_ += token_increment_;
          continue;
        }
        // Moving to kDone stores the final component's text, which runs up to the end token.
        change_state(State::kDone, 0);
        break;
      }
      // Tokens inside "{...}" are skipped, so a ':', '/' or '?' inside a group never ends a
      // component. The closing '}' still goes through the state switch below.
      if (is_group_open()) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (is_group_close()) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      switch (state_) {
        case State::kInit:
          // On the first protocol ':' the parser rewinds to the start, so the protocol state
          // collects the protocol text from the beginning.
          if (is_protocol_suffix()) rewind_and_set_state(State::kProtocol);
          break;
        case State::kProtocol:
          if (is_protocol_suffix()) {
            if (auto e = compute_protocol_matches_special_scheme()) return fw::fail(std::move(*e));
            State next_state = State::kPathname;
            std::size_t skip = 1;
            // "//" after the ':' moves to the authority state and skips the ':' and both slashes.
            // A special scheme moves there even without slashes. Otherwise the rest is a pathname,
            // as with "data:foo", which gives pathname "foo".
            if (next_is_authority_slashes()) {
              next_state = State::kAuthority;
              skip = 3;
            } else if (protocol_matches_special_) {
              next_state = State::kAuthority;
            }
            change_state(next_state, skip);
          }
          break;
        case State::kAuthority:
          // An '@' means userinfo is present, so the parser rewinds to read it again as a
          // username. A '/', '?' or '#' reached first means the authority is only a host.
          if (is_identity_terminator()) {
            rewind_and_set_state(State::kUsername);
          } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
            rewind_and_set_state(State::kHostname);
          }
          break;
        case State::kUsername:
          if (is_password_prefix()) change_state(State::kPassword, 1);
          else if (is_identity_terminator()) change_state(State::kHostname, 1);
          break;
        case State::kPassword:
          if (is_identity_terminator()) change_state(State::kHostname, 1);
          break;
        case State::kHostname:
          // ipv6_depth_ counts open brackets, so the colons in "[::1]" are not taken as the port
          // separator. A ':' outside brackets starts the port.
          if (is_ipv6_open()) ++ipv6_depth_;
          else if (is_ipv6_close()) --ipv6_depth_;
          else if (is_port_prefix() && ipv6_depth_ == 0) change_state(State::kPort, 1);
          else if (is_pathname_start()) change_state(State::kPathname, 0);
          else if (is_search_prefix()) change_state(State::kSearch, 1);
          else if (is_hash_prefix()) change_state(State::kHash, 1);
          break;
        case State::kPort:
          if (is_pathname_start()) change_state(State::kPathname, 0);
          else if (is_search_prefix()) change_state(State::kSearch, 1);
          else if (is_hash_prefix()) change_state(State::kHash, 1);
          break;
        case State::kPathname:
          if (is_search_prefix()) change_state(State::kSearch, 1);
          else if (is_hash_prefix()) change_state(State::kHash, 1);
          break;
        case State::kSearch:
          if (is_hash_prefix()) change_state(State::kHash, 1);
          break;
        case State::kHash:
        case State::kDone:
          break;
      }
      token_index_ += token_increment_;
    }
    // A string that names a host but no port gets an empty port. Otherwise build_components would
    // turn the missing port into the wildcard "*".
    if (result_.hostname && !result_.port) result_.port = "";
    return result_;
  }

 private:
  // Out-of-range lookahead returns the last token, which is always the end token, so checks past
  // the input compare against an empty value.
  const Token& safe_token(std::size_t index) const {
    if (index < tokens_.size()) return tokens_[index];
    return tokens_.back();
  }
  bool is_non_special_pattern_char(std::size_t index, char value) const {
    const Token& t = safe_token(index);
    if (t.value.size() != 1 || t.value[0] != value) return false;
    return t.type == TokenType::kChar || t.type == TokenType::kEscapedChar ||
           t.type == TokenType::kInvalidChar;
  }
  bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index_, ':'); }
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, '/') &&
           is_non_special_pattern_char(token_index_ + 2, '/');
  }
  bool is_identity_terminator() const { return is_non_special_pattern_char(token_index_, '@'); }
  bool is_password_prefix() const { return is_non_special_pattern_char(token_index_, ':'); }
  bool is_port_prefix() const { return is_non_special_pattern_char(token_index_, ':'); }
  bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, '/'); }
  // '?' is tokenized as a modifier. It still starts the search unless it follows a name, regexp,
  // '}' or '*' that it could modify. So "/foo?q" has a search, while in "/:id?" the '?' makes id
  // optional.
  bool is_search_prefix() const {
    if (is_non_special_pattern_char(token_index_, '?')) return true;
    if (tokens_[token_index_].value != "?") return false;
    if (token_index_ == 0) return true;
    const Token& previous = safe_token(token_index_ - 1);
    return !(previous.type == TokenType::kName || previous.type == TokenType::kRegexp ||
             previous.type == TokenType::kClose || previous.type == TokenType::kAsterisk);
  }
  bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, '#'); }
  bool is_group_open() const { return tokens_[token_index_].type == TokenType::kOpen; }
  bool is_group_close() const { return tokens_[token_index_].type == TokenType::kClose; }
  bool is_ipv6_open() const { return is_non_special_pattern_char(token_index_, '['); }
  bool is_ipv6_close() const { return is_non_special_pattern_char(token_index_, ']'); }

  // Takes the raw input bytes from the component's first token up to the current token, so escapes
  // and pattern syntax stay as written.
  std::string make_component_string() const {
    const Token& token = tokens_[token_index_];
    const std::size_t start = safe_token(component_start_).index;
    return std::string(input_.substr(start, token.index - start));
  }
  // With the increment at 0, the main loop handles the token at component_start_ next, in whatever
  // state the caller sets.
  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  void rewind_and_set_state(State s) {
    rewind();
    state_ = s;
  }
  // Returns null for init, authority and done, which have no result field; change_state never
  // stores for those states.
  std::optional<std::string>* slot(State s) {
    switch (s) {
      case State::kProtocol:
        return &result_.protocol;
      case State::kUsername:
        return &result_.username;
      case State::kPassword:
        return &result_.password;
      case State::kHostname:
        return &result_.hostname;
      case State::kPort:
        return &result_.port;
      case State::kPathname:
        return &result_.pathname;
      case State::kSearch:
        return &result_.search;
      case State::kHash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }
  static bool in(State s, std::initializer_list<State> set) {
    return std::find(set.begin(), set.end(), s) != set.end();
  }
  void change_state(State new_state, std::size_t skip) {
    if (state_ != State::kInit && state_ != State::kAuthority && state_ != State::kDone)
      *slot(state_) = make_component_string();
    if (state_ != State::kInit && new_state != State::kDone) {
      if (in(state_, {State::kProtocol, State::kAuthority, State::kUsername, State::kPassword}) &&
          in(new_state, {State::kPort, State::kPathname, State::kSearch, State::kHash}) &&
          !result_.hostname)
        result_.hostname = "";
      if (in(state_, {State::kProtocol, State::kAuthority, State::kUsername, State::kPassword,
                      State::kHostname, State::kPort}) &&
          in(new_state, {State::kSearch, State::kHash}) && !result_.pathname)
        result_.pathname = protocol_matches_special_ ? "/" : "";
      if (in(state_, {State::kProtocol, State::kAuthority, State::kUsername, State::kPassword,
                      State::kHostname, State::kPort, State::kPathname}) &&
          new_state == State::kHash && !result_.search)
        result_.search = "";
    }
    state_ = new_state;
    // skip steps over separator tokens such as ':', "//", '?' or '#', so the new component starts
    // after them.
    token_index_ += skip;
    component_start_ = token_index_;
    token_increment_ = 0;
  }
  // Compiles the protocol text collected so far. A protocol that fails to compile makes the whole
  // constructor-string parse fail with that error.
  std::optional<fw::Error> compute_protocol_matches_special_scheme() {
    const std::string protocol_string = make_component_string();
    auto component = compile_component(protocol_string, canonicalize_protocol, ComponentOptions{});
    if (!component) return component.error();
    if (protocol_component_matches_special_scheme(*component)) protocol_matches_special_ = true;
    return std::nullopt;
  }

  std::string_view input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  int group_depth_ = 0;
  int ipv6_depth_ = 0;
  bool protocol_matches_special_ = false;
  State state_ = State::kInit;
};

// ---- process a URLPatternInit ------------------------------------------------------------------

enum class InitType : std::uint8_t { kPattern, kUrl };

// In pattern mode, text inherited from the base URL is escaped so it matches literally. For
// example "/a*b" becomes "/a\*b", and the '*' is not a wildcard.
std::string process_base_url_string(std::string_view input, InitType type) {
  if (type != InitType::kPattern) return std::string(input);
  return escape_pattern_string(input);
}

// In URL mode only a leading '/' is absolute. Pattern mode also accepts an escaped slash "\/" and
// a group opening with a slash "{/".
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::kUrl) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' && input[1] == '/') || (input[0] == '{' && input[1] == '/');
}

fw::Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type,
                                        const UrlPatternInit& defaults) {
  // Starts from defaults and never keeps a base_url in the result.
  UrlPatternInit result = defaults;
  result.base_url.reset();
  std::optional<Url> base;
  const bool pattern = type == InitType::kPattern;
  auto canon_error = [](const char* what, const std::string& value) {
    return fw::fail(invalid(std::string("invalid ") + what + " \"" + value + "\""));
  };
  // Each base field is inherited only when no earlier component was given; giving any component
  // stops inheritance of all the later ones. Pattern mode never inherits the username or password.
  if (init.base_url) {
    auto parsed = Url::parse(*init.base_url);
    if (!parsed) return fw::fail(invalid("base URL \"" + *init.base_url + "\" does not parse"));
    base = std::move(*parsed);
    if (!init.protocol) result.protocol = process_base_url_string(base->scheme(), type);
    if (!pattern && !init.protocol && !init.hostname && !init.port && !init.username)
      result.username = process_base_url_string(base->username(), type);
    if (!pattern && !init.protocol && !init.hostname && !init.port && !init.username &&
        !init.password)
      result.password = process_base_url_string(base->password(), type);
    if (!init.protocol && !init.hostname)
      result.hostname = process_base_url_string(base->hostname(), type);
    if (!init.protocol && !init.hostname && !init.port) result.port = std::string(base->port());
    if (!init.protocol && !init.hostname && !init.port && !init.pathname)
      result.pathname = process_base_url_string(base->pathname(), type);
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search)
      result.search = process_base_url_string(base->query().value_or(""), type);
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search &&
        !init.hash)
      result.hash = process_base_url_string(base->fragment().value_or(""), type);
  }
  std::string out;
  if (init.protocol) {
    std::string_view v = *init.protocol;
    // A trailing ':' is removed, so "https:" becomes "https". Pattern mode keeps the text raw, and
    // URL mode canonicalizes it.
    if (!v.empty() && v.back() == ':') v.remove_suffix(1);
    if (pattern) {
      result.protocol = std::string(v);
    } else {
      if (!canonicalize_protocol(v, out)) return canon_error("protocol", *init.protocol);
      result.protocol = out;
    }
  }
  if (init.username) {
    if (pattern) result.username = *init.username;
    else {
      canonicalize_userinfo(*init.username, out);
      result.username = out;
    }
  }
  if (init.password) {
    if (pattern) result.password = *init.password;
    else {
      canonicalize_userinfo(*init.password, out);
      result.password = out;
    }
  }
  if (init.hostname) {
    if (pattern) result.hostname = *init.hostname;
    else {
      if (!canonicalize_hostname(*init.hostname, out)) return canon_error("hostname", *init.hostname);
      result.hostname = out;
    }
  }
  if (init.port) {
    if (pattern) result.port = *init.port;
    else {
      // The port is canonicalized against the protocol already in result, whether given or
      // inherited, so the protocol must be processed before the port.
      if (!canonicalize_port_for(*init.port, result.protocol.value_or(""), out))
        return canon_error("port", *init.port);
      result.port = out;
    }
  }
  if (init.pathname) {
    result.pathname = *init.pathname;
    // A relative pathname is resolved against the base directory. With base path "/a/b" and
    // pathname "c", the last '/' is at offset 2, so the result is "/a/" + "c" = "/a/c". An opaque
    // base path leaves the pathname unchanged.
    if (base && !base->has_opaque_path() && !is_absolute_pathname(*result.pathname, type)) {
      const std::string base_path = process_base_url_string(base->pathname(), type);
      const std::size_t slash = base_path.rfind('/');
      if (slash != std::string::npos)
        result.pathname = base_path.substr(0, slash + 1) + *result.pathname;
    }
    if (!pattern) {
      const std::string protocol = result.protocol.value_or("");
      // An empty or special protocol uses the hierarchical path canonicalizer; any other protocol
      // uses the opaque one.
      const bool ok = (protocol.empty() || is_special_scheme(protocol))
                          ? canonicalize_pathname(*result.pathname, out)
                          : canonicalize_opaque_pathname(*result.pathname, out);
      if (!ok) return canon_error("pathname", *result.pathname);
      result.pathname = out;
    }
  }
  if (init.search) {
    std::string_view v = *init.search;
    // A leading '?' is removed before the search is stored or canonicalized.
    if (!v.empty() && v[0] == '?') v.remove_prefix(1);
    if (pattern) result.search = std::string(v);
    else {
      if (!canonicalize_search(v, out)) return canon_error("search", *init.search);
      result.search = out;
    }
  }
  if (init.hash) {
    std::string_view v = *init.hash;
    // A leading '#' is removed before the hash is stored or canonicalized.
    if (!v.empty() && v[0] == '#') v.remove_prefix(1);
    if (pattern) result.hash = std::string(v);
    else {
      if (!canonicalize_hash(v, out)) return canon_error("hash", *init.hash);
      result.hash = out;
    }
  }
  return result;
}

// The URLPattern constructor's "create" after its input became an init.
std::optional<fw::Error> build_components(const UrlPatternInit& init, UrlPatternOptions options,
                                          std::array<detail::CompiledComponent, 8>& out) {
  // Pattern-mode processing runs with empty defaults, so only given or inherited components are
  // set. Each missing component then becomes the wildcard "*".
  auto processed = process_init(init, InitType::kPattern, UrlPatternInit{});
  if (!processed) return processed.error();
  UrlPatternInit& p = *processed;
  for (auto* f : {&p.protocol, &p.username, &p.password, &p.hostname, &p.port, &p.pathname,
                  &p.search, &p.hash})
    if (!*f) *f = "*";
  // A port equal to the protocol's default port is cleared, so "https" with port "443" matches
  // URLs whose port is empty.
  if (is_special_scheme(*p.protocol)) {
    const auto def = default_port(*p.protocol);
    if (def && *p.port == std::to_string(*def)) p.port = "";
  }
  const ComponentOptions default_options{};
  // Hostnames use '.' as the segment delimiter with no prefix character, so a named segment
  // matches within one label and never crosses a dot.
  const ComponentOptions hostname_options{'.', 0, false};
  auto assign = [&](std::size_t idx, const std::string& value, Canonicalizer cb,
                    const ComponentOptions& o) -> std::optional<fw::Error> {
    auto c = compile_component(value, cb, o);
    if (!c) return c.error();
    out[idx] = std::move(*c);
    return std::nullopt;
  };
  if (auto e = assign(kProtocol, *p.protocol, canonicalize_protocol, default_options))
    return e;
  if (auto e = assign(kUsername, *p.username, canonicalize_userinfo, default_options))
    return e;
  if (auto e = assign(kPassword, *p.password, canonicalize_userinfo, default_options))
    return e;
  const std::string& h = *p.hostname;
  // IPv6 is detected on the raw pattern text: a hostname starting with "[", "{[" or "\[" uses the
  // bracket canonicalizer.
  const bool ipv6 = h.size() >= 2 && (h[0] == '[' || (h[0] == '{' && h[1] == '[') ||
                                      (h[0] == '\\' && h[1] == '['));
  if (auto e = assign(kHostname, h, ipv6 ? canonicalize_ipv6_hostname : canonicalize_hostname,
                      hostname_options))
    return e;
  if (auto e = assign(kPort, *p.port, canonicalize_port, default_options))
    return e;
  ComponentOptions compile_options{};
  compile_options.ignore_case = options.ignore_case;
  // The protocol is compiled first because the pathname options depend on it. A special protocol
  // gives '/' as both delimiter and prefix, so ":id" matches one path segment. ignore_case is
  // applied only to the pathname, search and hash.
  if (protocol_component_matches_special_scheme(out[kProtocol])) {
    ComponentOptions path_options{'/', '/', options.ignore_case};
    if (auto e = assign(kPathname, *p.pathname, canonicalize_pathname, path_options))
      return e;
  } else {
    if (auto e = assign(kPathname, *p.pathname, canonicalize_opaque_pathname, compile_options))
      return e;
  }
  if (auto e = assign(kSearch, *p.search, canonicalize_search, compile_options))
    return e;
  if (auto e = assign(kHash, *p.hash, canonicalize_hash, compile_options))
    return e;
  return std::nullopt;
}

}  // namespace

UrlPattern::~UrlPattern() = default;

fw::Result<UrlPattern> UrlPattern::compile(std::string_view constructor_string,
                                           std::optional<std::string_view> base_url,
                                           UrlPatternOptions options) {
  auto init = ConstructorStringParser(constructor_string).parse();
  if (!init) return fw::fail(init.error());
  // A constructor string without a protocol can only be completed from a base URL, so "/books/:id"
  // on its own is refused.
  if (!base_url && !init->protocol)
    return fw::fail(
        invalid("relative pattern \"" + std::string(constructor_string) + "\" needs a base URL"));
  if (base_url) init->base_url = std::string(*base_url);
  return compile(*init, options);
}

fw::Result<UrlPattern> UrlPattern::compile(const UrlPatternInit& init, UrlPatternOptions options) {
  // The compiled components sit behind a shared pointer, so copies of a UrlPattern share one
  // compiled state.
  auto comps = std::make_shared<Components>();
  if (auto e = build_components(init, options, comps->c)) return fw::fail(std::move(*e));
  UrlPattern p;
  p.c_ = std::move(comps);
  return p;
}

const std::string& UrlPattern::protocol() const noexcept { return c_->c[kProtocol].pattern_string; }
const std::string& UrlPattern::username() const noexcept { return c_->c[kUsername].pattern_string; }
const std::string& UrlPattern::password() const noexcept { return c_->c[kPassword].pattern_string; }
const std::string& UrlPattern::hostname() const noexcept { return c_->c[kHostname].pattern_string; }
const std::string& UrlPattern::port() const noexcept { return c_->c[kPort].pattern_string; }
const std::string& UrlPattern::pathname() const noexcept { return c_->c[kPathname].pattern_string; }
const std::string& UrlPattern::search() const noexcept { return c_->c[kSearch].pattern_string; }
const std::string& UrlPattern::hash() const noexcept { return c_->c[kHash].pattern_string; }
// True when any component holds a group with a custom regexp.
bool UrlPattern::has_regexp_groups() const noexcept {
  for (const auto& c : c_->c)
    if (c.has_regexp_groups) return true;
  return false;
}

bool UrlPattern::match_values(const std::string_view (&values)[8], UrlPatternResult* result) const {
  // Without a result, matching stops at the first component that fails.
  if (!result) {
    for (std::size_t i = 0; i < 8; ++i)
      if (!c_->c[i].matcher.match(values[i], nullptr)) return false;
    return true;
  }
  // The vector is reused per thread so repeated matches do not reallocate. Its entries are views
  // into values[i].
  thread_local std::vector<std::optional<std::string_view>> groups;
  UrlPatternComponentResult* outs[8] = {&result->protocol, &result->username, &result->password,
                                        &result->hostname, &result->port,     &result->pathname,
                                        &result->search,   &result->hash};
  for (std::size_t i = 0; i < 8; ++i) {
    const auto& comp = c_->c[i];
    groups.clear();
    // Results for earlier components are already written when a later one fails; callers return no
    // match and drop the partial result.
    if (!comp.matcher.match(values[i], &groups)) return false;
    UrlPatternComponentResult& r = *outs[i];
    r.input.assign(values[i]);
    r.groups.clear();
    // Names and captures are paired by index. A group that did not take part in the match, such as
    // an absent optional group, gets an empty optional value.
    for (std::size_t g = 0; g < comp.names.size(); ++g) {
      std::optional<std::string> v;
      if (g < groups.size() && groups[g]) v = std::string(*groups[g]);
      r.groups.emplace_back(comp.names[g], std::move(v));
    }
  }
  return true;
}

namespace {
// The views point into u's storage and are valid only while u lives. A missing query or fragment
// becomes an empty string.
void url_values(const Url& u, std::string_view (&v)[8]) {
  v[kProtocol] = u.scheme();
  v[kUsername] = u.username();
  v[kPassword] = u.password();
  v[kHostname] = u.hostname();
  v[kPort] = u.port();
  v[kPathname] = u.pathname();
  v[kSearch] = u.query().value_or(std::string_view());
  v[kHash] = u.fragment().value_or(std::string_view());
}

// Every component defaults to empty, so an init input that leaves a component out is matched as
// empty text, not as a wildcard.
UrlPatternInit url_defaults() {
  UrlPatternInit d;
  d.protocol = d.username = d.password = d.hostname = d.port = d.pathname = d.search = d.hash =
      std::string();
  return d;
}
}  // namespace

bool UrlPattern::test(const Url& url) const {
  std::string_view v[8];
  url_values(url, v);
  return match_values(v, nullptr);
}

// An unparseable base or input yields false instead of an error.
bool UrlPattern::test(std::string_view input, std::optional<std::string_view> base_url) const {
  if (base_url) {
    auto base = Url::parse(*base_url);
    if (!base) return false;
    auto u = Url::parse(input, &*base);
    return u && test(*u);
  }
  auto u = Url::parse(input);
  return u && test(*u);
}

fw::Result<bool> UrlPattern::test(const UrlPatternInit& input,
                                  std::optional<std::string_view> base_url) const {
  // Only exec's refusal of a base URL becomes an error; anything else is a match or a non-match.
  auto r = exec(input, base_url);
  if (!r) return fw::fail(r.error());
  return r->has_value();
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const {
  std::string_view v[8];
  url_values(url, v);
  UrlPatternResult result;
  if (!match_values(v, &result)) return std::nullopt;
  // The recorded input is the URL's href.
  result.inputs.emplace_back(std::string(url.href()));
  return result;
}

std::optional<UrlPatternResult> UrlPattern::exec(std::string_view input,
                                                 std::optional<std::string_view> base_url) const {
  std::optional<Url> base;
  if (base_url) {
    auto b = Url::parse(*base_url);
    if (!b) return std::nullopt;
    base = std::move(*b);
  }
  auto u = Url::parse(input, base ? &*base : nullptr);
  if (!u) return std::nullopt;
  std::string_view v[8];
  url_values(*u, v);
  UrlPatternResult result;
  if (!match_values(v, &result)) return std::nullopt;
  result.inputs.emplace_back(std::string(input));
  if (base_url) result.inputs.emplace_back(std::string(*base_url));
  return result;
}

fw::Result<std::optional<UrlPatternResult>> UrlPattern::exec(
    const UrlPatternInit& input, std::optional<std::string_view> base_url) const {
  // An init input carries its own base URL field, so a separate base URL is refused.
  if (base_url) return fw::fail(invalid("a base URL cannot be given with a URLPatternInit input"));
  auto applied = process_init(input, InitType::kUrl, url_defaults());
  // Input that cannot be canonicalized counts as no match, not as an error.
  if (!applied) return std::optional<UrlPatternResult>();  // no match
  const UrlPatternInit& a = *applied;
  const std::string_view v[8] = {*a.protocol, *a.username, *a.password, *a.hostname,
                                 *a.port,     *a.pathname, *a.search,   *a.hash};
  UrlPatternResult result;
  if (!match_values(v, &result)) return std::optional<UrlPatternResult>();
  // The init input itself is recorded as the match input.
  result.inputs.emplace_back(input);
  return std::optional<UrlPatternResult>(std::move(result));
}

}  // namespace fw::url
