// What only the Qt runtime needs to do itself: keep local pages out of other pages' frames,
// which WebKit's runtime does in its web-process extension.

#include "tests/runtime_shared/runtime_test_support.hpp"

namespace fw::runtime_testing {
namespace {

std::string script(const std::string& body) {
  return std::string("<script>") + kReportFunction + body + "</script>";
}

class QtFramingTest : public RuntimeTest {};

// A local page shows in frames of local pages only: a page of another origin cannot frame it.
// (The GTK runtime's web-process extension does the same; WebKit does not run this page's way
// back to the local page, so the test is the Qt runtime's.)
TEST_F(QtFramingTest, LocalPageStaysOutOfAnotherPagesFrames) {
  host().pages["/framed.html"] = html_page(script("report('framed');"));
  host().pages["/outer.html"] =
      html_page(script("report('outer');") + "<iframe src=\"/framed.html\"></iframe>");
  auto window = build(request("framing", "outer.html"));
  ASSERT_TRUE(window);
  ASSERT_TRUE(wait_for_report("outer"));
  ASSERT_TRUE(wait_for_report("framed"));  // framed by a local page: shown
  host().reports.clear();

  // A page of another origin frames it, then (once its frames are done) leaves for a local page.
  const std::string local = std::string(kScheme) + "://" + kHost;
  host().pages["/after.html"] = html_page(script("report('after');"));
  ASSERT_TRUE(window->navigate("data:text/html,<iframe src=\"" + local +
                               "/framed.html\"></iframe><script>window.onload = () => "
                               "location.href = '" +
                               local + "/after.html';</script>"));
  ASSERT_TRUE(wait_for_report("after"));
  EXPECT_FALSE(host().reported("framed"));
}

// Every ancestor counts, not only the main frame: a local page inside a frame of another origin
// inside a local page is stopped before its scripts run. Its report is a synchronous request, so
// it reaches the host before the outer page's load event reports "loaded".
TEST_F(QtFramingTest, LocalPageStaysOutOfForeignFramesInsideLocalPages) {
  const std::string local = std::string(kScheme) + "://" + kHost;
  host().pages["/reporting.html"] = html_page(
      "<script>const r = new XMLHttpRequest(); r.open('GET', '/report/' + "
      "(window.parent === window.top ? 'direct' : 'nested'), false); r.send();</script>");
  // Local -> local -> local is fine; local -> other origin (a data: document) -> local is not.
  host().pages["/chain.html"] =
      html_page(script("") + "<iframe id=\"same\" src=\"/reporting.html\"></iframe>" +
                "<iframe id=\"foreign\" src=\"data:text/html,<iframe src='" + local +
                "/reporting.html'></iframe>\"></iframe>" +
                "<script>window.onload = () => report('loaded');</script>");
  auto window = build(request("framing-chain", "chain.html"));
  ASSERT_TRUE(window);
  ASSERT_TRUE(wait_for_report("loaded"));
  EXPECT_TRUE(host().reported("direct"));
  EXPECT_FALSE(host().reported("nested"));
}

}  // namespace
}  // namespace fw::runtime_testing
