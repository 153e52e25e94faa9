// Messages that arrive in parts (the Qt runtime's channel carries calls in request URLs, which
// have a length limit): the router joins the parts of one caller, and a part of another caller
// never completes, changes or runs someone else's message.

#include "framework/ipc/message_parts.hpp"

#include <gtest/gtest.h>

#include "framework/core/message_limit.hpp"
#include "tests/ipc/ipc_test_app.hpp"

namespace fw::ipc::testing {
namespace {

using nlohmann::json;

constexpr char kRefusedOrigin[] = "http://127.0.0.1:8123";  // an origin the table does not admit
constexpr char kLocalOrigin[] = "app-test://example.localhost";

PageCall part(std::string id, std::uint32_t index, std::uint32_t count, std::string body,
              std::string origin = kLocalOrigin) {
  return {.command = index == 0 ? "test_echo" : "",
          .body = JsonText{std::move(body)},
          .frame_url = std::move(origin),
          .part = MessagePart{std::move(id), index, count}};
}

TEST(MessageParts, JoinInAnyOrderAndRunOnceWhole) {
  IpcTestApp test;
  auto last = test.call(part("m1", 2, 3, "\"é\"}"));
  auto first = test.call(part("m1", 0, 3, "{\"text\":"));
  ASSERT_TRUE(last.reply && first.reply);
  EXPECT_EQ(last.reply->payload, nullptr);  // taken, the message waits for the rest
  EXPECT_TRUE(test.dispatched().empty());
  auto middle = test.call(part("m1", 1, 3, "\"a\",\"more\":"));
  ASSERT_TRUE(middle.reply);
  EXPECT_TRUE(middle.reply->ok);
  EXPECT_EQ(middle.reply->payload,
            json({{"echo", true}, {"args", {{"text", "a"}, {"more", "é"}}}}));
  EXPECT_EQ(test.dispatched(), std::vector<std::string>{"test_echo"});
  EXPECT_EQ(test.app().message_parts().unfinished(), 0u);

  PageCall raw_first = part("m2", 0, 2, "");
  raw_first.body = RawBytes(3, 1);
  PageCall raw_last = part("m2", 1, 2, "");
  raw_last.body = RawBytes(4, 2);
  (void)test.call(raw_first);
  auto raw = test.call(raw_last);
  ASSERT_TRUE(raw.reply);
  EXPECT_EQ(raw.reply->payload, json({{"bytes", 7}}));
}

TEST(MessageParts, APartOfAnotherOriginNeverCompletesTheMessage) {
  IpcTestApp test;
  (void)test.call(part("shared-id", 0, 2, "{\"who\":"));
  // The other origin names the same id: its part starts a message of its own.
  auto intruder = test.call(part("shared-id", 1, 2, "\"intruder\"}", kRefusedOrigin));
  ASSERT_TRUE(intruder.reply);
  EXPECT_EQ(intruder.reply->payload, nullptr);
  EXPECT_TRUE(test.dispatched().empty());
  EXPECT_EQ(test.app().message_parts().unfinished(), 2u);

  // Completed by its own caller, the other origin's message is judged by that origin.
  PageCall intruder_first = part("shared-id", 0, 2, "{\"who\":", kRefusedOrigin);
  auto refused = test.call(intruder_first);
  ASSERT_TRUE(refused.reply);
  EXPECT_FALSE(refused.reply->ok);
  EXPECT_EQ(refused.reply->payload, "Command test_echo not allowed by ACL");
  EXPECT_TRUE(test.dispatched().empty());

  auto own = test.call(part("shared-id", 1, 2, "\"page\"}"));
  ASSERT_TRUE(own.reply);
  EXPECT_EQ(own.reply->payload, json({{"echo", true}, {"args", {{"who", "page"}}}}));

  // Another window is another caller too.
  PageCall elsewhere = part("w", 0, 2, "{");
  elsewhere.window = "other";
  (void)test.call(elsewhere);
  auto here = test.call(part("w", 1, 2, "}"));
  ASSERT_TRUE(here.reply);
  EXPECT_EQ(here.reply->payload, nullptr);
  EXPECT_EQ(test.dispatched(), std::vector<std::string>{"test_echo"});
}

TEST(MessageParts, APartWithAWrongKeyIsDroppedAndCountsForNothing) {
  IpcTestApp test;
  (void)test.call(part("k", 0, 2, "{"));
  PageCall forged = part("k", 1, 2, "}");
  forged.key = "forged-key";
  auto outcome = test.call(forged);
  EXPECT_TRUE(outcome.dropped);
  EXPECT_FALSE(outcome.reply);
  EXPECT_TRUE(test.dispatched().empty());
  auto own = test.call(part("k", 1, 2, "}"));
  ASSERT_TRUE(own.reply);
  EXPECT_TRUE(own.reply->ok);
}

TEST(MessageParts, MalformedPartsAreRefusedAndRunNothing) {
  struct Case {
    const char* name;
    std::vector<PageCall> calls;  // the last one's answer is checked
    const char* error_start;
  };
  PageCall command_later = part("c", 1, 2, "}");
  command_later.command = "test_echo";
  PageCall mixed = part("x", 1, 2, "");
  mixed.body = RawBytes(2, 0);
  const std::vector<Case> cases = {
      {"index past the count", {part("a", 2, 2, "{}")}, "invalid IPC message: part 2 of 2"},
      {"a single part", {part("a", 0, 1, "{}")}, "invalid IPC message: part 0 of 1"},
      {"too many parts",
       {part("a", 0, kMaxMessageParts + 1, "{")},
       "invalid IPC message: part 0 of 65"},
      {"empty id", {part("", 0, 2, "{")}, "invalid IPC message: the message id"},
      {"overlong id",
       {part(std::string(kMaxMessageIdBytes + 1, 'i'), 0, 2, "{")},
       "invalid IPC message: the message id"},
      {"count changes", {part("b", 0, 2, "{"), part("b", 1, 3, "}")}, "invalid IPC message"},
      {"a part twice", {part("b", 0, 2, "{"), part("b", 0, 2, "{")}, "invalid IPC message"},
      {"command in a later part", {part("c", 0, 2, "{"), command_later}, "invalid IPC message"},
      {"text and bytes mixed", {part("x", 0, 2, "{"), mixed}, "invalid IPC message"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IpcTestApp test;
    CallOutcome last;
    for (const auto& call : c.calls) last = test.call(call);
    ASSERT_TRUE(last.reply);
    EXPECT_FALSE(last.reply->ok);
    EXPECT_EQ(last.reply->payload.get<std::string>().rfind(c.error_start, 0), 0u)
        << last.reply->payload;
    EXPECT_TRUE(test.dispatched().empty());
    EXPECT_EQ(test.app().message_parts().unfinished(), 0u);
  }
}

TEST(MessageParts, TheLimitsHoldAcrossParts) {
  IpcTestApp test;
  // The command ("test_echo", 9 bytes) and the first two pieces fill the limit exactly.
  const std::string half(kMaxMessageBytes / 2, 'x');
  (void)test.call(part("big", 0, 3, half));
  auto full = test.call(part("big", 1, 3, half.substr(9)));
  ASSERT_TRUE(full.reply);
  EXPECT_EQ(full.reply->payload, nullptr);
  auto over = test.call(part("big", 2, 3, "x"));
  ASSERT_TRUE(over.reply);
  EXPECT_FALSE(over.reply->ok);
  EXPECT_EQ(over.reply->payload, message_too_large(kMaxMessageBytes + 1));
  EXPECT_EQ(test.app().message_parts().unfinished(), 0u);

  // A caller may leave only a few messages unfinished; other callers are not held up by it.
  for (std::size_t i = 0; i < kMaxUnfinishedMessages; ++i) {
    auto taken = test.call(part("open" + std::to_string(i), 0, 2, "{", kRefusedOrigin));
    ASSERT_TRUE(taken.reply);
    EXPECT_TRUE(taken.reply->ok);
  }
  auto one_more = test.call(part("open-more", 0, 2, "{", kRefusedOrigin));
  ASSERT_TRUE(one_more.reply);
  EXPECT_EQ(one_more.reply->payload, "invalid IPC message: too many unfinished messages");
  (void)test.call(part("page", 0, 2, "{"));
  auto page = test.call(part("page", 1, 2, "}"));
  ASSERT_TRUE(page.reply);
  EXPECT_TRUE(page.reply->ok);
  EXPECT_EQ(test.dispatched(), std::vector<std::string>{"test_echo"});
}

// A document that went away mid-message (a reload during a large call) leaves its parts behind;
// once they have waited long enough they no longer hold its caller back.
TEST(MessageParts, AbandonedMessagesStopCountingAgainstTheirCaller) {
  auto now = std::chrono::steady_clock::time_point{};
  MessageParts parts([&now] { return now; });
  auto piece = [](std::string id, std::uint32_t index, std::uint32_t count) {
    return IncomingCall{.frame_url = kLocalOrigin,
                        .command = index == 0 ? "test_echo" : "",
                        .body = JsonText{index == 0 ? "[" : "]"},
                        .part = MessagePart{std::move(id), index, count}};
  };
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(parts.add(piece("old" + std::to_string(i), 0, 2)));
  EXPECT_FALSE(parts.add(piece("live", 0, 3)));
  ASSERT_EQ(parts.unfinished(), kMaxUnfinishedMessages);

  // Within the age the limit holds, and a message that still receives parts goes on.
  now += kAbandonedMessageAge - std::chrono::seconds(1);
  EXPECT_FALSE(parts.add(piece("refused", 0, 2)));
  EXPECT_EQ(parts.unfinished(), kMaxUnfinishedMessages);
  EXPECT_FALSE(parts.add(IncomingCall{
      .frame_url = kLocalOrigin, .body = JsonText{""}, .part = MessagePart{"live", 1, 3}}));

  // Past the age the three that got no part since are dropped; the live one stays.
  now += std::chrono::seconds(1);
  EXPECT_FALSE(parts.add(piece("new", 0, 2)));
  EXPECT_EQ(parts.unfinished(), 2u);
  auto live = parts.add(piece("live", 2, 3));
  ASSERT_TRUE(live);
  EXPECT_EQ(std::get<JsonText>(live->body).text, "[]");
  EXPECT_TRUE(parts.add(piece("new", 1, 2)));
  EXPECT_EQ(parts.unfinished(), 0u);
}

}  // namespace
}  // namespace fw::ipc::testing
