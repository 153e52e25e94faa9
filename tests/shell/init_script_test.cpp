#include "src/init_script.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "src/base_url.hpp"

namespace velmor {
namespace {

TEST(InitScript, EscapesTheBaseUrlInsideTheLiteral) {
  struct Case {
    std::string url;
    std::string literal;
  };
  const Case cases[] = {
      {"https://velmor.app", R"("https://velmor.app")"},
      {"", R"("")"},
      {R"(http://x/"quoted")", R"("http://x/\"quoted\"")"},
      {R"(a\b)", R"("a\\b")"},
      {"a\tb\rc\nd", R"("a\tb\rc\nd")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"\xC2\x85", R"("\u{85}")"},                        // C1 control
      {"https://café.app/ç", R"("https://café.app/ç")"},  // printable text unchanged
      {"\";alert(1);//", R"("\";alert(1);//")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quoted_script_literal(c.url), c.literal) << c.url;
  }
}

TEST(InitScript, SetsBothPageGlobals) {
  EXPECT_EQ(initialization_script("https://velmor.app"),
            R"(window.__VELMOR_URL__ = "https://velmor.app"; window.__VELMOR_FRAMELESS__ = true;)");
}

TEST(BaseUrl, ComesFromTheEnvironmentWhenItIsText) {
  unsetenv("VELMOR_URL");
  EXPECT_EQ(base_url(), "https://velmor.app");
  setenv("VELMOR_URL", "", 1);
  EXPECT_EQ(base_url(), "");
  setenv("VELMOR_URL", "http://127.0.0.1:5173/", 1);
  EXPECT_EQ(base_url(), "http://127.0.0.1:5173/");
  for (const char* bad : {"http://\xff/", "\xc0\xaf", "\xed\xa0\x80", "abc\xe2\x82"}) {
    setenv("VELMOR_URL", bad, 1);
    EXPECT_EQ(base_url(), "https://velmor.app") << "invalid UTF-8 counts as unset";
  }
  unsetenv("VELMOR_URL");
}

}  // namespace
}  // namespace velmor
