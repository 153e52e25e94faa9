// The web view: embedded pages, initialization scripts and the handlers that decide what a page
// may load, open and use.

#include <glib.h>

#include <filesystem>

#include "tests/runtime_shared/runtime_test_support.hpp"

namespace fw::runtime_testing {
namespace {

using namespace std::chrono_literals;

// kReportFunction is prepended so the page's script can call report.
std::string script(const std::string& body) {
  return std::string("<script>") + kReportFunction + body + "</script>";
}

// The 32-byte SHA-256 digest is base64-encoded into the form that a Content-Security-Policy sha256
// source takes. The hashed text must match the inline script's text exactly.
std::string sha256_base64(const std::string& text) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(text.data()), text.size());
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  char* encoded = g_base64_encode(digest, length);
  std::string result = encoded;
  g_free(encoded);
  return result;
}

class WebViewTest : public RuntimeTest {};

TEST_F(WebViewTest, InitializationScriptRunsFirstInTheMainFrameOnly) {
  host().pages["/first.html"] = html_page(script("report('first:' + window.marker);") +
                                          "<iframe src=\"/frame.html\"></iframe>");
  host().pages["/frame.html"] = html_page(script("report('frame:' + window.marker);"));
  host().pages["/second.html"] = html_page(script("report('second:' + window.marker);"));
  auto build_request = request("init-script", "first.html");
  // The main frame reports marker as 'set' before any of its own script, while the child frame
  // reports undefined. The navigation below shows that the script runs again for each new main
  // document.
  build_request.initialization_scripts = {"window.marker = 'set';"};
  auto window = build(std::move(build_request));
  ASSERT_TRUE(window);

  EXPECT_TRUE(wait_for_report("first:set"));
  EXPECT_TRUE(wait_for_report("frame:undefined"));
  // An absolute URL on the local scheme and host.
  ASSERT_TRUE(window->navigate(std::string(kScheme) + "://" + kHost + "/second.html"));
  EXPECT_TRUE(wait_for_report("second:set"));
}

TEST_F(WebViewTest, EmbeddedPageArrivesWithItsHeaders) {
  const std::string allowed = std::string(kReportFunction) +
                              "report('unhashed-ran:' + (window.unhashed === true));"
                              "const r = new XMLHttpRequest();"
                              "r.onload = () => report('missing:' + r.status);"
                              "r.onerror = () => report('missing:failed');"
                              "r.open('GET', '/missing.txt'); r.send();";
  // Only the script whose hash is in the policy may run, so the first inline script is blocked and
  // unhashed stays undefined. connect-src 'self' still lets the report requests and the request
  // for the missing file reach the local scheme.
  host().pages["/csp.html"] =
      html_page("<script>window.unhashed = true;</script><script>" + allowed + "</script>",
                {{"Content-Security-Policy",
                  "script-src 'sha256-" + sha256_base64(allowed) + "'; connect-src 'self'"}});
  auto window = build(request("csp", "/csp.html"));
  ASSERT_TRUE(window);

  EXPECT_TRUE(wait_for_report("unhashed-ran:false"));
  // The reply for a path absent from pages differs between engines, so each suite supplies the
  // expected text.
  EXPECT_TRUE(wait_for_report(kMissingPageReport));
  EXPECT_EQ(window->url(), std::string(kScheme) + "://" + kHost + "/csp.html");
}

// The profile keeps what pages store under <local data>/webview, and the engine writes nothing
// beside the application's own directories.
TEST_F(WebViewTest, ProfileLivesUnderTheLocalDataDirectory) {
  host().pages["/store.html"] =
      html_page(script("localStorage.setItem('kept', 'yes'); report('stored');"));
  auto window = build(request("profile", "store.html"));
  ASSERT_TRUE(window);
  ASSERT_TRUE(wait_for_report("stored"));
  // main.cpp points XDG_DATA_HOME at a fresh temporary directory, so everything under it was
  // written by this run. The profile is named after the shared runtime's identifier.
  const std::filesystem::path data_home = g_getenv("XDG_DATA_HOME");
  const auto profile = data_home / "org.example.fwtest" / "webview";
  EXPECT_TRUE(pump_until([&] {
    std::error_code error;
    return std::filesystem::exists(profile, error) && !std::filesystem::is_empty(profile, error);
  }));
  // Every top-level entry must start with the identifier, so any other directory the engine
  // creates fails the test.
  for (const auto& entry : std::filesystem::directory_iterator(data_home)) {
    EXPECT_TRUE(entry.path().filename().string().starts_with("org.example.fwtest")) << entry.path();
  }
}

TEST_F(WebViewTest, NavigationHandlerIsAskedAndCanRefuse) {
  host().pages["/start.html"] = html_page(script("report('start');"));
  host().pages["/allowed.html"] = html_page(script("report('allowed');"));
  host().pages["/refused.html"] = html_page(script("report('refused');"));
  std::vector<std::string> asked;
  auto build_request = request("navigation", "start.html");
  // The handler records each URL it is asked about, in order, and returns false for any URL
  // containing 'refused', which blocks that navigation.
  build_request.on_navigation = [&](const std::string& url) {
    asked.push_back(url);
    return url.find("refused") == std::string::npos;
  };
  auto window = build(std::move(build_request));
  ASSERT_TRUE(window);
  const std::string origin = std::string(kScheme) + "://" + kHost;
  ASSERT_TRUE(wait_for_report("start"));
  // The first question is the initial load, with its relative URL resolved against the local
  // origin.
  EXPECT_EQ(asked.front(), origin + "/start.html");

  // Asked by the program and by the page alike.
  ASSERT_TRUE(window->navigate(origin + "/refused.html"));
  // Chromium drops a page's own navigation while one of the program's is still pending.
  ASSERT_TRUE(pump_until([&] { return asked.size() == 2; }));
  ASSERT_TRUE(window->eval("location.href = '/refused.html?from-page';"));
  ASSERT_TRUE(pump_until([&] { return asked.size() == 3; })) << ::testing::PrintToString(asked);
  EXPECT_EQ(asked[1], origin + "/refused.html");
  EXPECT_EQ(asked[2], origin + "/refused.html?from-page");
  // This gives a refused page time to load and report if the refusal did not hold. The URL must
  // still be the start page.
  pump_for(300ms);
  EXPECT_FALSE(host().reported("refused"));
  EXPECT_EQ(window->url(), origin + "/start.html");

  ASSERT_TRUE(window->eval("location.href = '/allowed.html';"));
  EXPECT_TRUE(wait_for_report("allowed"));
}

TEST_F(WebViewTest, NewWindowRequestsReachTheHandlerAndOpenNoWindow) {
  host().pages["/opener.html"] = html_page(script("report('opener');"));
  std::vector<std::string> asked;
  auto build_request = request("new-window", "opener.html");
  build_request.on_new_window = [&](const std::string& url) {
    asked.push_back(url);
    // With Deny no window is built, but each URL is still recorded as asked.
    return NewWindowResponse::Deny;
  };
  auto window = build(std::move(build_request));
  ASSERT_TRUE(window);
  ASSERT_TRUE(wait_for_report("opener"));
  // Counted after the page has loaded, so the final comparison sees only windows that the two
  // requests might have added.
  const size_t windows_before = open_window_count();

  ASSERT_TRUE(window->eval(
      "const opened = window.open('https://example.invalid/script');"
      // Chromium hands the page a window that it closes once the embedder built none.
      "setTimeout(() => report('opened:' + (opened !== null && !opened.closed)), 200);"));
  ASSERT_TRUE(
      window->eval("const link = document.createElement('a');"
                   "link.href = 'https://example.invalid/link'; link.target = '_blank';"
                   "document.body.appendChild(link); link.click();"));
  // The script's window.open and the link's target _blank each make one request, in that order.
  ASSERT_TRUE(pump_until([&] { return asked.size() == 2; }));
  EXPECT_EQ(asked[0], "https://example.invalid/script");
  EXPECT_EQ(asked[1], "https://example.invalid/link");
  EXPECT_TRUE(wait_for_report("opened:false")) << ::testing::PrintToString(host().reports);
  EXPECT_EQ(open_window_count(), windows_before);
  EXPECT_EQ(window->url(), std::string(kScheme) + "://" + kHost + "/opener.html");
}

// answer is what FakeHost returns to the request; result is the report the page must then send.
struct PermissionCase {
  PermissionResponse answer;
  const char* result;
};

class PermissionTest : public RuntimeTest, public ::testing::WithParamInterface<PermissionCase> {};

// Geolocation: once allowed, there is no position to give (kGeolocationAllowedReport); refused is
// code 1.
TEST_P(PermissionTest, HostAnswerDecides) {
  host().pages["/locate.html"] =
      html_page(script("navigator.geolocation.getCurrentPosition(() => report('located'),"
                       "                                         (e) => report('error:' + e.code),"
                       "                                         {timeout: 3000});"));
  host().permission_answer = GetParam().answer;
  // permission_answer is set before the build, because the page asks as soon as it loads.
  auto window = build(request("locate", "locate.html"));
  ASSERT_TRUE(window);
  EXPECT_TRUE(wait_for_report(GetParam().result)) << ::testing::PrintToString(host().reports);
  // The request reaches the host exactly once, whatever the answer.
  EXPECT_EQ(host().permission_requests, std::vector{PermissionKind::Geolocation});
}

// Default has no prompt behind it here: it refuses like Deny.
INSTANTIATE_TEST_SUITE_P(Answers, PermissionTest,
                         ::testing::Values(PermissionCase{PermissionResponse::Allow,
                                                          kGeolocationAllowedReport},
                                           PermissionCase{PermissionResponse::Deny, "error:1"},
                                           PermissionCase{PermissionResponse::Default, "error:1"}));

}  // namespace
}  // namespace fw::runtime_testing
