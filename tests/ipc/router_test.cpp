// Every call through the router: key, limits, access check, then the component, the built-in
// parts or the application's commands, on the test application's own table (ipc_test_app.cpp).

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "framework/ipc/channel_limits.hpp"
#include "tests/ipc/ipc_test_app.hpp"

namespace fw::ipc::testing {
namespace {

using nlohmann::json;

// One routed call together with the exact answer expected, with both `ok` and the whole payload
// compared.
struct RouteCase {
  const char* name;
  PageCall call;
  bool ok;
  json payload;
};

class RouteTable : public ::testing::TestWithParam<RouteCase> {};

// Each case gets a fresh application, so neither the dispatched list nor any message state carries
// over between cases.
TEST_P(RouteTable, AnswersAsTheTableAndTheRouteDecide) {
  IpcTestApp test;
  const RouteCase& c = GetParam();
  auto outcome = test.call(c.call);
  ASSERT_TRUE(outcome.reply) << c.name;
  EXPECT_EQ(outcome.reply->ok, c.ok) << c.name;
  EXPECT_EQ(outcome.reply->payload, c.payload) << c.name;
}

// This is `test_echo`'s answer for the default `PageCall` body `"{}"`: the arguments come back as
// an empty object.
const json kEcho = {{"echo", true}, {"args", json::object()}};

// Cases are named by index because their descriptions contain spaces; a description is printed
// only when a case fails. Note the two forms of error text: a refusal by the check names the full
// command ("plugin:window|set_size"), while "not found" from a dispatcher names only the part
// after the bar ("monitor_from_point"). A trailing space stays in the name, which is why that
// case's message holds two spaces.
INSTANTIATE_TEST_SUITE_P(
    Calls, RouteTable,
    ::testing::Values(
        RouteCase{"own command from the local page", {"test_echo"}, true, kEcho},
        RouteCase{"own command from an admitted remote page",
                  {.command = "test_echo", .frame_url = "https://example.com/canal?x#y"},
                  true,
                  kEcho},
        RouteCase{"own command from a remote page the table does not admit",
                  {.command = "test_echo", .frame_url = "http://127.0.0.1:8123/"},
                  false,
                  "Command test_echo not allowed by ACL"},
        RouteCase{"own command from a host that only begins with the asset host",
                  {.command = "test_echo", .frame_url = "http://example.localhost.evil.example/"},
                  false,
                  "Command test_echo not allowed by ACL"},
        // Only the local scheme makes a local page: any local process could serve http on
        // these names.
        RouteCase{"own command from an http page on the asset host",
                  {.command = "test_echo", .frame_url = "http://example.localhost/"},
                  false,
                  "Command test_echo not allowed by ACL"},
        RouteCase{"own command from an http page on the local scheme's localhost name",
                  {.command = "test_echo", .frame_url = "http://app-test.localhost/"},
                  false,
                  "Command test_echo not allowed by ACL"},
        RouteCase{"misspelt own command, wrong case",
                  {"Test_echo"},
                  false,
                  "Command Test_echo not allowed by ACL"},
        RouteCase{"own command with a trailing space",
                  {"test_echo "},
                  false,
                  "Command test_echo  not allowed by ACL"},
        RouteCase{"own command from another window",
                  {.command = "test_echo", .window = "other"},
                  false,
                  "Command test_echo not allowed by ACL"},
        RouteCase{"iframe of another origin inside the local page",
                  {.command = "test_echo",
                   .frame_url = "https://ads.example.net/frame.html",
                   .is_main_frame = false},
                  false,
                  "Command test_echo not allowed by ACL"},
        RouteCase{"iframe of an admitted origin inside the local page is judged by its own URL",
                  {.command = "test_echo",
                   .frame_url = "https://www.example.com/embed",
                   .is_main_frame = false},
                  true,
                  kEcho},
        RouteCase{"component command", {"plugin:autostart|is_enabled"}, true, false},
        RouteCase{"component command the component does not know",
                  {"plugin:autostart|enable"},
                  false,
                  "Command enable not found"},
        RouteCase{"allowed command of a component nobody registered",
                  {"plugin:tray|new"},
                  false,
                  "plugin tray not found"},
        RouteCase{"built-in command the table allows but the framework does not implement",
                  {"plugin:window|monitor_from_point"},
                  false,
                  "Command monitor_from_point not found"},
        RouteCase{"allowed own command without a body",
                  {"test_unbound"},
                  false,
                  "Command test_unbound not found"},
        RouteCase{"component command outside the table",
                  {"plugin:window|set_size"},
                  false,
                  "Command plugin:window|set_size not allowed by ACL"},
        RouteCase{"channel-data command passes the check from any page",
                  {.command = "plugin:__shell|fetch_channel_data",
                   .frame_url = "https://ads.example.net/"},
                  false,
                  "Command fetch_channel_data not found"},
        RouteCase{"malformed JSON arguments",
                  {.command = "test_echo", .body = JsonText{"{\"a\":"}},
                  false,
                  "invalid IPC message: the arguments are not valid JSON"},
        RouteCase{"raw bytes reach the command as bytes",
                  {.command = "test_echo", .body = RawBytes{1, 2, 3}},
                  true,
                  {{"bytes", 3}}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Three different refusals (wrong case, a window outside the capability, an origin the table does
// not admit) leave `dispatched` empty, showing that the check runs before any body.
TEST(Router, RefusedCallsRunNothing) {
  IpcTestApp test;
  (void)test.call({"Test_echo"});
  (void)test.call({.command = "test_echo", .window = "other"});
  (void)test.call({.command = "plugin:autostart|is_enabled", .frame_url = "http://127.0.0.1/"});
  EXPECT_TRUE(test.dispatched().empty());
}

// The log line names the length of the wrong key, never a key: the right key followed by more
// characters must leave no trace of the right one.
TEST(Router, WrongInvocationKeyIsDroppedWithoutReplyAndLoggedWithoutKeys) {
  IpcTestApp test;
  const std::string right = test.app().invocation_key();
  ::testing::internal::CaptureStderr();
  // A right key is 32 bytes (see `EachRunHasItsOwnKey`), so right + "0" is the 33 bytes the log
  // line reports.
  auto outcome = test.call({.command = "test_echo", .key = right + "0"});
  const std::string line = ::testing::internal::GetCapturedStderr();

  EXPECT_FALSE(outcome.reply);
  EXPECT_TRUE(outcome.dropped);
  EXPECT_TRUE(test.dispatched().empty());
  EXPECT_EQ(line, "WARN invalid invocation key: received a wrong key of 33 bytes\n");
  // The search for the key's first 8 characters shows that no prefix of the right key reaches
  // stderr.
  EXPECT_EQ(line.find(right.substr(0, 8)), std::string::npos) << line;
}

TEST(Router, EachRunHasItsOwnKey) {
  IpcTestApp first, second;
  // The log test above relies on this 32-byte length.
  EXPECT_EQ(first.app().invocation_key().size(), 32u);
  EXPECT_NE(first.app().invocation_key(), second.app().invocation_key());
}

// For example, nested(3) gives "[[[]]]", which is three levels of arrays.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Router, MessagesBeyondTheChannelLimitsAreAnsweredAndRunNothing) {
  IpcTestApp test;
  // Brackets inside strings do not count as nesting.
  auto fine = test.call({.command = "test_echo",
                         .body = JsonText{"{\"a\":" + nested(kMaxJsonDepth - 1) + ",\"s\":\"" +
                                          nested(500) + "\"}"}});
  ASSERT_TRUE(fine.reply);
  EXPECT_TRUE(fine.reply->ok) << fine.reply->payload;

  auto deep = test.call(
      {.command = "test_echo", .body = JsonText{"{\"a\":" + nested(kMaxJsonDepth) + "}"}});
  ASSERT_TRUE(deep.reply);
  EXPECT_FALSE(deep.reply->ok);
  EXPECT_EQ(deep.reply->payload,
            "IPC message nested too deeply: more than 128 levels of arrays and objects");

  // The text is balanced but 100000 levels deep; the test checks only that it is refused.
  auto unclosed = test.call({.command = "test_echo", .body = JsonText{nested(100000)}});
  ASSERT_TRUE(unclosed.reply);
  EXPECT_FALSE(unclosed.reply->ok);

  // The value alone is already kMaxMessageBytes long, so the quotes and key push the whole message
  // over the limit.
  std::string big = "{\"value\":\"" + std::string(kMaxMessageBytes, 'x') + "\"}";
  auto large = test.call({.command = "test_echo", .body = JsonText{big}});
  ASSERT_TRUE(large.reply);
  EXPECT_FALSE(large.reply->ok);
  EXPECT_EQ(large.reply->payload.get<std::string>().rfind("IPC message too large: ", 0), 0u);

  // Raw bytes are held to the same limit, here by one byte.
  auto large_raw = test.call({.command = "test_echo", .body = RawBytes(kMaxMessageBytes + 1)});
  ASSERT_TRUE(large_raw.reply);
  EXPECT_FALSE(large_raw.reply->ok);

  // Only the `fine` call ran; every refused message left no entry.
  EXPECT_EQ(test.dispatched(), std::vector<std::string>{"test_echo"});
}

}  // namespace
}  // namespace fw::ipc::testing
