// Grant URL patterns: an origin-only pattern admits every page of the origin.

#include <gtest/gtest.h>

#include "framework/acl/command_grant.hpp"
#include "tests/acl/table_checks.hpp"

namespace {

using fw::acl::compile_page_pattern;
using fw::acl::testing::Components;
using fw::acl::testing::components_of;

// A "*" component matches anything. The empty port matches only the scheme's default port, which
// is why :8443 fails in the next test. Without a wildcard, a hostname must match as written.
TEST(PagePattern, OriginAndSubdomainPatternsCompileToTheirComponents) {
  auto origin = compile_page_pattern("https://example.com/*");
  ASSERT_TRUE(origin) << origin.error().message;
  EXPECT_EQ(components_of(*origin),
            (Components{"https", "*", "*", "example.com", "", "/*", "*", "*"}));
  auto subdomain = compile_page_pattern("https://*.example.com/*");
  ASSERT_TRUE(subdomain) << subdomain.error().message;
  EXPECT_EQ(components_of(*subdomain),
            (Components{"https", "*", "*", "*.example.com", "", "/*", "*", "*"}));
}

// An empty path, "/", or an empty "?" and "#" all become "*". That admits every page on the
// origin, while a different port still fails.
TEST(PagePattern, MissingPathSearchAndHashBecomeWildcards) {
  for (std::string_view text :
       {"https://example.com", "https://example.com/", "https://example.com/?#"}) {
    auto pattern = compile_page_pattern(text);
    ASSERT_TRUE(pattern) << text << ": " << pattern.error().message;
    EXPECT_EQ(pattern->pathname(), "*") << text;
    EXPECT_EQ(pattern->search(), "*") << text;
    EXPECT_EQ(pattern->hash(), "*") << text;
    EXPECT_TRUE(pattern->test("https://example.com/deep/page?q=1#f")) << text;
    EXPECT_FALSE(pattern->test("https://example.com:8443/")) << text;
  }
  // A path that is more than "/" stays as written.
  auto exact = compile_page_pattern("https://example.com/app");
  ASSERT_TRUE(exact);
  EXPECT_TRUE(exact->test("https://example.com/app?x"));
  EXPECT_FALSE(exact->test("https://example.com/other"));
}

// An unbalanced "{" and a relative pattern with no origin are refused. compile_grant also compiles
// window patterns, so a bad one like "main[" fails the whole grant.
TEST(PagePattern, InvalidPatternsAreErrors) {
  EXPECT_FALSE(compile_page_pattern("https://example.com/{"));
  EXPECT_FALSE(compile_page_pattern("/relative/*"));
  EXPECT_FALSE(fw::acl::compile_grant(fw::acl::GrantRule{.window_patterns = {"main["}}));
}

}  // namespace
