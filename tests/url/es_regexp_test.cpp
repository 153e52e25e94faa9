// The ECMAScript ("v" flag) -> PCRE2 translation used for the regexp groups
// of URL patterns: what ECMAScript refuses is refused, what it accepts means
// the same.
#include <gtest/gtest.h>

#include "framework/url/pattern_matcher.hpp"
#include "framework/url/url_pattern.hpp"

namespace {

using fw::url::UrlPattern;
using fw::url::UrlPatternInit;

bool translates(const char* es) {
  std::string out, err;
  return fw::url::detail::translate_es_regexp(es, out, &err);
}

// Whether pathname "/" + value matches a pattern whose pathname is "/(" + re + ")".
bool path_matches(const std::string& re, const std::string& value) {
  auto p = UrlPattern::compile(UrlPatternInit{.pathname = "/(" + re + ")"});
  EXPECT_TRUE(p) << re << ": " << (p ? "" : p.error().message);
  if (!p) return false;
  auto r = p->test(UrlPatternInit{.pathname = "/" + value});
  return r && *r;
}

TEST(EsRegexp, Refused) {
  for (const char* bad : {"\\m", "\\H", "(?R)", "(?P<x>a)", "a{2,1}", "{", "}", "]", "a**",
                          "[a-", "[z-a]", "(?<x>a)(?<x>b)", "\\k<nope>", "\\2(a)", "(", ")",
                          "[a&&&b]", "[(]", "[a--]", "\\u{110000}", "\\c1", "a{1", "\\01",
                          "(?<1a>x)", "[&&a]", "\\p{Nope=Latin}"}) {
    EXPECT_FALSE(translates(bad)) << bad;
  }
}

TEST(EsRegexp, Accepted) {
  for (const char* good : {"\\d+", "[a-z]", "[[a-z]--a]", "[\\d&&[0-1]]", "(?<x>a)\\k<x>",
                           "\\u{1F600}", ".", "\\s\\S\\w\\W\\D", "a{2}", "a{2,}", "a{2,5}?",
                           "(?:x|y)*?", "(?=a)a", "(?!b)a", "(?<=a)b", "(?<!a)b", "[\\q{abc|d}]",
                           "\\p{L}", "\\p{Script=Greek}", "[^]", "[]", "\\/\\.\\*", "[\\-\\&]",
                           "\\cJ", "\\0", "\\x41", "\\uD83D\\uDE00", "(?i:a)", "^a$", "\\bx\\B"}) {
    EXPECT_TRUE(translates(good)) << good;
  }
}

TEST(EsRegexp, Semantics) {
  EXPECT_TRUE(path_matches("[[a-z]--a]", "z"));
  EXPECT_FALSE(path_matches("[[a-z]--a]", "a"));
  EXPECT_TRUE(path_matches("[\\d&&[0-1]]", "1"));
  EXPECT_FALSE(path_matches("[\\d&&[0-1]]", "3"));
  EXPECT_TRUE(path_matches("[\\q{abc|d}]", "abc"));
  EXPECT_TRUE(path_matches("[\\q{abc|d}]", "d"));
  EXPECT_FALSE(path_matches("[\\q{abc|d}]", "ab"));
  EXPECT_TRUE(path_matches("\\d{2,3}", "123"));
  EXPECT_FALSE(path_matches("\\d{2,3}", "1234"));
  EXPECT_TRUE(path_matches("a.c", "abc"));
  EXPECT_TRUE(path_matches("[^a]", "b"));
  EXPECT_FALSE(path_matches("[^a]", "a"));
  EXPECT_TRUE(path_matches("[^]+", "anything"));
  EXPECT_FALSE(path_matches("[]", "a"));
  EXPECT_TRUE(path_matches("(?<x>a)\\k<x>", "aa"));
  EXPECT_FALSE(path_matches("(?<x>a)\\k<x>", "ab"));
  EXPECT_TRUE(path_matches("\\x41", "A"));
  EXPECT_TRUE(path_matches("\\w+", "abc_1"));
  EXPECT_FALSE(path_matches("\\w+", "ab-c"));
  // $ only at the very end (no final-newline exception).
  auto p = UrlPattern::compile(UrlPatternInit{.search = "(a$)"});
  ASSERT_TRUE(p);
  auto r = p->test(UrlPatternInit{.search = "a"});
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r);
}

}  // namespace
