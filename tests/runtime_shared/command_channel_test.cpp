// The command channel's transport: what a document's native function sends reaches the host with
// the caller the runtime saw, the answer comes back to the document, and what the runtime refuses
// inside the page (a replaced document, a lone surrogate, an oversized message) never arrives.

#include <string>

#include "framework/core/message_limit.hpp"
#include "tests/runtime_shared/runtime_test_support.hpp"

namespace fw::runtime_testing {
namespace {

using nlohmann::json;

// call(name, command, body): calls the native function with the key "key-1" and reports
// "<name>:<1 or 0>:<answer>" when the answer comes.
constexpr const char* kCallFunction =
    "var post = window.__shellPostInvoke;"
    "function call(name, command, body, using) {"
    "  (using || post)(command, 'key-1', body, function (ok, text) {"
    "    report(name + ':' + (ok ? 1 : 0) + ':' + text); }); }";

std::string page(const std::string& body) {
  return std::string("<script>") + kReportFunction + kCallFunction + body + "</script>";
}

class CommandChannelTest : public RuntimeTest {
 protected:
  bool wait_for_calls(std::size_t count) {
    return pump_until([&] { return host().calls.size() >= count; });
  }
};

TEST_F(CommandChannelTest, ACallArrivesWithItsCallerAndItsAnswerReturns) {
  host().pages["/index.html"] =
      html_page(page("call('text', 'cmd_text', '{\"a\":\"\\u00e9\"}');"
                     "call('bytes', 'cmd_bytes', new Uint8Array([0, 1, 255]));"
                     "call('dropped', 'cmd_dropped', '{}');"));
  auto window = build(request("channel"));
  ASSERT_TRUE(window);
  ASSERT_TRUE(wait_for_calls(3));

  const std::string local_origin = std::string(kScheme) + "://" + kHost;
  for (const auto& call : host().calls) {
    SCOPED_TRACE(call.command);
    EXPECT_EQ(call.window, window);
    EXPECT_EQ(call.invocation_key, "key-1");
    // The calling document's URL (WebKitGTK) or its origin (Qt WebEngine): the local page either
    // way.
    EXPECT_TRUE(call.frame_url == local_origin || call.frame_url.starts_with(local_origin + "/"))
        << call.frame_url;
    EXPECT_FALSE(call.part);
  }
  EXPECT_EQ(host().calls[0].command, "cmd_text");
  EXPECT_EQ(std::get<ipc::JsonText>(host().calls[0].body).text, "{\"a\":\"\xC3\xA9\"}");
  EXPECT_EQ(host().calls[1].command, "cmd_bytes");
  EXPECT_EQ(std::get<ipc::RawBytes>(host().calls[1].body), (ipc::RawBytes{0, 1, 255}));

  host().calls[2].on_dropped();
  host().calls[0].resolver.resolve(json{{"x", "\xC3\xA9"}});
  host().calls[1].resolver.reject("no");
  EXPECT_TRUE(wait_for_report("text:1:{\"x\":\"\xC3\xA9\"}"));
  EXPECT_TRUE(wait_for_report("bytes:0:\"no\""));
  // A dropped call stays pending: the page hears nothing of it.
  for (const auto& report : host().reports) EXPECT_FALSE(report.starts_with("dropped:")) << report;
}

TEST_F(CommandChannelTest, RefusedInThePageNothingArrives) {
  const std::string nine_mib = std::to_string(9 * 1024 * 1024);
  host().pages["/frame.html"] = html_page("frame");
  host().pages["/index.html"] = html_page(
      page("call('surrogate', 'cmd\\ud800', '{}');"
           "call('surrogate-body', 'cmd', '{\"a\":\"\\udc00\"}');"
           "call('oversize', 'cmd', 'x'.repeat(" +
           nine_mib +
           "));"
           "call('oversize-bytes', 'cmd', new Uint8Array(" +
           nine_mib +
           "));"
           // A same-origin frame's function, called once the frame shows another document.
           "var frame = document.createElement('iframe'); var kept;"
           "frame.onload = function () {"
           "  if (!kept) { kept = frame.contentWindow.__shellPostInvoke;"
           "               frame.src = '/frame.html?second'; return; }"
           "  call('kept', 'cmd', '{}', kept); };"
           "frame.src = '/frame.html'; document.body.appendChild(frame);"));
  auto window = build(request("refusals"));
  ASSERT_TRUE(window);
  const std::string refused = "0:\"the command channel refused the call: ";
  EXPECT_TRUE(wait_for_report("surrogate:" + refused +
                              "the command name is not valid Unicode (it has a lone surrogate)\""));
  EXPECT_TRUE(wait_for_report("surrogate-body:" + refused +
                              "a text is not valid Unicode (it has a lone surrogate)\""));
  EXPECT_TRUE(
      wait_for_report("oversize:0:" + json(ipc::message_too_large(3 + 9 * 1024 * 1024)).dump()));
  EXPECT_TRUE(wait_for_report("oversize-bytes:0:" +
                              json(ipc::message_too_large(3 + 9 * 1024 * 1024)).dump()));
  EXPECT_TRUE(
      wait_for_report("kept:" + refused + "the document that made it is no longer shown\""));
  EXPECT_TRUE(host().calls.empty()) << host().calls.front().command;
}

}  // namespace
}  // namespace fw::runtime_testing
