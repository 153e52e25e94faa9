// The label glob rules ("Window and webview patterns are glob
// patterns..."), as a table.
#include <gtest/gtest.h>

#include "framework/url/glob.hpp"

namespace {

using fw::url::Glob;

struct Case {
  const char* pattern;
  const char* label;
  bool match;
};

// clang-format off
const Case kCases[] = {
    // No wildcard: the label itself and nothing else; case-sensitive; whole label.
    {"main", "main", true},
    {"main", "Main", false},
    {"main", "MAIN", false},
    {"main", "main2", false},
    {"main", "xmain", false},
    {"main", "mai", false},
    {"main", "", false},
    {"main", "main ", false},
    {"", "", true},
    {"", "a", false},
    // "?" is exactly one character (a code point), "/" and "\" included.
    {"a?c", "abc", true},
    {"a?c", "ac", false},
    {"a?c", "abbc", false},
    {"a?c", "a/c", true},
    {"a?c", "a\\c", true},
    {"?", "\xC3\xA9", true},   // "é" is one character
    {"??", "\xC3\xA9", false},
    // "*" is any run, the empty run included, across separators.
    {"win*", "win", true},
    {"win*", "window", true},
    {"win*", "win/a/b", true},
    {"win*", "wi", false},
    {"*", "", true},
    {"*", "anything/at\\all", true},
    {"*-popup", "settings-popup", true},
    {"*-popup", "settings-popups", false},
    {"a*b*c", "aXbYc", true},
    {"a*b*c", "abc", true},
    {"a*b*c", "acb", false},
    {"*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    // "**" as a whole component: any run of components.
    {"**", "", true},
    {"**", "a/b/c", true},
    {"a/**", "a/", true},
    {"a/**", "a/b/c", true},
    {"a/**", "ab", false},
    {"**/b", "b", true},
    {"**/b", "x/y/b", true},
    {"**/b", "xb", false},
    {"a/**/b", "a/b", true},
    {"a/**/b", "a/x/b", true},
    {"a/**/b", "a/x/y/b", true},
    {"a/**/b", "a\\x\\b", true},
    {"a/**/b", "ab", false},
    {"a/**/b", "a/xb", false},
    // Bracket sets and ranges; "!" negates.
    {"[abc]", "a", true},
    {"[abc]", "d", false},
    {"[abc]", "ab", false},
    {"[a-c]x", "bx", true},
    {"[a-c]x", "dx", false},
    {"[!a-c]", "d", true},
    {"[!a-c]", "b", false},
    {"[!a-c]", "", false},
    {"[]]", "]", true},
    {"[!]]", "a", true},
    {"[!]]", "]", false},
    {"[*]", "*", true},
    {"[*]", "x", false},
    {"[?]", "?", true},
    {"[A-Z]ain", "Main", true},
    {"[A-Z]ain", "main", false},
    {"[/]", "\\", true},
    {"[!/]", "\\", false},
    // "/" and "\" are the same character.
    {"a/b", "a\\b", true},
    {"a\\b", "a/b", true},
    {"a/b", "a|b", false},
    // A leading "." needs no literal match.
    {"*", ".hidden", true},
    {"?x", ".x", true},
    {"a/*", "a/.x", true},
    {"[.]x", ".x", true},
    // Case-sensitive letters everywhere.
    {"Main*", "main-1", false},
    {"main-[0-9]", "main-7", true},
    {"main-[0-9]", "MAIN-7", false},
};
// clang-format on

TEST(Glob, RulesTable) {
  for (const Case& c : kCases) {
    auto g = Glob::compile(c.pattern);
    ASSERT_TRUE(g) << "pattern \"" << c.pattern << "\": " << g.error().message;
    EXPECT_EQ(g->matches(c.label), c.match) << "pattern \"" << c.pattern << "\" label \"" << c.label
                                            << "\"";
  }
}

TEST(Glob, CompileErrors) {
  struct Bad {
    const char* pattern;
    const char* message;
  };
  const Bad kBad[] = {
      {"***", "wildcards are either regular `*` or recursive `**` (at 0)"},
      {"a/***", "wildcards are either regular `*` or recursive `**` (at 2)"},
      {"a**", "recursive wildcards must form a single path component (at 1)"},
      {"**a", "recursive wildcards must form a single path component (at 0)"},
      {"a/**b", "recursive wildcards must form a single path component (at 2)"},
      {"[abc", "invalid range pattern at 0"},
      {"[]", "invalid range pattern at 0"},
      {"[!]", "invalid range pattern at 0"},
      {"[", "invalid range pattern at 0"},
      {"a[!", "invalid range pattern at 1"},
  };
  for (const Bad& b : kBad) {
    auto g = Glob::compile(b.pattern);
    ASSERT_FALSE(g) << b.pattern;
    EXPECT_EQ(g.error().code, fw::ErrorCode::InvalidArgument) << b.pattern;
    EXPECT_EQ(g.error().message, b.message) << b.pattern;
  }
}

TEST(Glob, WindowPatternOfTheAccessTable) {
  // Every access-table entry's window pattern is "main".
  auto g = Glob::compile("main");
  ASSERT_TRUE(g);
  EXPECT_FALSE(g->has_wildcard());
  EXPECT_TRUE(g->matches("main"));
  for (const char* other : {"Main", "main ", " main", "splash", "main/child", "", "mainx"})
    EXPECT_FALSE(g->matches(other)) << other;
}

TEST(Glob, LongLabelsStayBounded) {
  auto g = Glob::compile("*a*a*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(g);
  const std::string label(20000, 'a');
  EXPECT_FALSE(g->matches(label));
  auto r = Glob::compile("**/x/**/y");
  ASSERT_TRUE(r);
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "d/";
  EXPECT_TRUE(r->matches(deep + "x/" + deep + "y"));
  EXPECT_FALSE(r->matches(deep + "x/" + deep + "z"));
}

}  // namespace
