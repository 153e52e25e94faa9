// Links of the velmor scheme: which route each link opens, or that it is ignored, and what the
// listener does with the window.
#include "src/deep_link.hpp"

#include <gtest/gtest.h>

#include "test_app.hpp"

namespace velmor {
namespace {

struct RouteCase {
  std::string link;
  std::optional<std::string> route;  // none: ignored
};

std::string repeated(char c, size_t n) { return std::string(n, c); }

std::vector<RouteCase> route_cases() {
  const std::string code128 = repeated('a', 127) + "Z";
  const std::string code129 = repeated('a', 129);
  return {
      {"velmor://convite/abc123", "convite/abc123"},
      {"velmor://convite/abc123/", "convite/abc123"},
      {"velmor://convite/abc123///", "convite/abc123"},
      {"velmor:convite/abc", "convite/abc"},  // no host: the path alone
      {"velmor://convite", "convite"},
      {"velmor://convite/A-Z_a-z/0-9", "convite/A-Z_a-z/0-9"},
      // Query and fragment take no part outside the sign-in return.
      {"velmor://convite/abc?next=https://evil.example#x", "convite/abc"},
      // Nor do user, password and port.
      {"velmor://user:secret@convite/abc", "convite/abc"},
      {"velmor://convite:8080/abc", "convite/abc"},
      // The parser lower-cases the scheme only; everything after it keeps its case.
      {"VELMOR://convite/abc", "convite/abc"},
      {"Velmor://Convite/Abc", "Convite/Abc"},
      {"https://velmor.app/convite/abc", std::nullopt},
      {"velmorx://convite/abc", std::nullopt},
      {"velmor://", std::nullopt},
      {"velmor:", std::nullopt},
      {"velmor:///", std::nullopt},
      // An empty host: the route is the path as written, leading slash included.
      {"velmor:///convite/abc", "/convite/abc"},
      // Administrative pages, exactly and case-sensitively.
      {"velmor://admin", std::nullopt},
      {"velmor://admin/", std::nullopt},
      {"velmor://admin/users", std::nullopt},
      {"velmor:admin/users", std::nullopt},
      // Without a host the path's leading slashes stay in the route; they hide nothing.
      {"velmor:///admin", std::nullopt},
      {"velmor:/admin/users", std::nullopt},
      {"velmor:////admin/users", std::nullopt},
      {"velmor:///administracao", "/administracao"},
      {"velmor://administracao", "administracao"},
      {"velmor://Admin/users", "Admin/users"},
      // Dot segments are resolved by the parser before the route is read; what is left of
      // ".", ".." and percent-encoding is refused.
      {"velmor://convite/../admin", "convite/admin"},
      {"velmor://convite/a..b", std::nullopt},
      {"velmor://convite/a.b", std::nullopt},
      {"velmor://convite.app/abc", std::nullopt},
      {"velmor://convite/ab%20c", std::nullopt},
      {"velmor://convite/%61bc", std::nullopt},
      {"velmor://convite/ab c", std::nullopt},
      {"velmor://convite/a\\b", std::nullopt},
      {"velmor://convite/a;b", std::nullopt},
      // Outside ASCII: percent-encoded by the parser, so refused.
      {"velmor://convite/a\xc3\xa7\xc3\xa3o", std::nullopt},
      {"velmor://a\xc3\xa7\x61\xc3\xad/x", std::nullopt},
      // The sign-in return: only `code` and `error`, each 1 to 128 plain bytes, in order.
      {"velmor://auth/google?code=abc&state=xyz&error=denied",
       "auth/desktop?code=abc&error=denied"},
      {"velmor://auth/google/?code=abc", "auth/desktop?code=abc"},
      {"velmor:auth/google?error=access_denied", "auth/desktop?error=access_denied"},
      {"velmor://auth/google?code=a&code=b", "auth/desktop?code=a&code=b"},
      {"velmor://auth/google?code=a%2Db", "auth/desktop?code=a-b"},
      {"velmor://auth/google?code=" + code128, "auth/desktop?code=" + code128},
      {"velmor://auth/google?code=" + code129, std::nullopt},
      {"velmor://auth/google?code=" + code129 + "&error=x", "auth/desktop?error=x"},
      {"velmor://auth/google?code=a.b", std::nullopt},
      {"velmor://auth/google?code=a%25b", std::nullopt},
      {"velmor://auth/google?code=a+b", std::nullopt},
      {"velmor://auth/google?code=", std::nullopt},
      {"velmor://auth/google?Code=abc", std::nullopt},
      {"velmor://auth/google?code=%C3%A7", std::nullopt},
      {"velmor://auth/google?state=xyz", std::nullopt},
      {"velmor://auth/google", std::nullopt},
      {"velmor://auth/google#code=abc", std::nullopt},
      {"velmor://Auth/google?code=abc", "Auth/google"},
      {"velmor://auth/google/extra?code=abc", "auth/google/extra"},
      // Long links are judged like short ones.
      {"velmor://convite/" + repeated('a', 1 << 20), "convite/" + repeated('a', 1 << 20)},
      {"velmor://convite/" + repeated('a', 1 << 20) + ".", std::nullopt},
  };
}

TEST(DeepLinkRoute, EachLinkOpensItsRouteOrIsIgnored) {
  for (const auto& c : route_cases()) {
    auto url = fw::url::Url::parse(c.link);
    ASSERT_TRUE(url) << c.link.substr(0, 80);
    EXPECT_EQ(deep_link_route(*url), c.route) << c.link.substr(0, 80);
  }
}

TEST(DeepLinkRoute, QueryPairRules) {
  const std::string v128 = repeated('-', 64) + repeated('_', 63) + "9";
  EXPECT_TRUE(is_allowed_query_pair("code", v128));
  EXPECT_FALSE(is_allowed_query_pair("code", v128 + "a"));
  EXPECT_TRUE(is_allowed_query_pair("error", "x"));
  EXPECT_FALSE(is_allowed_query_pair("error", ""));
  EXPECT_FALSE(is_allowed_query_pair("codes", "abc"));
  EXPECT_FALSE(is_allowed_query_pair("cod", "abc"));
  EXPECT_FALSE(is_allowed_query_pair("code", std::string("a\0b", 3)));
  EXPECT_FALSE(is_allowed_query_pair("code", "\xc3\xa9"));
  EXPECT_EQ(deep_link_query_pairs({{"state", "1"}, {"code", "a"}, {"error", "b."}, {"error", "c"}}),
            (std::vector<std::string>{"code=a", "error=c"}));
  EXPECT_TRUE(is_valid_route(""));
  EXPECT_TRUE(is_valid_route("a-b/c_D9"));
  EXPECT_FALSE(is_valid_route("a.b"));
  EXPECT_FALSE(is_valid_route("a?b"));
}

// A hidden, minimised main window, as after closing to the tray.
struct Fixture {
  testing::TemporaryHome home;
  testing::TestApp t;
  std::string start_url = "velmor-app://velmor.localhost/index.html";
  Fixture() {
    auto window =
        *t.app->build_window({.settings = {.label = "main", .url = start_url}, .visible = false});
    // The window-state component shows a window without saved state: hide it again.
    (void)window->hide();
    (void)window->minimize();
  }
  fw::mock::MockWindowState state() const { return t.main()->snapshot(); }
  bool untouched() const {
    auto s = state();
    return s.url == start_url && !s.visible && s.minimized;
  }
};

TEST(DeepLinkListener, NavigatesToTheRouteAndShowsTheWindow) {
  for (const char* base :
       {"http://127.0.0.1:5173", "http://127.0.0.1:5173/", "http://127.0.0.1:5173///"}) {
    Fixture f;
    setenv("VELMOR_URL", base, 1);
    handle_deep_link_urls(*f.t.app, R"(["velmor://convite/abc123"])");
    auto s = f.state();
    EXPECT_EQ(s.url, "http://127.0.0.1:5173/convite/abc123") << base;
    EXPECT_TRUE(s.visible && !s.minimized && s.focused);
  }
  Fixture f;
  unsetenv("VELMOR_URL");
  // Several links: each is routed, so the last that routes decides.
  HandleDeepLinkUrls listener(*f.t.app);
  listener(R"(["velmor://convite/a", "velmor://admin", "velmor://sala/b"])");
  EXPECT_EQ(f.state().url, "https://velmor.app/sala/b");
  std::move(listener)(R"(["velmor://auth/google?code=xyz"])");
  EXPECT_EQ(f.state().url, "https://velmor.app/auth/desktop?code=xyz");
  std::move(listener)(R"(["velmor://convite/c"])");  // the call-once entry has let go
  EXPECT_EQ(f.state().url, "https://velmor.app/auth/desktop?code=xyz");
}

TEST(DeepLinkListener, RefusedLinksAndUnreadablePayloadsChangeNothing) {
  const std::vector<std::string> payloads = {
      R"(["velmor://admin/users"])",
      R"(["velmor://convite/a.b"])",
      R"(["https://velmor.app/convite"])",
      R"(["velmor://convite/a", "not a url"])",
      R"(["velmor://convite/a", 7])",
      R"(["velmor://convite/a", null])",
      R"("velmor://convite/a")",
      R"({"url": "velmor://convite/a"})",
      R"([["velmor://convite/a"]])",
      "[]",
      "",
      "velmor://convite/a",
      R"(["velmor://convite/a")",
      "[\"velmor://convite/\xff\"]",  // not UTF-8: not JSON
      std::string(1 << 20, '['),
  };
  for (const auto& payload : payloads) {
    Fixture f;
    handle_deep_link_urls(*f.t.app, payload);
    EXPECT_TRUE(f.untouched()) << payload.substr(0, 80);
  }
}

TEST(DeepLinkListener, WithoutAMainWindowNothingHappens) {
  testing::TemporaryHome home;
  testing::TestApp t;
  handle_deep_link_urls(*t.app, R"(["velmor://convite/abc"])");
  EXPECT_EQ(t.main(), nullptr);
}

TEST(SecondInstance, ShowsTheWindowWhateverTheArguments) {
  Fixture f;
  on_second_instance(*f.t.app, {"velmor", "velmor://admin", "x"}, "/");
  auto s = f.state();
  EXPECT_TRUE(s.visible && !s.minimized && s.focused);
  EXPECT_EQ(s.url, f.start_url);
}

}  // namespace
}  // namespace velmor
