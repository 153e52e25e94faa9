/*
 * Translates ECMAScript regular expressions written with the "v" (Unicode sets) flag into PCRE2
 * syntax, and builds and runs matchers for URL pattern components. EsTranslator reads the source
 * once by recursive descent. It writes PCRE2 text into a string owned by the caller and keeps only
 * the first error it meets. ComponentMatcher::build picks one form: a compiled PCRE2 pattern when
 * a regexp part or non-ASCII case folding is involved, or else a plain literal, an always-match, a
 * head/wildcard/tail split, or a small backtracking program. match dispatches on that form, and
 * the program VM and the PCRE2 path keep scratch state per thread that they reset or grow on each
 * call.
 */
#include "framework/url/pattern_matcher.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "framework/url/url_internal.hpp"

namespace fw::url::detail {

// ============================================================================
// ECMAScript ("v" flag) regular expression -> PCRE2
// ============================================================================

namespace {

// Writes the code point in PCRE2's braced hex form, for example 0x2D becomes \x{2D}. Punctuation
// then cannot be read as syntax, and the output does not depend on how the source spelled the
// character.
void append_hex_cp(std::string& out, char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(cp));
  out.append(buf);
}

// The ECMAScript WhiteSpace and LineTerminator code points, written as a class body without
// brackets. \s and \S are built from this list instead of PCRE2's own \s, so they match the
// ECMAScript set.
constexpr std::string_view kEsWhitespaceClassBody =
    "\\x{9}-\\x{D}\\x{20}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
    "\\x{205F}\\x{3000}\\x{FEFF}";
// ECMAScript "." without the s flag: any code point except the four line terminators.
constexpr std::string_view kEsDot = "[^\\n\\r\\x{2028}\\x{2029}]";

// Characters that an identity escape may name outside a class. The check below 0x80 keeps the
// narrowing to char from hitting these characters by accident.
bool is_syntax_char(char32_t c) {
  return c < 0x80 && std::string_view("^$\\.*+?()[]{}|").find(static_cast<char>(c)) !=
                         std::string_view::npos;
}

// Single-pass translator. i_ is a byte index into s_. Each parse_* method consumes its construct
// and appends the matching PCRE2 text to out_. After a failure, the loops stop and whatever was
// written to out_ is not meant to be used.
class EsTranslator {
 public:
  EsTranslator(std::string_view s, std::string& out) : s_(s), out_(out) {}

  // precount must run first so that back-references and \k<name> can point at groups that appear
  // later in the source. Any input left over after the top-level disjunction can only start with
  // ')', because parse_alternative stops only at '|' or ')'.
  bool run(std::string* error) {
    precount();
    if (!ok_) return report(error);
    parse_disjunction();
    if (ok_ && i_ < s_.size()) fail("unmatched ')'");
    return report(error);
  }

 private:
  // One operand of a class set: either something that fits inside a PCRE2
  // [...] ("simple", kept without brackets) or a complete PCRE2 atom.
  struct ClassItem {
    bool simple = true;
    bool negated_simple = false;  // simple item that is itself a negated set (e.g. \S)
    std::string text;
    // Filled only while a \q{...} operand is being built. parse_class_operand always moves these
    // into text before it returns, so unions never find leftovers here.
    std::vector<std::string> strings;  // \q{...} strings of length != 1
  };

  // Copies the message only when a caller supplied a slot for it.
  bool report(std::string* error) {
    if (!ok_ && error) *error = err_;
    return ok_;
  }
  // Only the first failure is recorded. Later calls made while the parse unwinds do not overwrite
  // the message.
  void fail(const char* msg) {
    if (ok_) {
      ok_ = false;
      err_ = msg;
    }
  }
  bool at_end() const { return i_ >= s_.size(); }
  // Returns '\0' past the end, so callers add an at_end or has check wherever a real NUL in the
  // source must not be mistaken for the end.
  char peek(std::size_t k = 0) const { return i_ + k < s_.size() ? s_[i_ + k] : '\0'; }
  bool has(std::size_t k) const { return i_ + k < s_.size(); }
  // Consumes one whole UTF-8 sequence, so a multi-byte character is never split.
  char32_t next_cp() { return utf8_decode_next(s_, i_); }

  // Count capture groups and collect their names (for \k and back-references).
  void precount() {
    // Counts every plain "(" and every named "(?<name>" outside classes. Lookbehinds "(?<=" and
    // "(?<!", and all other "(?" forms, are not captures. A backslash skips the next byte, so "\("
    // and "\[" are not counted. class_depth handles nested "v"-mode classes such as [[a]--[b]].
    int class_depth = 0;
    for (std::size_t k = 0; k < s_.size(); ++k) {
      const char c = s_[k];
      if (c == '\\') {
        ++k;
        continue;
      }
      if (c == '[') {
        ++class_depth;
        continue;
      }
      if (c == ']' && class_depth > 0) {
        --class_depth;
        continue;
      }
      if (class_depth > 0 || c != '(') continue;
      if (k + 1 < s_.size() && s_[k + 1] == '?') {
        if (k + 2 < s_.size() && s_[k + 2] == '<' && k + 3 < s_.size() && s_[k + 3] != '=' &&
            s_[k + 3] != '!') {
          const std::size_t close = s_.find('>', k + 3);
          if (close == std::string_view::npos) {
            fail("bad group name");
            return;
          }
          // Names are collected without checking them. parse_group validates them later and also
          // uses this list to find duplicates.
          names_.emplace_back(s_.substr(k + 3, close - k - 3));
          ++groups_;
        }
      } else {
        ++groups_;
      }
    }
  }

  // Alternatives are copied one to one. Each alternative stops at '|' or ')' and leaves that
  // character for this loop or for the enclosing group.
  void parse_disjunction() {
    parse_alternative();
    while (ok_ && peek() == '|' && !at_end()) {
      ++i_;
      out_.push_back('|');
      parse_alternative();
    }
  }

  void parse_alternative() {
    while (ok_ && !at_end() && peek() != '|' && peek() != ')') parse_term();
  }

  // Anchors and word boundaries are emitted without a quantifier. Every other atom goes on to
  // parse_quantifier, which rejects a quantifier after a non-quantifiable atom.
  void parse_term() {
    const char c = peek();
    bool quantifiable = true;
    switch (c) {
      case '^':
        ++i_;
        out_.push_back('^');
        quantifiable = false;
        break;
      case '$':
        ++i_;
        out_.push_back('$');
        quantifiable = false;
        break;
      case '\\':
        // \b and \B keep their meaning outside classes and are copied as they are. They are
        // assertions, so a following quantifier is an error.
        if (peek(1) == 'b' || peek(1) == 'B') {
          out_.push_back('\\');
          out_.push_back(peek(1));
          i_ += 2;
          quantifiable = false;
        } else {
          ++i_;
          parse_atom_escape();
        }
        break;
      case '(':
        // Lookarounds report false here, so "(?=a)*" fails with "nothing to repeat".
        quantifiable = parse_group();
        break;
      case '[': {
        ClassItem item = parse_class();
        if (!ok_) return;
        out_.append(render_atom(item));
        break;
      }
      case '.':
        ++i_;
        out_.append(kEsDot);
        break;
      case '*':
      case '+':
      case '?':
      case '{':
        fail("nothing to repeat");
        return;
      case '}':
      case ']':
        fail("lone quantifier bracket");
        return;
      default: {
        // Any other character, including non-ASCII ones, becomes a literal through append_literal.
        const char32_t cp = next_cp();
        append_literal(cp);
        break;
      }
    }
    if (!ok_) return;
    parse_quantifier(quantifiable);
  }

  // Only ASCII letters and digits go out raw. Everything else is hex-escaped, so PCRE2 cannot read
  // it as syntax.
  void append_literal(char32_t cp) {
    if (cp < 0x80 && detail::is_ascii_alnum(cp)) out_.push_back(static_cast<char>(cp));
    else append_hex_cp(out_, cp);
  }

  // Quantifier characters are checked before quantifiable, so a stray "?" after "^" is reported as
  // "nothing to repeat" and not left for parse_term.
  void parse_quantifier(bool quantifiable) {
    const char c = peek();
    if (at_end()) return;
    if (c == '*' || c == '+' || c == '?') {
      if (!quantifiable) return fail("nothing to repeat");
      ++i_;
      out_.push_back(c);
    } else if (c == '{') {
      std::size_t k = i_ + 1;
      // Stops growing at 2^30 so that long digit strings cannot overflow. Any clamped value is
      // above 65535 and is rejected below.
      auto digits = [&](std::uint64_t& v) {
        const std::size_t b = k;
        v = 0;
        while (k < s_.size() && is_ascii_digit(static_cast<unsigned char>(s_[k]))) {
          v = std::min<std::uint64_t>(v * 10 + static_cast<unsigned>(s_[k] - '0'), 1u << 30);
          ++k;
        }
        return k > b;
      };
      std::uint64_t lo = 0, hi = 0;
      bool has_hi = false, comma = false;
      if (!digits(lo)) return fail("incomplete quantifier");
      if (k < s_.size() && s_[k] == ',') {
        comma = true;
        ++k;
        has_hi = digits(hi);
      }
      // "{" needs at least one digit and a closing "}". "{,5}" and "{3" both fail, because the "v"
      // flag has no literal-brace fallback.
      if (k >= s_.size() || s_[k] != '}') return fail("incomplete quantifier");
      if (!quantifiable) return fail("nothing to repeat");
      if (has_hi && hi < lo) return fail("numbers out of order in {} quantifier");
      // PCRE2 limits repeat counts to 65535.
      if (lo > 65535 || hi > 65535) return fail("quantifier too large");
      out_.push_back('{');
      out_.append(std::to_string(lo));
      if (comma) out_.push_back(',');
      if (has_hi) out_.append(std::to_string(hi));
      out_.push_back('}');
      // The output is rebuilt from the parsed numbers, so "{003,}" becomes "{3,}".
      i_ = k + 1;
    } else {
      return;
    }
    // A trailing "?" makes any quantifier lazy, in the same way as in ECMAScript.
    if (peek() == '?' && !at_end()) {
      ++i_;
      out_.push_back('?');
    }
  }

  // Returns whether the group may take a quantifier.
  bool parse_group() {
    // Bounds recursion through nested groups and classes together, well below PCRE2's own nesting
    // limit.
    if (++depth_ > kMaxDepth) {
      fail("regular expression too deeply nested");
      return false;
    }
    // Decrements depth_ on every return path, including early failures.
    struct Leave {
      int& d;
      ~Leave() { --d; }
    } leave{depth_};
    ++i_;  // '('
    bool quantifiable = true;
    // The forms are checked in order: non-capturing, lookahead, lookbehind, named group,
    // modifiers. Anything else after "(?" is rejected.
    if (peek() == '?') {
      const char k = peek(1);
      if (k == ':') {
        i_ += 2;
        out_.append("(?:");
      } else if (k == '=' || k == '!') {
        out_.append("(?");
        out_.push_back(k);
        i_ += 2;
        quantifiable = false;
      } else if (k == '<' && (peek(2) == '=' || peek(2) == '!')) {
        out_.append("(?<");
        out_.push_back(peek(2));
        i_ += 3;
        quantifiable = false;
      } else if (k == '<') {
        i_ += 2;
        const std::size_t close = s_.find('>', i_);
        if (close == std::string_view::npos) {
          fail("invalid capture group name");
          return false;
        }
        const std::string_view name = s_.substr(i_, close - i_);
        if (!valid_group_name(name)) {
          fail("invalid capture group name");
          return false;
        }
        // precount put every occurrence of each name into names_, so a count above one means the
        // name appears twice anywhere in the pattern.
        if (std::count(names_.begin(), names_.end(), name) > 1) {
          fail("duplicate capture group name");
          return false;
        }
        out_.append("(?<");
        out_.append(name);
        out_.push_back('>');
        i_ = close + 1;
      } else if (k == 'i' || k == 'm' || k == 's' || k == '-') {
        // Modifiers group "(?ims-ims:...)".
        std::size_t j = i_ + 1;
        // Collects ims and '-' exactly as written. Only a lone "-" is rejected here, and other
        // combinations go to PCRE2 unchanged.
        std::string mods;
        while (j < s_.size() && std::string_view("ims-").find(s_[j]) != std::string_view::npos)
          mods.push_back(s_[j++]);
        if (j >= s_.size() || s_[j] != ':' || mods == "-") {
          fail("invalid group");
          return false;
        }
        out_.append("(?");
        out_.append(mods);
        out_.push_back(':');
        i_ = j + 1;
      } else {
        fail("invalid group");
        return false;
      }
    } else {
      out_.push_back('(');
    }
    parse_disjunction();
    if (!ok_) return false;
    if (peek() != ')' || at_end()) {
      fail("unterminated group");
      return false;
    }
    ++i_;
    out_.push_back(')');
    return quantifiable;
  }

  bool valid_group_name(std::string_view name) const {
    // PCRE2 accepts ASCII word names only; ECMAScript accepts identifier names.
    if (name.empty() || name.size() > 32) return false;
    // Names must be ASCII word characters, start with a non-digit, and be at most 32 bytes long.
    if (is_ascii_digit(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
      if (!(is_ascii_alnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
  }

  // After '\' outside a class.
  void parse_atom_escape() {
    // A backslash as the last character of the source.
    if (at_end()) return fail("\\ at end of pattern");
    const char c = peek();
    // Reads all the digits greedily, so "\12" is group twelve and never group one followed by "2".
    // A number above the precounted group total is an error, not an octal escape.
    if (c >= '1' && c <= '9') {
      std::uint64_t v = 0;
      while (!at_end() && is_ascii_digit(static_cast<unsigned char>(peek()))) {
        v = std::min<std::uint64_t>(v * 10 + static_cast<unsigned>(peek() - '0'), 1u << 30);
        ++i_;
      }
      if (v > groups_) return fail("invalid escape");
      // The non-capturing wrapper keeps a following digit or quantifier from merging with the
      // reference. For example "\1" followed by "0" becomes "(?:\g{1})\x{30}".
      out_.append("(?:\\g{" + std::to_string(v) + "})");
      return;
    }
    // The name must have been collected by precount, so forward references also resolve.
    if (c == 'k') {
      ++i_;
      if (peek() != '<') return fail("invalid named reference");
      const std::size_t close = s_.find('>', i_);
      if (close == std::string_view::npos) return fail("invalid named reference");
      const std::string_view name = s_.substr(i_ + 1, close - i_ - 1);
      if (std::find(names_.begin(), names_.end(), name) == names_.end())
        return fail("invalid named capture referenced");
      out_.append("(?:\\k<");
      out_.append(name);
      out_.append(">)");
      i_ = close + 1;
      return;
    }
    // Class escapes such as \d are tried first. Only when the escape is not one of them is it read
    // as a single character.
    ClassItem item;
    if (parse_class_escape(item)) {
      if (!ok_) return;
      out_.append(render_atom(item));
      return;
    }
    if (!ok_) return;
    char32_t cp;
    if (!parse_character_escape(cp, /*in_class=*/false)) return;
    append_literal(cp);
  }

  // \d \D \s \S \w \W \p{..} \P{..} at s_[i_]; returns false (without
  // consuming) when the escape is not one of them.
  bool parse_class_escape(ClassItem& item) {
    // d, D, w and W keep PCRE2's spelling, and without PCRE2_UCP PCRE2 treats them as ASCII-only,
    // which matches ECMAScript. s and S are spelled out from the ECMAScript whitespace list.
    const char c = peek();
    switch (c) {
      case 'd':
      case 'D':
      case 'w':
      case 'W':
        ++i_;
        item.simple = true;
        item.text = std::string("\\") + c;
        return true;
      case 's':
        ++i_;
        item.simple = true;
        item.text = std::string(kEsWhitespaceClassBody);
        return true;
      case 'S':
        ++i_;
        item.simple = true;
        // negated_simple keeps \S from being merged into a positive class body, where its negation
        // would be lost.
        item.negated_simple = true;
        item.text = std::string(kEsWhitespaceClassBody);
        return true;
      case 'p':
      case 'P': {
        ++i_;
        if (peek() != '{') {
          fail("invalid property name");
          return true;
        }
        const std::size_t close = s_.find('}', i_);
        if (close == std::string_view::npos) {
          fail("invalid property name");
          return true;
        }
        std::string_view body = s_.substr(i_ + 1, close - i_ - 1);
        if (body.empty()) {
          fail("invalid property name");
          return true;
        }
        for (char ch : body)
          if (!(is_ascii_alnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '=')) {
            fail("invalid property name");
            return true;
          }
        // Only General_Category, Script and Script_Extensions keys (and their short forms) are
        // allowed. The key is then dropped, and only the value is passed to PCRE2 as \p{Value} or
        // \P{Value}.
        const std::size_t eq = body.find('=');
        if (eq != std::string_view::npos) {
          const std::string_view key = body.substr(0, eq);
          if (key != "General_Category" && key != "gc" && key != "Script" && key != "sc" &&
              key != "Script_Extensions" && key != "scx") {
            fail("invalid property name");
            return true;
          }
          body = body.substr(eq + 1);
        }
        item.simple = true;
        item.text = std::string("\\") + c + "{" + std::string(body) + "}";
        i_ = close + 1;
        return true;
      }
      default:
        return false;
    }
  }

  // CharacterEscape (and, in a class, \b and the class set reserved
  // punctuators) at s_[i_] (after '\').
  bool parse_character_escape(char32_t& cp, bool in_class) {
    // A true return means cp holds the code point and the escape has been consumed. On false the
    // error is already recorded.
    if (at_end()) {
      fail("\\ at end of pattern");
      return false;
    }
    const char c = peek();
    ++i_;
    switch (c) {
      case 'f':
        cp = 0x0C;
        return true;
      case 'n':
        cp = 0x0A;
        return true;
      case 'r':
        cp = 0x0D;
        return true;
      case 't':
        cp = 0x09;
        return true;
      case 'v':
        cp = 0x0B;
        return true;
      case 'c':
        // The letter's code modulo 32 gives the control character. For example "\cJ" gives 0x4A %
        // 32 = 10, a line feed.
        if (is_ascii_alpha(static_cast<unsigned char>(peek())) && !at_end()) {
          cp = static_cast<unsigned char>(peek()) % 32;
          ++i_;
          return true;
        }
        fail("invalid unicode escape");
        return false;
      // "\0" is NUL only when no digit follows it. "\01" would be a legacy octal escape, which "v"
      // mode forbids.
      case '0':
        if (is_ascii_digit(static_cast<unsigned char>(peek())) && !at_end()) {
          fail("invalid decimal escape");
          return false;
        }
        cp = 0;
        return true;
      // Exactly two hex digits are needed. "\x4" and "\xg0" fail.
      case 'x':
        if (has(1) && is_ascii_hex(static_cast<unsigned char>(peek())) &&
            is_ascii_hex(static_cast<unsigned char>(peek(1)))) {
          cp = (hex_value(static_cast<unsigned char>(peek())) << 4) |
               hex_value(static_cast<unsigned char>(peek(1)));
          i_ += 2;
          return true;
        }
        fail("invalid escape");
        return false;
      case 'u': {
        char32_t v;
        if (!parse_u_escape(v)) {
          fail("invalid unicode escape");
          return false;
        }
        if (v >= 0xD800 && v <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
          const std::size_t save = i_;
          i_ += 2;
          char32_t lo;
          if (parse_u_escape(lo) && lo >= 0xDC00 && lo <= 0xDFFF) {
            v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
          } else {
            i_ = save;
          }
        }
        // 0xFFFFFFFF marks a surrogate that no UTF-8 input can contain. cp_text renders it as
        // nothing, and class ranges reject it.
        if (v >= 0xD800 && v <= 0xDFFF) {
          // A lone surrogate never occurs in a UTF-8 subject.
          cp = 0xFFFFFFFF;
          return true;
        }
        cp = v;
        return true;
      }
      default:
        break;
    }
    const auto uc = static_cast<unsigned char>(c);
    // Escaped syntax characters and "/" stand for themselves.
    if (is_syntax_char(uc) || c == '/') {
      cp = uc;
      return true;
    }
    // Inside a class, \b means backspace, and the punctuators reserved for class set syntax may be
    // escaped.
    if (in_class) {
      if (c == 'b') {
        cp = 0x08;
        return true;
      }
      if (std::string_view("&-!#%,:;<=>@`~").find(c) != std::string_view::npos) {
        cp = uc;
        return true;
      }
    }
    fail("invalid escape");
    return false;
  }

  bool parse_u_escape(char32_t& v) {
    if (peek() == '{' && !at_end()) {
      std::size_t k = i_ + 1;
      v = 0;
      const std::size_t b = k;
      while (k < s_.size() && is_ascii_hex(static_cast<unsigned char>(s_[k]))) {
        v = v * 16 + hex_value(static_cast<unsigned char>(s_[k]));
        if (v > 0x10FFFF) return false;
        ++k;
      }
      if (k == b || k >= s_.size() || s_[k] != '}') return false;
      i_ = k + 1;
      return true;
    }
    // has(3) makes sure four characters are there before peek reads them.
    if (!has(3)) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) {
      const auto h = static_cast<unsigned char>(peek(static_cast<std::size_t>(k)));
      if (!is_ascii_hex(h)) return false;
      v = v * 16 + hex_value(h);
    }
    i_ += 4;
    return true;
  }

  // ---- classes ("v" mode) ----------------------------------------------------

  static std::string cp_text(char32_t cp) {
    std::string t;
    // The sentinel becomes an empty string, so an unpaired surrogate adds no characters to a class
    // body.
    if (cp == 0xFFFFFFFF) return t;
    append_hex_cp(t, cp);
    return t;
  }

  // A complete PCRE2 atom that matches what `item` matches.
  static std::string render_atom(const ClassItem& item) {
    if (item.simple) {
      // An empty positive body never matches, and "(?!)" expresses that. An empty negated body
      // matches any single character.
      if (item.text.empty()) return item.negated_simple ? "[\\s\\S]" : "(?!)";
      return std::string(item.negated_simple ? "[^" : "[") + item.text + "]";
    }
    return item.text;
  }

  // Parses "[...]" at s_[i_] == '['.
  ClassItem parse_class() {
    // Classes count toward the same depth limit as groups, because "v" mode lets them nest.
    if (++depth_ > kMaxDepth) {
      fail("regular expression too deeply nested");
      return ClassItem{};
    }
    struct Leave {
      int& d;
      ~Leave() { --d; }
    } leave{depth_};
    ++i_;
    bool negated = false;
    if (peek() == '^' && !at_end()) {
      negated = true;
      ++i_;
    }
    ClassItem result;
    // "[]" and "[^]" are returned as empty simple items, and render_atom turns them into "(?!)"
    // and "[\s\S]".
    if (peek() == ']' && !at_end()) {
      ++i_;
      result.simple = true;
      result.negated_simple = negated;
      return result;  // [] matches nothing, [^] anything
    }
    std::vector<ClassItem> operands;
    bool first_is_range = false;
    // The first operand decides whether the class is a union or a chain of "&&" or "--". A range
    // may start a union but not a set operation.
    ClassItem first = parse_class_operand(/*allow_range=*/true, &first_is_range);
    if (!ok_) return result;
    enum { kUnion, kIntersection, kSubtraction } op = kUnion;
    if (peek() == '&' && peek(1) == '&') op = kIntersection;
    else if (peek() == '-' && peek(1) == '-') op = kSubtraction;
    operands.push_back(std::move(first));
    if (op != kUnion) {
      if (first_is_range) {
        fail("invalid set operation in character class");
        return result;
      }
      const char sym = op == kIntersection ? '&' : '-';
      // A chain must repeat the same operator. A different operator, or a missing "]", is reported
      // after the loop.
      while (ok_ && peek() == sym && peek(1) == sym) {
        i_ += 2;
        // Rejects "&&&", which "v" mode forbids.
        if (sym == '&' && peek() == '&') {
          fail("invalid character in character class");
          return result;
        }
        bool is_range = false;
        operands.push_back(parse_class_operand(/*allow_range=*/false, &is_range));
      }
      if (!ok_) return result;
      if (peek() != ']' || at_end()) {
        fail("invalid set operation in character class");
        return result;
      }
      ++i_;
      // A -- B -- C  ==  (?:(?!B)(?!C)A);  A && B && C  ==  (?:(?=B)(?=C)A)
      std::string text = "(?:";
      // Each later operand becomes a lookahead placed before the first operand's atom. For example
      // [\w--[a-c]] renders as (?:(?![\x{61}-\x{63}])[\w]).
      for (std::size_t k = 1; k < operands.size(); ++k) {
        text.append(op == kIntersection ? "(?=" : "(?!");
        text.append(render_operand(operands[k]));
        text.push_back(')');
      }
      text.append(render_operand(operands[0]));
      text.push_back(')');
      result.simple = false;
      // A negated set operation matches any one character at which the whole operation fails.
      result.text = negated ? "(?:(?!" + text + ")[\\s\\S])" : text;
      return result;
    }
    // Once the class is a union, "&&" or "--" anywhere in it is an error. Mixing operators needs
    // nested brackets.
    while (ok_ && !at_end() && peek() != ']') {
      if ((peek() == '&' && peek(1) == '&') || (peek() == '-' && peek(1) == '-')) {
        fail("invalid set operation in character class");
        return result;
      }
      bool is_range = false;
      operands.push_back(parse_class_operand(/*allow_range=*/true, &is_range));
    }
    if (!ok_) return result;
    if (at_end()) {
      fail("unterminated character class");
      return result;
    }
    ++i_;  // ']'
    // Union.
    std::string simple_body;
    std::vector<std::string> complex;
    std::vector<std::string> strings;
    // Positive simple operands are joined into one bracket body. Negated or complex operands are
    // kept as separate alternatives, because they cannot share a bracket with the others.
    for (const ClassItem& o : operands) {
      if (o.simple && !o.negated_simple) {
        simple_body += o.text;
      } else if (o.simple) {
        complex.push_back(render_atom(o));
      } else {
        complex.push_back(o.text);
      }
      for (const std::string& s : o.strings) strings.push_back(s);
    }
    // A plain union stays simple, so an enclosing class can merge it in turn.
    if (complex.empty() && strings.empty()) {
      result.simple = true;
      result.negated_simple = negated;
      result.text = simple_body;
      return result;
    }
    // Multi-character strings are tried longest first by rendered length, so that PCRE2's
    // first-match alternation prefers the longer string, as "v" mode does.
    std::stable_sort(strings.begin(), strings.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    std::string alt = "(?:";
    bool any = false;
    for (const std::string& s : strings) {
      if (any) alt.push_back('|');
      alt.append(s.empty() ? std::string() : s);
      any = true;
    }
    if (!simple_body.empty()) {
      if (any) alt.push_back('|');
      alt.append("[" + simple_body + "]");
      any = true;
    }
    for (const std::string& c : complex) {
      if (any) alt.push_back('|');
      alt.append(c);
      any = true;
    }
    alt.push_back(')');
    result.simple = false;
    result.text = negated ? "(?:(?!" + alt + ")[\\s\\S])" : alt;
    return result;
  }

  std::string render_operand(const ClassItem& o) { return render_atom(o); }

  // Doubled reserved punctuators such as "!!" are syntax errors in "v"-mode classes.
  bool is_reserved_double(char c, char next) const {
    return c == next && std::string_view("&!#$%*+,.:;<=>?@^`~").find(c) != std::string_view::npos;
  }

  // One ClassSetCharacter (for ranges); returns false when the next thing is
  // not a single character.
  bool parse_class_set_character(char32_t& cp) {
    if (at_end()) {
      fail("unterminated character class");
      return false;
    }
    const char c = peek();
    if (c == '\\') {
      ++i_;
      // Class escapes and \q{} are not single characters, so they cannot be range endpoints.
      if (peek() == 'q' || std::string_view("dDsSwWpP").find(peek()) != std::string_view::npos) {
        fail("invalid character class range");
        return false;
      }
      return parse_character_escape(cp, /*in_class=*/true);
    }
    // "v" mode requires these characters to be escaped inside a class.
    if (std::string_view("()[]{}/-|").find(c) != std::string_view::npos) {
      fail("invalid character in character class");
      return false;
    }
    // The has(1) check stops a NUL at the end of the source from being taken for a doubled
    // character.
    if (is_reserved_double(c, peek(1)) && has(1)) {
      fail("invalid character in character class");
      return false;
    }
    cp = next_cp();
    return true;
  }

  // Returns one operand: a nested class, a \q{} string disjunction, a class escape, a single
  // character, or a range. is_range is set only for "a-z" forms.
  ClassItem parse_class_operand(bool allow_range, bool* is_range) {
    ClassItem item;
    *is_range = false;
    if (at_end()) {
      fail("unterminated character class");
      return item;
    }
    const char c = peek();
    if (c == '[') return parse_class();
    if (c == '\\') {
      ++i_;
      // Alternatives of exactly one character go into the simple text. Empty and longer ones
      // become strings. lens counts characters, not bytes, because alts holds hex-escaped text.
      if (peek() == 'q' && peek(1) == '{') {
        i_ += 2;
        std::vector<std::string> alts(1);
        std::vector<std::size_t> lens(1, 0);
        while (true) {
          if (at_end()) {
            fail("unterminated class string disjunction");
            return item;
          }
          const char d = peek();
          if (d == '}') {
            ++i_;
            break;
          }
          if (d == '|') {
            ++i_;
            alts.emplace_back();
            lens.push_back(0);
            continue;
          }
          char32_t cp;
          if (d == '\\') {
            ++i_;
            if (!parse_character_escape(cp, true)) return item;
          } else {
            if (std::string_view("()[]{}/-|").find(d) != std::string_view::npos) {
              fail("invalid character in class string disjunction");
              return item;
            }
            cp = next_cp();
          }
          alts.back() += cp_text(cp);
          ++lens.back();
        }
        item.simple = true;
        item.text.clear();
        for (std::size_t k = 0; k < alts.size(); ++k) {
          if (lens[k] == 1) item.text += alts[k];
          else item.strings.push_back(lens[k] == 0 ? std::string() : "(?:" + alts[k] + ")");
        }
        // As soon as a string is present, the whole \q{} becomes an alternation of the strings
        // (longest first) followed by a bracket for the single characters.
        if (!item.strings.empty()) {
          // Not representable inside [...]: make it an alternation.
          std::stable_sort(item.strings.begin(), item.strings.end(),
                           [](const std::string& a, const std::string& b) {
                             return a.size() > b.size();
                           });
          std::string alt = "(?:";
          for (std::size_t k = 0; k < item.strings.size(); ++k) {
            if (k) alt.push_back('|');
            alt += item.strings[k];
          }
          if (!item.text.empty()) alt += "|[" + item.text + "]";
          alt.push_back(')');
          item.simple = false;
          item.text = alt;
          item.strings.clear();
        }
        return item;
      }
      if (parse_class_escape(item)) return item;
      if (!ok_) return item;
      // The escape was neither \q nor a class escape, so the cursor goes back to the backslash and
      // parse_class_set_character reads the escaped character.
      --i_;  // back to '\' for the character path
    }
    char32_t lo;
    if (!parse_class_set_character(lo)) return item;
    // A "-" followed by a second "-" starts a subtraction, not a range. In "a--b", "a" is a single
    // operand.
    if (allow_range && peek() == '-' && peek(1) != '-' && !at_end()) {
      ++i_;
      char32_t hi;
      if (!parse_class_set_character(hi)) return item;
      // Ranges with an unpaired surrogate endpoint are refused, because the sentinel would break
      // ordering and rendering.
      if (lo == 0xFFFFFFFF || hi == 0xFFFFFFFF) {
        fail("invalid character class range");
        return item;
      }
      if (lo > hi) {
        fail("range out of order in character class");
        return item;
      }
      *is_range = true;
      item.simple = true;
      item.text = cp_text(lo) + "-" + cp_text(hi);
      return item;
    }
    item.simple = true;
    item.text = cp_text(lo);
    return item;
  }

  // s_ is the source pattern, i_ the byte cursor into it, and out_ the caller's string that
  // receives the PCRE2 text.
  std::string_view s_;
  std::size_t i_ = 0;
  std::string& out_;
  bool ok_ = true;
  std::string err_;
  // Filled by precount before parsing. They bound numeric back-references and check named ones.
  std::uint64_t groups_ = 0;
  std::vector<std::string> names_;
  static constexpr int kMaxDepth = 200;  // PCRE2's own limit is 250
  int depth_ = 0;
};

}  // namespace

// The output is cleared first, so a failed translation never leaves text from an earlier call.
bool translate_es_regexp(std::string_view es, std::string& out, std::string* error) {
  out.clear();
  EsTranslator t(es, out);
  return t.run(error);
}

// ============================================================================
// PCRE2
// ============================================================================

struct PcreCode {
  // Owns the compiled pattern. build stores it in a shared_ptr, so copies of a ComponentMatcher
  // share one compiled object, and it is freed when the last copy goes.
  pcre2_code* code = nullptr;
  ~PcreCode() {
    if (code) pcre2_code_free(code);
  }
};

namespace {

struct PcreThreadState {
  pcre2_match_data* data = nullptr;
  std::uint32_t pairs = 0;
  pcre2_match_context* context = nullptr;
  ~PcreThreadState() {
    if (data) pcre2_match_data_free(data);
    if (context) pcre2_match_context_free(context);
  }
};

// One match context per thread, with match and depth limits that bound backtracking. The match
// data grows to the largest number of pairs requested so far and is reused, so the returned state
// is only valid until the same thread's next call.
PcreThreadState& pcre_state(std::uint32_t pairs) {
  thread_local PcreThreadState st;
  if (!st.context) {
    st.context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(st.context, 2'000'000);
    pcre2_set_depth_limit(st.context, 100'000);
  }
  if (st.pairs < pairs) {
    if (st.data) pcre2_match_data_free(st.data);
    st.data = pcre2_match_data_create(pairs, nullptr);
    st.pairs = pairs;
  }
  return st;
}

}  // namespace

// group_count_ counts every part that is not fixed text, and each such part yields one group. The
// PCRE2 path compiles the full regexp text, while the other forms are built from the parts alone.
std::optional<ComponentMatcher> ComponentMatcher::build(const std::vector<Part>& parts,
                                                        const std::string& regexp,
                                                        const ComponentOptions& options,
                                                        std::string* error) {
  ComponentMatcher m;
  m.ignore_case_ = options.ignore_case;
  bool has_regexp = false;
  bool non_ascii_fixed = false;
  for (const Part& p : parts) {
    if (p.type != PartType::kFixedText) ++m.group_count_;
    if (p.type == PartType::kRegexp) has_regexp = true;
    for (const std::string* s : {&p.value, &p.prefix, &p.suffix})
      for (char c : *s)
        if (static_cast<unsigned char>(c) >= 0x80) non_ascii_fixed = true;
  }

  // The fast forms compare case with ASCII-only folding. Case-insensitive fixed text with
  // non-ASCII bytes must therefore go through PCRE2.
  if (has_regexp || (options.ignore_case && non_ascii_fixed)) {
    std::string translated;
    if (!translate_es_regexp(regexp, translated, error)) return std::nullopt;
    int errcode = 0;
    PCRE2_SIZE erroff = 0;
    // PCRE2_DOLLAR_ENDONLY makes "$" match only at the very end, never before a final newline,
    // which matches ECMAScript without the m flag.
    std::uint32_t flags = PCRE2_UTF | PCRE2_DOLLAR_ENDONLY;
    if (options.ignore_case) flags |= PCRE2_CASELESS;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()),
                                     translated.size(), flags, &errcode, &erroff, nullptr);
    if (!code) {
      if (error) {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(errcode, buf, sizeof buf);
        *error = "invalid regular expression: " + std::string(reinterpret_cast<char*>(buf));
      }
      return std::nullopt;
    }
    auto holder = std::make_shared<PcreCode>();
    holder->code = code;
    m.pcre_ = std::move(holder);
    m.kind_ = Kind::kPcre;
    return m;
  }

  // Fast forms.
  if (parts.empty()) {
    // With no parts, literal_ stays empty, so only the empty string matches.
    m.kind_ = Kind::kLiteral;
    return m;
  }
  if (parts.size() == 1 && parts[0].type == PartType::kFixedText &&
      parts[0].modifier == PartModifier::kNone) {
    m.kind_ = Kind::kLiteral;
    m.literal_ = parts[0].value;
    return m;
  }
  if (parts.size() == 1 && parts[0].type == PartType::kFullWildcard &&
      parts[0].modifier == PartModifier::kNone && parts[0].prefix.empty() &&
      parts[0].suffix.empty()) {
    // A lone full wildcard with no modifier matches any input that has no line terminator, and the
    // whole input is its group.
    m.kind_ = Kind::kAlways;  // "^(.*)$" (inputs without line terminators)
    return m;
  }

  // One wildcard between fixed texts: [fixed] wildcard [fixed], no modifiers.
  {
    // Accepts an optional fixed text, one wildcard and an optional fixed text, all without
    // modifiers. Any other layout falls through to the program.
    std::size_t i = 0;
    const Part* before = nullptr;
    const Part* wild = nullptr;
    const Part* after = nullptr;
    if (i < parts.size() && parts[i].type == PartType::kFixedText &&
        parts[i].modifier == PartModifier::kNone)
      before = &parts[i++];
    if (i < parts.size() &&
        (parts[i].type == PartType::kFullWildcard || parts[i].type == PartType::kSegmentWildcard) &&
        parts[i].modifier == PartModifier::kNone)
      wild = &parts[i++];
    if (wild && i < parts.size() && parts[i].type == PartType::kFixedText &&
        parts[i].modifier == PartModifier::kNone)
      after = &parts[i++];
    if (wild && i == parts.size()) {
      m.kind_ = Kind::kWrapped;
      // The wildcard's own prefix and suffix are folded into the fixed ends. For example "/books/"
      // + segment wildcard + ".html" gives head "/books/" and tail ".html", and the middle is the
      // group.
      m.head_ = (before ? before->value : std::string()) + wild->prefix;
      m.tail_ = wild->suffix + (after ? after->value : std::string());
      m.wrapped_segment_ = wild->type == PartType::kSegmentWildcard;
      m.delimiter_ = options.delimiter;
      return m;
    }
  }

  // Program, following the standard's regular expression part by part:
  //   fixed:             lit | (?:lit)m
  //   no prefix/suffix:  (X)m for none/? ; ((?:X)m) for * and +
  //   prefix/suffix:     (?:P(X)S)m for none/? ;
  //                      (?:P((?:X)(?:SP(?:X))*)S) plus "?" for *
  //   X = [^d]+? (segment) or .* (full)
  m.kind_ = Kind::kProgram;
  std::vector<Inst>& prog = m.program_;
  // literal_ is used as the pool of literal text, and kLit instructions refer into it by offset
  // and length.
  std::string& pool = m.literal_;
  auto here = [&] { return static_cast<std::uint32_t>(prog.size()); };
  auto emit = [&](Inst::Op op, std::uint32_t a = 0, std::uint32_t b = 0) {
    prog.push_back({op, a, b});
    return here() - 1;
  };
  auto emit_lit = [&](std::string_view text) {
    if (text.empty()) return;
    const auto off = static_cast<std::uint32_t>(pool.size());
    pool.append(text);
    emit(Inst::kLit, off, static_cast<std::uint32_t>(text.size()));
  };
  // Without a delimiter, 0x100 is used. No byte equals it, so kSeg then accepts any byte.
  const std::uint32_t delim = options.delimiter ? static_cast<unsigned char>(options.delimiter) : 0x100;
  // Segment form: kSeg, then a split that prefers the exit, giving a lazy one-or-more. Full form:
  // a split that prefers one kAny and then jumps back, giving a greedy zero-or-more.
  auto emit_x = [&](PartType t) {
    if (t == PartType::kSegmentWildcard) {
      const std::uint32_t l1 = emit(Inst::kSeg, delim);
      const std::uint32_t s = emit(Inst::kSplit);
      prog[s].a = here();  // lazy: leave first
      prog[s].b = l1;
    } else {
      const std::uint32_t l1 = emit(Inst::kSplit);
      emit(Inst::kAny);
      emit(Inst::kJmp, l1);
      prog[l1].a = l1 + 1;  // greedy
      prog[l1].b = here();
    }
  };
  // Wraps code emitted by `body` with modifier m (greedy). ECMAScript rejects
  // an iteration of an optional or repeated group that matches the empty
  // string once the minimum count is reached (RepeatMatcher step 2.b); a
  // register remembers where the iteration began and kProgress enforces it.
  std::uint32_t registers = 0;
  // Emits the split with its targets left unset, then the body between a kMark and a kProgress
  // that use a fresh register. The caller fills in the split's targets.
  auto optional_iteration = [&](auto&& body) {
    const std::uint32_t reg = registers++;
    const std::uint32_t s = emit(Inst::kSplit);
    emit(Inst::kMark, reg);
    body();
    emit(Inst::kProgress, reg);
    return s;
  };
  // The loop split prefers another iteration (s + 1). Its other target is the first instruction
  // after the back jump.
  auto star = [&](auto&& body) {
    const std::uint32_t s = optional_iteration(body);
    emit(Inst::kJmp, s);
    prog[s].a = s + 1;
    prog[s].b = here();
  };
  auto with_modifier = [&](PartModifier mod, auto&& body) {
    switch (mod) {
      case PartModifier::kNone:
        body();
        break;
      case PartModifier::kOptional: {
        const std::uint32_t s = optional_iteration(body);
        prog[s].a = s + 1;
        prog[s].b = here();
        break;
      }
      case PartModifier::kZeroOrMore:
        star(body);
        break;
      // The body's code is emitted twice, once for the required copy and once inside the star, and
      // each copy gets its own registers.
      case PartModifier::kOneOrMore:
        body();
        star(body);
        break;
    }
  };
  std::uint32_t group = 0;
  for (const Part& p : parts) {
    if (p.type == PartType::kFixedText) {
      with_modifier(p.modifier, [&] { emit_lit(p.value); });
      continue;
    }
    // Group g saves its start in slot 2g and its end in slot 2g+1. run_program reads the captures
    // back in the same layout.
    const std::uint32_t slot = 2 * group++;
    const bool repeat = p.modifier == PartModifier::kZeroOrMore ||
                        p.modifier == PartModifier::kOneOrMore;
    if (p.prefix.empty() && p.suffix.empty()) {
      if (!repeat) {
        with_modifier(p.modifier, [&] {
          emit(Inst::kSave, slot);
          emit_x(p.type);
          emit(Inst::kSave, slot + 1);
        });
      } else {
        // For * and + without a prefix or suffix, the saves stay outside the repetition, so the
        // group spans every iteration.
        emit(Inst::kSave, slot);
        with_modifier(p.modifier, [&] { emit_x(p.type); });
        emit(Inst::kSave, slot + 1);
      }
      continue;
    }
    if (!repeat) {
      with_modifier(p.modifier, [&] {
        emit_lit(p.prefix);
        emit(Inst::kSave, slot);
        emit_x(p.type);
        emit(Inst::kSave, slot + 1);
        emit_lit(p.suffix);
      });
      continue;
    }
    // Matches P X (S P X)* S, with the capture running from the first X to the last. For example,
    // prefix "/" with "*" over segments captures "a/b" from "/a/b".
    auto body = [&] {
      emit_lit(p.prefix);
      emit(Inst::kSave, slot);
      emit_x(p.type);
      with_modifier(PartModifier::kZeroOrMore, [&] {
        emit_lit(p.suffix + p.prefix);
        emit_x(p.type);
      });
      emit(Inst::kSave, slot + 1);
      emit_lit(p.suffix);
    };
    if (p.modifier == PartModifier::kZeroOrMore) with_modifier(PartModifier::kOptional, body);
    else body();
  }
  // kMatch also requires the whole input to be consumed, so every program is anchored at both
  // ends.
  emit(Inst::kMatch);
  m.registers_ = registers;
  return m;
}

namespace {

// When the position is not a line terminator, len receives the length of the UTF-8 sequence there
// (at least 1), so kAny can step over whole characters. len is left unchanged for a terminator.
inline bool is_line_terminator_at(std::string_view s, std::size_t i, std::size_t& len) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c == '\n' || c == '\r') return true;
  if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
      (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9))
    return true;
  len = utf8_sequence_length(s, i);
  if (len == 0) len = 1;
  return false;
}

// ECMAScript's "." does not match \n, \r, U+2028 and U+2029.
inline bool has_line_terminator(std::string_view s) {
  // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8, and masking the last byte with 0xFE
  // accepts both.
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\n' || c == '\r') return true;
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8)
      return true;
  }
  return false;
}

// Compares only a.size() bytes, so callers pass strings of equal length.
inline bool ascii_ieq(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

struct VmState {
  struct Job {
    // Restore jobs use this pc value. For them, pos holds the capture or register slot and value
    // holds the old contents to put back.
    std::uint32_t pc;      // 0xFFFFFFFF: restore
    std::uint32_t pos;     // or slot
    std::uint32_t value;   // restore value
  };
  std::vector<Job> stack;
  std::vector<std::uint64_t> visited;
  std::vector<std::uint32_t> caps;
};

}  // namespace

// groups receives one entry per non-fixed part, and stays empty for literals. An unset optional
// group is nullopt.
bool ComponentMatcher::match(std::string_view input,
                             std::vector<std::optional<std::string_view>>* groups) const {
  switch (kind_) {
    case Kind::kLiteral: {
      if (input.size() != literal_.size()) return false;
      const bool eq = ignore_case_ ? ascii_ieq(input, literal_) : input == literal_;
      if (eq && groups) groups->clear();
      return eq;
    }
    case Kind::kAlways: {
      if (has_line_terminator(input)) return false;
      if (groups) groups->assign(1, input);
      return true;
    }
    case Kind::kWrapped: {
      const std::size_t h = head_.size(), t = tail_.size();
      // Head and tail must not overlap. An input shorter than both together cannot match.
      if (input.size() < h + t) return false;
      const std::string_view head = input.substr(0, h);
      const std::string_view tail = input.substr(input.size() - t);
      if (ignore_case_ ? !(ascii_ieq(head, head_) && ascii_ieq(tail, tail_))
                       : (head != head_ || tail != tail_))
        return false;
      const std::string_view middle = input.substr(h, input.size() - h - t);
      // A segment middle must have at least one character and must not contain the delimiter. A
      // full middle may be empty but must not cross a line terminator.
      if (wrapped_segment_) {
        if (middle.empty()) return false;
        if (delimiter_ && middle.find(delimiter_) != std::string_view::npos) return false;
      } else if (has_line_terminator(middle)) {
        return false;
      }
      if (groups) groups->assign(1, middle);
      return true;
    }
    case Kind::kProgram:
      return run_program(input, groups);
    case Kind::kPcre:
      return run_pcre(input, groups);
  }
  return false;
}

// Backtracking interpreter. A split pushes its second target and continues with the first. Save
// and mark push a restore job before changing a slot, so popping the stack undoes capture changes
// before a pending alternative resumes.
bool ComponentMatcher::run_program(std::string_view input,
                                   std::vector<std::optional<std::string_view>>* groups) const {
  // Positions are kept in 32 bits, and 0xFFFFFFFF means unset or restore, so larger inputs are
  // refused.
  if (input.size() >= 0xFFFFFFF0u) return false;
  thread_local VmState st;
  const std::size_t n = input.size();
  const std::size_t cols = n + 1;
  const std::size_t bits = program_.size() * cols;
  // The visited set bounds the work by program size x input length. Rather
  // than allocate more than 16 MiB for it (a huge pattern against a long
  // input), run without it under a step budget; running out is no match.
  const bool memo = bits <= (std::size_t{1} << 27);
  // Without memoization, at most 50 million steps are allowed.
  std::size_t budget = memo ? SIZE_MAX : 50'000'000;
  if (memo) st.visited.assign((bits + 63) / 64, 0);
  st.stack.clear();
  const std::size_t nslots = 2 * group_count_;
  // Capture slots come first and loop registers follow them, all starting unset.
  st.caps.assign(nslots + registers_, 0xFFFFFFFFu);
  constexpr std::uint32_t kRestore = 0xFFFFFFFFu;
  const bool want_caps = groups != nullptr;
  const char* pool = literal_.data();

  st.stack.push_back({0, 0, 0});
  while (!st.stack.empty()) {
    const VmState::Job job = st.stack.back();
    st.stack.pop_back();
    if (job.pc == kRestore) {
      st.caps[job.pos] = job.value;
      continue;
    }
    std::uint32_t pc = job.pc;
    std::size_t pos = job.pos;
    while (true) {
      if (memo) {
        // Each (pc, position) pair is explored at most once. For example, a 40-instruction program
        // against a 9-byte input uses 40 × 10 = 400 bits.
        const std::size_t bit = pc * cols + pos;
        std::uint64_t& word = st.visited[bit >> 6];
        const std::uint64_t mask = std::uint64_t{1} << (bit & 63);
        if (word & mask) break;
        word |= mask;
      } else if (--budget == 0) {
        return false;
      }
      const Inst& in = program_[pc];
      bool ok = true;
      switch (in.op) {
        case Inst::kLit: {
          // pos never exceeds n, so this subtraction cannot wrap, and a too-short remainder fails
          // before substr is called.
          if (n - pos < in.b) {
            ok = false;
            break;
          }
          const std::string_view lit(pool + in.a, in.b);
          const std::string_view here = input.substr(pos, in.b);
          ok = ignore_case_ ? ascii_ieq(here, lit) : here == lit;
          if (ok) {
            pos += in.b;
            ++pc;
          }
          break;
        }
        case Inst::kSeg: {
          // Only the first byte is compared with the delimiter. A match fails at the end of the
          // input or at the delimiter, and otherwise a whole UTF-8 sequence is consumed.
          if (pos >= n || static_cast<unsigned char>(input[pos]) == in.a) {
            ok = false;
            break;
          }
          std::size_t len = utf8_sequence_length(input, pos);
          pos += len ? len : 1;
          ++pc;
          break;
        }
        case Inst::kAny: {
          std::size_t len = 1;
          if (pos >= n || is_line_terminator_at(input, pos, len)) {
            ok = false;
            break;
          }
          pos += len;
          ++pc;
          break;
        }
        case Inst::kSplit:
          st.stack.push_back({in.b, static_cast<std::uint32_t>(pos), 0});
          pc = in.a;
          break;
        case Inst::kJmp:
          pc = in.a;
          break;
        case Inst::kSave:
          if (want_caps) {
            // Only when captures are wanted, so a plain yes/no match pushes no restore jobs for
            // saves.
            st.stack.push_back({kRestore, in.a, st.caps[in.a]});
            st.caps[in.a] = static_cast<std::uint32_t>(pos);
          }
          ++pc;
          break;
        case Inst::kMark: {
          const std::size_t r = nslots + in.a;
          // Marks are always recorded, because kProgress needs them whether or not groups were
          // requested.
          st.stack.push_back({kRestore, static_cast<std::uint32_t>(r), st.caps[r]});
          st.caps[r] = static_cast<std::uint32_t>(pos);
          ++pc;
          break;
        }
        case Inst::kProgress:
          // An optional or repeated iteration that consumed nothing is rejected, which also stops
          // empty loops from spinning.
          if (st.caps[nslots + in.a] == pos) {
            ok = false;
            break;
          }
          ++pc;
          break;
        case Inst::kMatch:
          if (pos != n) {
            ok = false;
            break;
          }
          if (groups) {
            groups->resize(group_count_);
            for (std::size_t g = 0; g < group_count_; ++g) {
              const std::uint32_t b = st.caps[2 * g], e = st.caps[2 * g + 1];
              // A group whose start or end was never recorded, such as one inside a skipped
              // optional part, is reported as absent.
              if (b == 0xFFFFFFFFu || e == 0xFFFFFFFFu) (*groups)[g].reset();
              else (*groups)[g] = input.substr(b, e - b);
            }
          }
          return true;
      }
      if (!ok) break;
    }
  }
  return false;
}

// Capture group g+1 of the compiled pattern is mapped to part group g, so the regexp's capturing
// groups are expected to follow the order of the non-fixed parts.
bool ComponentMatcher::run_pcre(std::string_view input,
                                std::vector<std::optional<std::string_view>>* groups) const {
  std::uint32_t captures = 0;
  // The capture count is read on every call. It sizes the match data to the whole match plus one
  // pair per capture.
  pcre2_pattern_info(pcre_->code, PCRE2_INFO_CAPTURECOUNT, &captures);
  PcreThreadState& st = pcre_state(captures + 1);
  // Matching starts at offset 0 with no extra options. The thread's context applies the match and
  // depth limits, and any negative result, including hitting a limit, counts as no match.
  const int rc = pcre2_match(pcre_->code, reinterpret_cast<PCRE2_SPTR>(input.data()), input.size(),
                             0, 0, st.data, st.context);
  if (rc < 0) return false;
  if (groups) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(st.data);
    const std::uint32_t pairs = pcre2_get_ovector_count(st.data);
    groups->assign(group_count_, std::nullopt);
    for (std::size_t g = 0; g < group_count_; ++g) {
      const std::size_t idx = g + 1;
      // A positive rc is one more than the highest capture that was set, so captures from rc
      // upward are unset and stay nullopt.
      if (idx > captures || idx >= pairs || idx >= static_cast<std::size_t>(rc)) continue;
      const PCRE2_SIZE b = ov[2 * idx], e = ov[2 * idx + 1];
      if (b == PCRE2_UNSET || e == PCRE2_UNSET) continue;
      (*groups)[g] = input.substr(b, e - b);
    }
  }
  return true;
}

}  // namespace fw::url::detail
