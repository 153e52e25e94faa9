#include "framework/url/glob.hpp"

#include <cstring>

#include "framework/url/url_internal.hpp"

namespace fw::url {

namespace {

constexpr bool is_sep(char32_t c) noexcept { return c == '/' || c == '\\'; }
constexpr char32_t norm(char32_t c) noexcept { return c == '\\' ? U'/' : c; }

void decode(std::string_view s, std::u32string& out) {
  out.clear();
  std::size_t i = 0;
  while (i < s.size()) out.push_back(detail::utf8_decode_next(s, i));
}

// `position` is a code point index in the pattern.
fw::detail::Unexpected<fw::Error> invalid_range(std::size_t position) {
  return fw::fail(fw::ErrorCode::InvalidArgument,
                  "invalid range pattern at " + std::to_string(position));
}

fw::detail::Unexpected<fw::Error> too_many_wildcards(std::size_t position) {
  return fw::fail(
      fw::ErrorCode::InvalidArgument,
      "wildcards are either regular `*` or recursive `**` (at " + std::to_string(position) + ")");
}

fw::detail::Unexpected<fw::Error> misplaced_recursive_wildcard(std::size_t position) {
  return fw::fail(fw::ErrorCode::InvalidArgument,
                  "recursive wildcards must form a single path component (at " +
                      std::to_string(position) + ")");
}

}  // namespace

fw::Result<Glob> Glob::compile(std::string_view pattern) {
  Glob g;
  g.pattern_.assign(pattern);
  std::u32string chars;
  decode(pattern, chars);
  const std::size_t n = chars.size();
  std::size_t i = 0;
  while (i < n) {
    const char32_t c = chars[i];
    if (c == '?') {
      g.tokens_.push_back({Kind::kAnyChar});
      ++i;
    } else if (c == '*') {
      const std::size_t old = i;
      while (i < n && chars[i] == '*') ++i;
      const std::size_t count = i - old;
      if (count > 2) return too_many_wildcards(old);
      if (count == 2) {
        if (!(old == 0 || is_sep(chars[old - 1]))) return misplaced_recursive_wildcard(old);
        if (i < n && is_sep(chars[i])) ++i;
        else if (i != n)
          return misplaced_recursive_wildcard(old);
        if (!(g.tokens_.size() > 1 && g.tokens_.back().kind == Kind::kAnyRecursive))
          g.tokens_.push_back({Kind::kAnyRecursive});
      } else {
        g.tokens_.push_back({Kind::kAnySequence});
      }
    } else if (c == '[') {
      // "[!" + at least one char + "]", or "[" + at least one char + "]"; a "]"
      // right after the opening is a member.
      std::size_t body_begin = 0, body_end = 0, next = 0;
      Kind kind = Kind::kWithin;
      bool ok = false;
      if (i + 4 <= n && chars[i + 1] == '!') {
        for (std::size_t j = i + 3; j < n; ++j)
          if (chars[j] == ']') {
            body_begin = i + 2;
            body_end = j;
            next = j + 1;
            kind = Kind::kExcept;
            ok = true;
            break;
          }
      } else if (i + 3 <= n && chars[i + 1] != '!') {
        for (std::size_t j = i + 2; j < n; ++j)
          if (chars[j] == ']') {
            body_begin = i + 1;
            body_end = j;
            next = j + 1;
            ok = true;
            break;
          }
      }
      if (!ok) return invalid_range(i);
      Token t{kind};
      t.spec_begin = static_cast<std::uint32_t>(g.elements_.size());
      for (std::size_t k = body_begin; k < body_end;) {
        if (k + 3 <= body_end && chars[k + 1] == '-') {
          g.elements_.push_back({chars[k], chars[k + 2]});
          k += 3;
        } else {
          g.elements_.push_back({chars[k], chars[k]});
          k += 1;
        }
      }
      t.spec_end = static_cast<std::uint32_t>(g.elements_.size());
      g.tokens_.push_back(t);
      i = next;
    } else {
      Token t{Kind::kChar};
      t.ch = c;
      g.tokens_.push_back(t);
      ++i;
    }
  }
  g.literal_ = true;
  for (const Token& t : g.tokens_)
    if (t.kind != Kind::kChar) g.literal_ = false;
  if (g.literal_) {
    g.literal_text_ = g.pattern_;
    for (char& ch : g.literal_text_)
      if (ch == '\\') ch = '/';
  }
  return g;
}

bool Glob::char_matches(const Token& t, char32_t c) const {
  switch (t.kind) {
    case Kind::kChar:
      return norm(c) == norm(t.ch);
    case Kind::kAnyChar:
      return true;
    case Kind::kWithin:
    case Kind::kExcept: {
      bool in = false;
      for (std::uint32_t k = t.spec_begin; k < t.spec_end; ++k) {
        const Element& s = elements_[k];
        if (s.lo == s.hi ? norm(c) == norm(s.lo) : (s.lo <= c && c <= s.hi)) {
          in = true;
          break;
        }
      }
      return t.kind == Kind::kWithin ? in : !in;
    }
    default:
      return false;
  }
}

bool Glob::matches(std::string_view label) const {
  if (literal_) {
    // No wildcard: equality, with "/" and "\" the same character.
    if (label.size() != literal_text_.size()) return false;
    for (std::size_t i = 0; i < label.size(); ++i) {
      const char a = label[i] == '\\' ? '/' : label[i];
      if (a != literal_text_[i]) return false;
    }
    return true;
  }
  // Dynamic programming from the last token to the first: row[j] says whether
  // tokens ti.. match text j..; each row needs only the one after it.
  thread_local std::u32string text;
  thread_local std::vector<std::uint8_t> row_buf, next_buf;
  decode(label, text);
  const std::size_t N = text.size(), T = tokens_.size();
  next_buf.assign(N + 1, 0);
  next_buf[N] = 1;  // the empty pattern matches the empty rest
  row_buf.resize(N + 1);
  for (std::size_t ti = T; ti-- > 0;) {
    const Token& t = tokens_[ti];
    std::uint8_t* row = row_buf.data();
    const std::uint8_t* next = next_buf.data();
    switch (t.kind) {
      case Kind::kAnySequence:
        // empty, or one more character and the same token again
        row[N] = next[N];
        for (std::size_t j = N; j-- > 0;) row[j] = next[j] || row[j + 1];
        break;
      case Kind::kAnyRecursive: {
        // Empty; or any run of characters that ends with a separator; or (as
        // the glob crate's matcher does once the label is used up) the whole
        // rest of the label when the remaining tokens match the empty string.
        bool later = next[N] != 0;  // some k > j with text[k-1] a separator and next[k]
        row[N] = next[N];
        for (std::size_t j = N; j-- > 0;) {
          if (is_sep(text[j]) && next[j + 1]) later = true;
          row[j] = next[j] || later;
        }
        break;
      }
      default:
        row[N] = 0;
        for (std::size_t j = 0; j < N; ++j) row[j] = next[j + 1] && char_matches(t, text[j]);
        break;
    }
    row_buf.swap(next_buf);
  }
  return next_buf[0] != 0;
}

}  // namespace fw::url
