// URL Pattern: the two patterns of the command access table and the edge
// cases of the command access table, plus the API's error values.
#include <gtest/gtest.h>

#include <chrono>

#include "framework/url/url_pattern.hpp"

namespace {

using fw::url::Url;
using fw::url::UrlPattern;
using fw::url::UrlPatternInit;

constexpr std::string_view kServiceDomain = "velmor.app";

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// SERVICE_ORIGIN_PATTERN and SERVICE_SUBDOMAIN_PATTERN.
const UrlPattern& origin_pattern() {
  static const UrlPattern p = *UrlPattern::compile("https://" + std::string(kServiceDomain) + "/*");
  return p;
}
const UrlPattern& subdomain_pattern() {
  static const UrlPattern p =
      *UrlPattern::compile("https://*." + std::string(kServiceDomain) + "/*");
  return p;
}

// A remote caller passes when one of the Remote entries' patterns accepts its URL.
bool remote_allowed(std::string_view url) {
  auto u = Url::parse(url);
  if (!u) return false;
  return origin_pattern().test(*u) || subdomain_pattern().test(*u);
}

TEST(AccessTablePatterns, ComponentStrings) {
  const UrlPattern& o = origin_pattern();
  EXPECT_EQ(o.protocol(), "https");
  EXPECT_EQ(o.username(), "*");
  EXPECT_EQ(o.password(), "*");
  EXPECT_EQ(o.hostname(), "velmor.app");
  EXPECT_EQ(o.port(), "");
  EXPECT_EQ(o.pathname(), "/*");
  EXPECT_EQ(o.search(), "*");
  EXPECT_EQ(o.hash(), "*");
  EXPECT_FALSE(o.has_regexp_groups());
  const UrlPattern& s = subdomain_pattern();
  EXPECT_EQ(s.hostname(), "*.velmor.app");
  EXPECT_EQ(s.protocol(), "https");
  EXPECT_EQ(s.port(), "");
  EXPECT_EQ(s.pathname(), "/*");
  EXPECT_EQ(s.search(), "*");
  EXPECT_EQ(s.hash(), "*");
}

TEST(AccessTablePatterns, EdgeCasesOfTheServicePatterns) {
  struct Case {
    const char* url;
    bool allowed;
    const char* why;
  };
  const Case kCases[] = {
      {"https://velmor.app/", true, "the service's origin"},
      {"https://velmor.app", true, "no path: \"/\""},
      {"https://velmor.app/chat/room/1?tab=x&y=%20#frag", true, "any path, query, fragment"},
      {"https://velmor.app:8443/", false, "port 8443"},
      {"http://velmor.app/", false, "plain http"},
      {"https://evilvelmor.app/", false, "host only ends in the domain's text"},
      {"https://xvelmor.app/chat", false, "host only ends in the domain's text"},
      {"https://velmor.app.evil.com/", false, "domain as a prefix of another host"},
      {"https://app.velmor.app/", true, "subdomain"},
      {"https://a.b.velmor.app/x", true, "two-level subdomain"},
      {"https://a.b.c.velmor.app/x?y#z", true, "three-level subdomain"},
      {"https://velmor.app:443/x", true, "explicit default port"},
      {"https://app.velmor.app:443/", true, "explicit default port, subdomain"},
      {"https://app.velmor.app:444/", false, "other port, subdomain"},
      {"https://VELMOR.APP/Chat", true, "capital letters in the host"},
      {"https://App.Velmor.App/", true, "capital letters in the subdomain"},
      {"HTTPS://velmor.app/", true, "capital letters in the scheme"},
      {"https://user:pw@velmor.app/", true, "credentials are \"*\""},
      {"wss://velmor.app/", false, "other scheme"},
      {"https://velmor.app./", false, "trailing dot is another host"},
      {"https://.velmor.app/", true, "empty label before the domain matches \"*.\""},
      {"https://velmor.app%2F@evil.com/", false, "userinfo trick"},
      {"https://evil.com/https://velmor.app/", false, "domain in the path"},
      {"https://evil.com/?https://velmor.app", false, "domain in the query"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(remote_allowed(c.url), c.allowed) << c.url << " (" << c.why << ")";
    // The string form of test() parses the URL itself and agrees.
    EXPECT_EQ(origin_pattern().test(c.url) || subdomain_pattern().test(c.url), c.allowed) << c.url;
  }
}

TEST(AccessTablePatterns, OriginOnlyCallerUsesSlashPath) {
  // A call over the command-channel scheme carries only the
  // origin; the page is matched with the path "/".
  EXPECT_TRUE(remote_allowed("https://velmor.app/"));
  EXPECT_FALSE(remote_allowed("https://velmor.app:8443/"));
}

TEST(AccessTablePatterns, SubdomainWildcardMatchesAcrossDots) {
  auto r = subdomain_pattern().exec("https://a.b.velmor.app/p?q#h");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->hostname.groups.size(), 1u);
  EXPECT_EQ(r->hostname.groups[0].first, "0");
  EXPECT_EQ(r->hostname.groups[0].second, "a.b");
  EXPECT_EQ(r->pathname.groups[0].second, "p");
  EXPECT_EQ(r->search.input, "q");
  EXPECT_EQ(r->hash.input, "h");
  EXPECT_FALSE(origin_pattern().exec("https://a.velmor.app/"));
}

TEST(UrlPattern, NamedAndNumberedGroups) {
  auto p = UrlPattern::compile("https://:sub.velmor.app/chat/:kind/*");
  ASSERT_TRUE(p);
  auto r = p->exec("https://app.velmor.app/chat/room/4711/x");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->hostname.groups.size(), 1u);
  EXPECT_EQ(r->hostname.groups[0], (std::pair<std::string, std::optional<std::string>>{"sub", "app"}));
  ASSERT_EQ(r->pathname.groups.size(), 2u);
  EXPECT_EQ(r->pathname.groups[0].second, "room");
  EXPECT_EQ(r->pathname.groups[1].first, "0");
  EXPECT_EQ(r->pathname.groups[1].second, "4711/x");
  ASSERT_EQ(r->inputs.size(), 1u);
  // ":sub" is one label only.
  EXPECT_FALSE(p->test("https://a.b.velmor.app/chat/room/1"));
  // An optional group that does not take part is undefined (nullopt).
  auto q = UrlPattern::compile({.pathname = "/a/:x?"});
  ASSERT_TRUE(q);
  auto m = q->exec(UrlPatternInit{.pathname = "/a"});
  ASSERT_TRUE(m && *m);
  ASSERT_EQ((*m)->pathname.groups.size(), 1u);
  EXPECT_FALSE((*m)->pathname.groups[0].second.has_value());
}

TEST(UrlPattern, RegexpGroupsAndIgnoreCase) {
  auto p = UrlPattern::compile("https://velmor.app/chat/:id(\\d+)");
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->has_regexp_groups());
  EXPECT_TRUE(p->test("https://velmor.app/chat/42"));
  EXPECT_FALSE(p->test("https://velmor.app/chat/x42"));
  auto ci = UrlPattern::compile("https://velmor.app/Chat/*", {.ignore_case = true});
  ASSERT_TRUE(ci);
  EXPECT_TRUE(ci->test("https://velmor.app/cHaT/x"));
  auto cs = UrlPattern::compile("https://velmor.app/Chat/*");
  ASSERT_TRUE(cs);
  EXPECT_FALSE(cs->test("https://velmor.app/chat/x"));
}

TEST(UrlPattern, BaseUrlAndDictionaries) {
  auto p = UrlPattern::compile("/chat/*", "https://velmor.app");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->hostname(), "velmor.app");
  EXPECT_TRUE(p->test("https://velmor.app/chat/1"));
  EXPECT_TRUE(p->test("/chat/2", "https://velmor.app/x"));
  EXPECT_FALSE(p->test("/chat/2", "not a url"));
  auto d = UrlPattern::compile(UrlPatternInit{.hostname = "*.velmor.app", .pathname = "/api/*"});
  ASSERT_TRUE(d);
  EXPECT_EQ(d->protocol(), "*");
  EXPECT_TRUE(d->test("wss://x.velmor.app/api/v1"));
  auto t = d->test(UrlPatternInit{.hostname = "X.Velmor.App", .pathname = "/api/a b"});
  ASSERT_TRUE(t);
  EXPECT_TRUE(*t);
  // A base URL with a dictionary input is an error value.
  auto bad = d->test(UrlPatternInit{.pathname = "/api"}, "https://velmor.app");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, fw::ErrorCode::InvalidArgument);
  EXPECT_TRUE(contains(bad.error().message, "base URL cannot be given")) << bad.error().message;
}

// A refused pattern is an InvalidArgument error whose message says which rule refused it.
TEST(UrlPattern, CompileErrorsAreValues) {
  struct Bad {
    const char* pattern;
    const char* reason;  // a part of the message
  };
  const Bad kBad[] = {
      {"https://velmor.app/(", "invalid pattern syntax"},
      {"https://velmor.app/{a", "unexpected token"},
      {"https://velmor.app/:a/:a", "duplicate group name \"a\""},
      {"https://velmor.app/(\\m)", "invalid regular expression"},
      {"https://velmor.app/([a)", "invalid regular expression"},
      {"https://velmor.app/(a{2,1})", "invalid regular expression"},
      {"https://velmor.app:99999/", "\"99999\" is not valid"},
      {"https://exa mple.com/", "\"exa mple.com\" is not valid"},
      {"/relative/*", "needs a base URL"},
      {"((?R)):", "invalid regular expression"},
  };
  for (const Bad& b : kBad) {
    auto p = UrlPattern::compile(b.pattern);
    ASSERT_FALSE(p) << b.pattern << " compiled";
    EXPECT_EQ(p.error().code, fw::ErrorCode::InvalidArgument) << b.pattern;
    EXPECT_TRUE(contains(p.error().message, b.reason)) << b.pattern << ": " << p.error().message;
  }
  auto port = UrlPattern::compile(UrlPatternInit{.port = "x80"});
  ASSERT_FALSE(port);
  EXPECT_TRUE(contains(port.error().message, "\"x80\" is not valid")) << port.error().message;
  auto base = UrlPattern::compile("/x", "::not a url::");
  ASSERT_FALSE(base);
  EXPECT_EQ(base.error().code, fw::ErrorCode::InvalidArgument);
  EXPECT_TRUE(contains(base.error().message, "base URL \"::not a url::\" does not parse"))
      << base.error().message;
}

TEST(UrlPattern, PathologicalPatternsStayBounded) {
  // Many optional and repeated groups: the matcher's visited set bounds the
  // work by program size x input length.
  auto p = UrlPattern::compile(
      UrlPatternInit{.pathname = "/:a*/:b*/:c*/:d*/:e*/:f*/:g*/:h*/:i*/:j*/end"});
  ASSERT_TRUE(p);
  std::string path;
  for (int i = 0; i < 2000; ++i) path += "/x";
  const auto t0 = std::chrono::steady_clock::now();
  auto r = p->test(UrlPatternInit{.pathname = path + "/nope"});
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 10.0);
  // A catastrophic user regexp hits PCRE2's match limit: no match, no hang.
  auto q = UrlPattern::compile(UrlPatternInit{.pathname = "/((?:a+)+b)"});
  ASSERT_TRUE(q);
  const auto t1 = std::chrono::steady_clock::now();
  auto r2 = q->test(UrlPatternInit{.pathname = "/" + std::string(40, 'a')});
  ASSERT_TRUE(r2);
  EXPECT_FALSE(*r2);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count(), 5.0);
}

}  // namespace

namespace {

TEST(UrlPatternBadInput, HugeAndDeepPatternsAreBoundedOrErrors) {
  using clock = std::chrono::steady_clock;
  const auto t0 = clock::now();
  // Deeply nested regexp: an error value, not a stack overflow.
  std::string deep = "/(";
  for (int i = 0; i < 100000; ++i) deep += "(?:";
  deep += "a";
  for (int i = 0; i < 100000; ++i) deep += ")";
  deep += ")";
  auto d = UrlPattern::compile(UrlPatternInit{.pathname = deep});
  ASSERT_FALSE(d);
  EXPECT_TRUE(contains(d.error().message, "invalid regular expression")) << d.error().message;
  std::string classes = "/([";
  for (int i = 0; i < 100000; ++i) classes += "[";
  classes += "])";
  EXPECT_FALSE(UrlPattern::compile(UrlPatternInit{.pathname = classes}));
  // Many named groups.
  std::string many;
  for (int i = 0; i < 50000; ++i) many += "/:g" + std::to_string(i);
  auto m = UrlPattern::compile(UrlPatternInit{.pathname = many});
  ASSERT_TRUE(m);
  std::string path;
  for (int i = 0; i < 50000; ++i) path += "/x";
  auto r = m->test(UrlPatternInit{.pathname = path});
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r);
  // A long literal pattern and a long constructor string.
  EXPECT_TRUE(UrlPattern::compile("https://velmor.app/" + std::string(1 << 20, 'a')));
  EXPECT_TRUE(UrlPattern::compile(std::string(1 << 20, 'x') + "://h/"));
  EXPECT_FALSE(UrlPattern::compile(std::string(1 << 20, '{')));
  EXPECT_LT(std::chrono::duration<double>(clock::now() - t0).count(), 10.0);
}

}  // namespace
