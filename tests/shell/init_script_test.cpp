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

TEST(BaseUrl, ComesFromTheEnvironmentWhenItIsAnAbsoluteWebUrl) {
  const std::string service = "https://velmor.app";
  unsetenv("VELMOR_URL");
  EXPECT_EQ(base_url(), service);
  EXPECT_EQ(ignored_velmor_url(), std::nullopt);
  struct Case {
    std::string value;
    bool used;
  };
  const Case cases[] = {
      {"http://127.0.0.1:5173/", true},
      {"https://staging.velmor.app", true},
      {"http://localhost:8080/app?x=1#y", true},
      {"HTTPS://Velmor.App/", true},
      // Empty keeps the start page on screen.
      {"", true},
      // Anything else would be resolved against the start page itself, which then reloads
      // itself for ever.
      {"not a url", false},
      {"velmor.app", false},
      {"/path", false},
      {"//velmor.app/", false},
      {"http://", false},
      {"ftp://x", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"velmor-app://velmor.localhost/", false},
      // Invalid UTF-8.
      {"http://\xff/", false},
      {"\xc0\xaf", false},
      {"\xed\xa0\x80", false},
      {"abc\xe2\x82", false},
  };
  for (const auto& c : cases) {
    setenv("VELMOR_URL", c.value.c_str(), 1);
    EXPECT_EQ(base_url(), c.used ? c.value : service) << c.value;
    EXPECT_EQ(ignored_velmor_url(), c.used ? std::nullopt : std::optional(c.value)) << c.value;
  }
  unsetenv("VELMOR_URL");
}

}  // namespace
}  // namespace velmor
