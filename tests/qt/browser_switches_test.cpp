// Browser switches on Qt WebEngine: Chromium reads them once, when the first window starts it,
// so they are joined with the user's QTWEBENGINE_CHROMIUM_FLAGS and given to it then.

#include <cstdlib>

#include "framework/qt/chromium_flags.hpp"
#include "tests/runtime_shared/runtime_test_support.hpp"

namespace fw::runtime_testing {
namespace {

TEST(ChromiumFlags, JoinsTheWindowsSwitchesWithTheUsersAndMergesFeatureLists) {
  struct Case {
    const char* inherited;
    const char* window;
    const char* expected;
  };
  const Case cases[] = {
      {"", "", ""},
      {"", "  --a --b=1  stray ", "--a --b=1"},
      {"--user", "", "--user"},
      // The user's switches come last, so the user's value wins a conflict.
      {"--autoplay-policy=user-gesture-required", "--autoplay-policy=no-user-gesture-required",
       "--autoplay-policy=no-user-gesture-required --autoplay-policy=user-gesture-required"},
      // Two --disable-features would leave Chromium with the last one only: one list of both.
      {"--disable-features=WebRtcHideLocalIpsWithMdns --enable-features=X",
       "--disable-features=A,B --js-flags=--expose-gc --enable-features=Y",
       "--js-flags=--expose-gc --enable-features=Y,X "
       "--disable-features=A,B,WebRtcHideLocalIpsWithMdns"},
      {"--disable-features=", "--disable-features=A", "--disable-features=A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qt::chromium_flags(c.inherited, c.window), c.expected)
        << "inherited '" << c.inherited << "', window '" << c.window << "'";
  }
}

// Runs as its own process (see CMakeLists.txt): the window built here is the one that starts
// Chromium. The user's flag and the window's switch both reach the page's JavaScript engine.
class QtBrowserSwitches : public RuntimeTest {};

TEST_F(QtBrowserSwitches, FirstWindowsSwitchesReachChromium) {
  setenv(qt::kChromiumFlagsVariable, "--js-flags=--expose-gc --disable-features=Foo", 1);
  host().pages["/switches.html"] = html_page(
      std::string("<script>") + kReportFunction +
      "report('gc:' + typeof gc);"
      "report('motion:' + matchMedia('(prefers-reduced-motion: reduce)').matches);</script>");
  auto request = this->request("switches", "switches.html");
  request.additional_browser_args = "--disable-features=Bar --force-prefers-reduced-motion";
  ASSERT_TRUE(build(std::move(request)));
  EXPECT_TRUE(wait_for_report("gc:function"));
  EXPECT_TRUE(wait_for_report("motion:true"));
  EXPECT_STREQ(std::getenv(qt::kChromiumFlagsVariable),
               "--force-prefers-reduced-motion --js-flags=--expose-gc "
               "--disable-features=Bar,Foo");
}

}  // namespace
}  // namespace fw::runtime_testing
