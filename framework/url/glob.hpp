// Label glob patterns for window and webview labels: matched against the whole label,
// case-sensitively.
//   ?          one character
//   *          any run of characters, the empty run included
//   **         as a whole component ("**", "a/**", "**/b", "a/**/b"): any run
//              of components
//   [abc] [a-z] one character of the set; [!...] one character not in it
//   "/" and "\" are the same character; a wildcard matches them too.
//   A leading "." needs no literal match. There is no escape character: a
//   literal "*", "?" or "[" is written as a one-character set ("[*]").
// Compile errors (InvalidArgument, the message names the fault and its code point index): "***",
// "**" that is not a whole component, "[" without a closing "]".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/result.hpp"

namespace fw::url {

class Glob {
 public:
  static fw::Result<Glob> compile(std::string_view pattern);

  bool matches(std::string_view label) const;
  std::string_view pattern() const noexcept { return pattern_; }
  bool has_wildcard() const noexcept { return !literal_; }

 private:
  enum class Kind : std::uint8_t { kChar, kAnyChar, kAnySequence, kAnyRecursive, kWithin, kExcept };
  struct Element {
    char32_t lo, hi;  // single char: lo == hi
  };
  struct Token {
    Kind kind;
    char32_t ch = 0;
    std::uint32_t spec_begin = 0, spec_end = 0;  // into elements_
  };
  bool char_matches(const Token& t, char32_t c) const;

  std::string pattern_;
  std::vector<Token> tokens_;
  std::vector<Element> elements_;
  std::string literal_text_;  // pattern with "\" as "/", when literal_
  bool literal_ = true;
};

}  // namespace fw::url
