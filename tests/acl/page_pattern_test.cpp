// Grant URL patterns: an origin-only pattern admits every page of the origin.

#include <gtest/gtest.h>

#include "config/capabilities.hpp"
#include "framework/acl/command_grant.hpp"

namespace {

using fw::acl::compile_page_pattern;

struct Components {
  std::string protocol, username, password, hostname, port, pathname, search, hash;
  friend bool operator==(const Components&, const Components&) = default;
};

Components components_of(const fw::url::UrlPattern& p) {
  return {p.protocol(), p.username(), p.password(), p.hostname(),
          p.port(),     p.pathname(), p.search(),   p.hash()};
}

TEST(PagePattern, ServicePatternsCompileToTheirComponents) {
  auto origin = compile_page_pattern(velmor::SERVICE_ORIGIN_PATTERN);
  ASSERT_TRUE(origin) << origin.error().message;
  EXPECT_EQ(components_of(*origin),
            (Components{"https", "*", "*", "velmor.app", "", "/*", "*", "*"}));
  auto subdomain = compile_page_pattern(velmor::SERVICE_SUBDOMAIN_PATTERN);
  ASSERT_TRUE(subdomain) << subdomain.error().message;
  EXPECT_EQ(components_of(*subdomain),
            (Components{"https", "*", "*", "*.velmor.app", "", "/*", "*", "*"}));
}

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

TEST(PagePattern, InvalidPatternsAreErrors) {
  EXPECT_FALSE(compile_page_pattern("https://example.com/{"));
  EXPECT_FALSE(compile_page_pattern("/relative/*"));
  EXPECT_FALSE(fw::acl::compile_grant(fw::acl::GrantRule{.window_patterns = {"main["}}));
}

}  // namespace
