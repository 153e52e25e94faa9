// The framework's window, app and event commands as pages call them.

#include <gtest/gtest.h>

#include "tests/ipc/ipc_test_app.hpp"

namespace fw::ipc::testing {
namespace {

using nlohmann::json;

// Folds an outcome into one value so a single EXPECT_EQ covers every case: the payload on success,
// {"error": payload} on failure, and the string "no reply" when nothing answered.
json answer(IpcTestApp& test, PageCall call) {
  auto outcome = test.call(std::move(call));
  if (!outcome.reply) return "no reply";
  return outcome.reply->ok ? outcome.reply->payload : json{{"error", outcome.reply->payload}};
}

// Calls with no label act on "main", the calling window. Close comes last because it destroys that
// window.
TEST(WindowCommands, ActOnTheCallingWindowUnlessALabelIsGiven) {
  IpcTestApp test;
  EXPECT_EQ(answer(test, {"plugin:window|minimize"}), nullptr);
  EXPECT_EQ(answer(test, {"plugin:window|toggle_maximize"}), nullptr);
  EXPECT_EQ(answer(test, {"plugin:window|is_maximized"}), true);
  EXPECT_EQ(answer(test, {"plugin:window|internal_toggle_maximize"}), nullptr);
  // internal_toggle_maximize flips the state back, so is_maximized turns from true to false. The
  // earlier minimize still holds afterwards.
  EXPECT_EQ(answer(test, {"plugin:window|is_maximized"}), false);
  EXPECT_TRUE(test.window("main").snapshot().minimized);

  EXPECT_EQ(answer(test, {"plugin:window|minimize", JsonText{R"({"label":"other"})"}}), nullptr);
  EXPECT_TRUE(test.window("other").snapshot().minimized);
  EXPECT_EQ(answer(test, {"plugin:window|close", JsonText{R"({"label":"nowhere"})"}}),
            json({{"error", "window `nowhere` not found"}}));
  // A label of the wrong type is reported in the binder's format, naming both the key and the
  // command.
  EXPECT_EQ(answer(test, {"plugin:window|close", JsonText{R"({"label":7})"}}),
            json({{"error", "invalid args `label` for command `close`: expected a string"}}));

  EXPECT_EQ(answer(test, {"plugin:window|close"}), nullptr);
  EXPECT_TRUE(test.window("main").snapshot().destroyed);
}

TEST(WindowCommands, Queries) {
  IpcTestApp test;
  EXPECT_EQ(answer(test, {"plugin:window|is_resizable"}), true);
  EXPECT_EQ(answer(test, {"plugin:window|is_always_on_top"}), false);
  EXPECT_EQ(answer(test, {"plugin:window|is_enabled"}), true);
  EXPECT_EQ(answer(test, {"plugin:window|theme"}), "light");
  EXPECT_EQ(answer(test, {"plugin:window|activity_name"}), nullptr);
  EXPECT_EQ(answer(test, {"plugin:window|scene_identifier"}), nullptr);
  EXPECT_EQ(answer(test, {"plugin:window|current_monitor"}),
            json({{"name", "mock"},
                  {"size", {{"width", 1920}, {"height", 1080}}},
                  {"position", {{"x", 0}, {"y", 0}}},
                  {"scaleFactor", 1.0}}));
  EXPECT_TRUE(answer(test, {"plugin:window|available_monitors"}).is_array());
  EXPECT_TRUE(answer(test, {"plugin:window|inner_size"}).contains("width"));
  EXPECT_TRUE(answer(test, {"plugin:window|outer_position"}).contains("x"));
  // The cursor position is an error on this test window rather than a value, so only the error key
  // is checked.
  EXPECT_TRUE(answer(test, {"plugin:window|cursor_position"}).contains("error"));
}

TEST(AppCommands, DescribeTheApplication) {
  IpcTestApp test;
  EXPECT_EQ(answer(test, {"plugin:app|version"}), "0.2.7");
  EXPECT_EQ(answer(test, {"plugin:app|name"}), "Example");
  EXPECT_EQ(answer(test, {"plugin:app|identifier"}), "app.example.test");
  EXPECT_EQ(answer(test, {"plugin:app|toolkit_version"}), "0.1.0");
  EXPECT_EQ(answer(test, {"plugin:app|bundle_type"}), nullptr);
  EXPECT_EQ(answer(test, {"plugin:app|supports_multiple_windows"}), true);
  // A desktop sends no application events of that kind: a listener is taken and never called.
  EXPECT_EQ(answer(test, {"plugin:app|register_listener",
                          JsonText{R"({"event":"back-button","handler":"__CHANNEL__:1"})"}}),
            nullptr);
  // channelId 1 is the number inside the "__CHANNEL__:1" handler registered just above.
  EXPECT_EQ(answer(test, {"plugin:app|remove_listener",
                          JsonText{R"({"event":"back-button","channelId":1})"}}),
            nullptr);
  EXPECT_TRUE(answer(test, {"plugin:app|register_listener"}).contains("error"))
      << "an event is needed";
}

// The argument of the page's dispatch call, read back from the evaluated script.
json dispatched_message(const std::string& script) {
  // Takes the text between the dispatch call's opening and the closing ");" and parses it. For
  // example, window.__SHELL_DISPATCH__({"a":1}); gives {"a":1}. Anything else becomes a string, so
  // the comparison fails visibly.
  const std::string head = "window.__SHELL_DISPATCH__(";
  auto start = script.find(head);
  if (start == std::string::npos || !script.ends_with(");")) return "not a dispatch";
  start += head.size();
  return json::parse(script.substr(start, script.size() - 2 - start));
}

TEST(PageEvents, ReachOnlyWindowsThatListen) {
  IpcTestApp test;
  // listen answers an unsigned id, which unlisten needs further down.
  auto id = answer(test, {"plugin:event|listen", JsonText{R"({"event":"call-state"})"}});
  ASSERT_TRUE(id.is_number_unsigned()) << id;

  // Text that could end a script or a string early stays inside the literal.
  const json payload = {{"text", "</script>\"'\\\u2028\u2029 é \xF0\x9F\x8E\xA7"}, {"n", 3}};
  ASSERT_TRUE(test.app().emit_to("main", "call-state", payload));
  // emit_to is true for any existing window, even one with no listener. The false result further
  // down comes only from a window that does not exist.
  ASSERT_TRUE(test.app().emit_to("other", "call-state", payload));  // listens to nothing
  auto scripts = test.window("main").snapshot().evaluated_scripts;
  ASSERT_EQ(scripts.size(), 1u);
  // Every byte is ASCII, so the non-ASCII text must be escaped, yet parsing still returns the
  // payload exactly.
  for (unsigned char c : scripts[0]) EXPECT_LT(c, 0x80) << "non-ASCII in the script";
  EXPECT_EQ(dispatched_message(scripts[0]), json({{"event", "call-state"}, {"payload", payload}}));
  EXPECT_TRUE(test.window("other").snapshot().evaluated_scripts.empty());
  EXPECT_FALSE(test.app().emit_to("nowhere", "call-state", 1));

  // A page's emit goes to every listening window; emit_to to the one named.
  EXPECT_EQ(answer(test, {"plugin:event|emit", JsonText{R"({"event":"call-state","payload":1})"}}),
            nullptr);
  EXPECT_EQ(answer(test, {"plugin:event|emit_to",
                          JsonText{R"({"target":"main","event":"call-state","payload":2})"}}),
            nullptr);
  scripts = test.window("main").snapshot().evaluated_scripts;
  // Three scripts reach main: the first emit_to, the page's emit and the page's emit_to. The last
  // one carries payload 2.
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(dispatched_message(scripts[2])["payload"], 2);

  EXPECT_EQ(answer(test, {"plugin:event|unlisten",
                          JsonText{R"({"event":"call-state","eventId":)" + id.dump() + "}"}}),
            nullptr);
  test.app().emit_to_all("call-state", 4);
  // After unlisten, emit_to_all adds no script to main.
  EXPECT_EQ(test.window("main").snapshot().evaluated_scripts.size(), 3u);
}

TEST(PageEvents, ArgumentErrors) {
  IpcTestApp test;
  // A missing key is reported with the same wording the binder uses for any command.
  EXPECT_EQ(answer(test, {"plugin:event|listen", JsonText{"{}"}}),
            json({{"error",
                   "invalid args `event` for command `listen`: command listen missing required "
                   "key event"}}));
  EXPECT_TRUE(
      answer(test, {"plugin:event|listen", JsonText{R"({"event":"a b"})"}}).contains("error"));
  EXPECT_TRUE(
      answer(test, {"plugin:event|emit_to", JsonText{R"({"event":"x","target":{"kind":5}})"}})
          .contains("error"));
  // An eventId of -1 is refused because ids are unsigned.
  EXPECT_TRUE(answer(test, {"plugin:event|unlisten", JsonText{R"({"event":"x","eventId":-1})"}})
                  .contains("error"));
}

}  // namespace
}  // namespace fw::ipc::testing
