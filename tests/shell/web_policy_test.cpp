// The main window's web-content policy on the mock runtime: which hosts count as the service's,
// what loads in the window and what is handed to the system's default handler, new windows,
// media permissions and the standing grant in the profile's permission store.

#include "src/web_policy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "src/setup.hpp"
#include "test_app.hpp"

namespace velmor {
namespace {

using fw::PermissionKind;
using fw::PermissionResponse;

fw::url::Url parse(std::string_view text) {
  auto url = fw::url::Url::parse(text);
  EXPECT_TRUE(url) << text;
  return url ? std::move(*url) : *fw::url::Url::parse("about:blank");
}

class VelmorUrl {
 public:
  explicit VelmorUrl(const char* value) {
    if (value) setenv("VELMOR_URL", value, 1);
  }
  ~VelmorUrl() { unsetenv("VELMOR_URL"); }
};

struct HostCase {
  const char* url;
  bool allowed;
  const char* velmor_url = nullptr;  // none: the service's own address
};

class IsAllowedHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(IsAllowedHost, DecidesByTheRulesInOrder) {
  const auto& c = GetParam();
  VelmorUrl base(c.velmor_url);
  EXPECT_EQ(is_allowed_host(parse(c.url)), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, IsAllowedHost,
    ::testing::Values(
        // The service's domain and its subdomains, any scheme, port, case or credentials.
        HostCase{"https://velmor.app/channels/1?x#y", true}, HostCase{"http://velmor.app/", true},
        HostCase{"https://VELMOR.App/", true}, HostCase{"https://velmor.app:8443/", true},
        HostCase{"https://a.b.velmor.app/", true}, HostCase{"https://user:pw@velmor.app/", true},
        HostCase{"wss://velmor.app/", true},
        // IDNA: the parser's ASCII form is what is compared.
        HostCase{"https://café.velmor.app/", true}, HostCase{"https://vélmor.app/", false},
        // The dot before the domain is required; a trailing dot is another host.
        HostCase{"https://evilvelmor.app/", false}, HostCase{"https://velmor.app./", false},
        HostCase{"https://velmor.app.evil.example/", false},
        HostCase{"https://velmor.app@evil.example/", false},
        // "admin." as the first label is refused at every depth; elsewhere it is a subdomain.
        HostCase{"https://admin.velmor.app/", false},
        HostCase{"https://admin.a.velmor.app/", false},
        HostCase{"https://a.admin.velmor.app/", true},
        HostCase{"https://admin.challenges.cloudflare.com/", false},
        // The bot-protection host exactly.
        HostCase{"https://challenges.cloudflare.com/x", true},
        HostCase{"https://x.challenges.cloudflare.com/", false},
        // The program's pages only on their own scheme: an http(s) page on a loopback name is
        // whatever process listens there.
        HostCase{"velmor-app://velmor.localhost/index.html", true},
        HostCase{"http://velmor.localhost/", false},
        HostCase{"https://velmor.localhost:5173/", false},
        HostCase{"http://velmor-app.localhost/", false},
        // No host, or an empty one.
        HostCase{"about:blank", false}, HostCase{"data:text/html,x", false},
        HostCase{"mailto:a@velmor.app", false}, HostCase{"file:///etc/passwd", false},
        HostCase{"javascript:alert(1)", false}, HostCase{"blob:https://velmor.app/1", false},
        // The base URL's host, whatever its port and scheme, unless it begins with "admin.".
        HostCase{"http://127.0.0.1:9999/", true, "http://127.0.0.1:5173/app"},
        HostCase{"https://localhost/", false, "http://127.0.0.1:5173/app"},
        HostCase{"https://admin.velmor.app/", false, "https://admin.velmor.app"},
        HostCase{"https://staging.example/", true, "https://staging.example"},
        // A base URL set on a loopback name is a choice the user made.
        HostCase{"http://velmor.localhost:5173/", true, "http://velmor.localhost:5173"},
        // A VELMOR_URL that is no web URL leaves the service's own address.
        HostCase{"https://velmor.app/", true, "data:text/plain,x"},
        HostCase{"https://other.example/", false, "data:text/plain,x"}));

class Policy : public ::testing::Test {
 protected:
  // What the opener was handed once every queued opening ran.
  std::vector<std::string> opened() {
    t.app->async().shutdown();
    return t.opened->opened_uris();
  }

  testing::TemporaryHome home;
  testing::TestApp t;
  fw::App& app = *t.app;
};

struct NavigationCase {
  const char* url;
  bool loads;
  const char* opened = nullptr;  // what the default handler gets, if anything
};

TEST_F(Policy, NavigationLoadsTheServiceAndHandsOutWebAndMailLinks) {
  for (const auto& c : {
           NavigationCase{"velmor-app://velmor.localhost/index.html", true},
           NavigationCase{"about:blank", true},
           NavigationCase{"blob:https://velmor.app/5c1c", true},
           NavigationCase{"data:text/html,hi", true},
           NavigationCase{"https://velmor.app/channels", true},
           NavigationCase{"http://velmor.app/", true},
           NavigationCase{"https://a.velmor.app/", true},
           NavigationCase{"https://example.com/x?y#z", false, "https://example.com/x?y#z"},
           NavigationCase{"HTTPS://EXAMPLE.com", false, "https://example.com/"},
           NavigationCase{"https://admin.velmor.app/", false, "https://admin.velmor.app/"},
           NavigationCase{"https://evilvelmor.app/", false, "https://evilvelmor.app/"},
           NavigationCase{"http://velmor.localhost:8080/", false, "http://velmor.localhost:8080/"},
           NavigationCase{"mailto:ajuda@velmor.app", false, "mailto:ajuda@velmor.app"},
           NavigationCase{"file:///etc/passwd", false},
           NavigationCase{"ftp://example.com/", false},
           NavigationCase{"javascript:alert(1)", false},
           NavigationCase{"velmor:/channels", false},
       }) {
    SCOPED_TRACE(c.url);
    testing::TestApp fresh;
    EXPECT_EQ(allow_navigation(*fresh.app, parse(c.url)), c.loads);
    fresh.app->async().shutdown();
    auto handed = fresh.opened->opened_uris();
    if (c.opened) {
      EXPECT_EQ(handed, std::vector<std::string>{c.opened});
    } else {
      EXPECT_TRUE(handed.empty());
    }
  }
}

TEST_F(Policy, TheWindowHandlerRefusesWhatDoesNotParseWithoutHandingItOut) {
  auto handler = navigation_handler(app);
  const std::string huge = "https://example.com/" + std::string(fw::url::Url::kMaxInputLength, 'a');
  for (const std::string& url :
       {std::string("http://[::1"), std::string("not a url"), std::string(""),
        std::string("https://exa mple.com/"), huge, std::string("https://\xFF\xFE.example/")}) {
    EXPECT_FALSE(handler(url));
  }
  // A NUL or a control character from a page reaches the handler percent-encoded.
  EXPECT_FALSE(
      handler(std::string("https://example.com/a\0b\x01"
                          "c",
                          25)));
  EXPECT_EQ(opened(), std::vector<std::string>{"https://example.com/a%00b%01c"});
}

TEST_F(Policy, NewWindowsAreAlwaysDeniedAndWebAndMailLinksOpenOutside) {
  auto handler = new_window_handler(app);
  for (const char* url : {"https://velmor.app/ajuda", "http://example.com/", "mailto:a@b.example",
                          "about:blank", "javascript:alert(1)", "file:///etc/passwd",
                          "velmor-app://velmor.localhost/index.html", "http://[::1"}) {
    EXPECT_EQ(handler(url), fw::NewWindowResponse::Deny) << url;
  }
  // Each link is handed out on its own task, so they may arrive in any order.
  auto handed = opened();
  std::ranges::sort(handed);
  EXPECT_EQ(handed, (std::vector<std::string>{"http://example.com/", "https://velmor.app/ajuda",
                                              "mailto:a@b.example"}));
}

TEST_F(Policy, MediaIsAllowedToTheServicesPagesAndEverythingElseIsLeftToTheEngine) {
  fw::WindowBuildRequest request;
  request.settings = app.config().windows.front();
  auto window = *app.build_window(std::move(request));
  struct Case {
    const char* page;
    PermissionKind kind;
    PermissionResponse answer;
  };
  for (const auto& c : {
           Case{"https://velmor.app/call", PermissionKind::Microphone, PermissionResponse::Allow},
           Case{"https://velmor.app/call", PermissionKind::Camera, PermissionResponse::Allow},
           Case{"https://velmor.app/call", PermissionKind::Geolocation,
                PermissionResponse::Default},
           Case{"https://velmor.app/", PermissionKind::Notifications, PermissionResponse::Default},
           Case{"https://velmor.app/", PermissionKind::Other, PermissionResponse::Default},
           Case{"velmor-app://velmor.localhost/index.html", PermissionKind::Camera,
                PermissionResponse::Allow},
           Case{"https://example.com/", PermissionKind::Microphone, PermissionResponse::Default},
           Case{"https://admin.velmor.app/", PermissionKind::Camera, PermissionResponse::Default},
           Case{"http://velmor.localhost:5173/", PermissionKind::Microphone,
                PermissionResponse::Default},
           Case{"", PermissionKind::Microphone, PermissionResponse::Default},
       }) {
    SCOPED_TRACE(c.page);
    ASSERT_TRUE(window->navigate(c.page));
    EXPECT_EQ(decide_permission(*window, c.kind), c.answer);
    EXPECT_EQ(permission_request_handler(*window, c.kind), c.answer);
  }
}

nlohmann::json stored_permissions(const testing::TemporaryHome& home) {
  std::ifstream file(home.root() / "data/app.velmor.desktop/webview/permissions.json");
  return nlohmann::json::parse(file, nullptr, false);
}

TEST_F(Policy, TheGrantGoesToTheBaseUrlsOriginAndAnswersBeforeTheHandler) {
  VelmorUrl base("http://127.0.0.1:5173/app/");
  grant_media_permission(app);
  EXPECT_EQ(
      stored_permissions(home),
      (nlohmann::json{{"http://127.0.0.1:5173", {{"camera", "allow"}, {"microphone", "allow"}}}}));

  // The test app has no permission handler: only the store can allow.
  fw::WindowBuildRequest request;
  request.settings = app.config().windows.front();
  auto window = *app.build_window(std::move(request));
  ASSERT_TRUE(window->navigate("http://127.0.0.1:5173/room/7"));
  EXPECT_EQ(app.on_permission_request(*window, PermissionKind::Microphone),
            PermissionResponse::Allow);
  EXPECT_EQ(app.on_permission_request(*window, PermissionKind::Geolocation),
            PermissionResponse::Default);
  // Another port is another origin.
  ASSERT_TRUE(window->navigate("http://127.0.0.1:5174/room/7"));
  EXPECT_EQ(app.on_permission_request(*window, PermissionKind::Microphone),
            PermissionResponse::Default);
}

TEST_F(Policy, TheDefaultGrantIsTheServicesHttpsOriginWrittenAtSetup) {
  ASSERT_TRUE(setup_app_with_arguments(app, {"velmor"}));
  EXPECT_EQ(
      stored_permissions(home),
      (nlohmann::json{{"https://velmor.app", {{"camera", "allow"}, {"microphone", "allow"}}}}));
}

}  // namespace
}  // namespace velmor
