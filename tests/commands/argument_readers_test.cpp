// Reading command arguments by key: values, refusals with the texts the page sees, and the order
// in which a command's arguments are read.

#include "src/commands/argument_readers.hpp"

#include <gtest/gtest.h>

#include <string>

#include "src/commands/command_table.hpp"

namespace velmor {
namespace {

using json = nlohmann::json;
using fw::ipc::InvokeBody;
using fw::ipc::RawBytes;

std::string error_of(const auto& result) { return result ? "(accepted)" : result.error(); }

// Each input is a body parsed from JSON. The value 4294967295 is the largest u32 and is accepted
// here, while 4294967296 is refused in the next test. "p" shows that read_prefs accepts a
// one-element array as Prefs, giving closeToTray false. "empty" shows that an empty string is a
// value, not a missing key.
TEST(ArgumentReaders, ReadAcceptedValues) {
  const InvokeBody body =
      json::parse(R"({"a":true,"n":0,"max":4294967295,"s":"ção","p":[false],"empty":""})");
  EXPECT_EQ(read_boolean(body, "c", "a"), true);
  EXPECT_EQ(read_u32(body, "c", "n"), 0u);
  EXPECT_EQ(read_u32(body, "c", "max"), 4294967295u);
  EXPECT_EQ(read_string(body, "c", "s"), "ção");
  EXPECT_EQ(read_string(body, "c", "empty"), "");
  EXPECT_EQ(read_prefs(body, "c", "p"), Prefs{.closeToTray = false});
  // A value built in code rather than parsed is a signed integer.
  EXPECT_EQ(read_u32(InvokeBody(json{{"n", 7}}), "c", "n"), 7u);
}

// Refusals separate "invalid type", where the JSON kind is wrong, from "invalid value", where an
// integer is out of range. For example, -1 and 4294967296 are values, while 1.5, and even 5.0, are
// floating point and so are the wrong type for u32.
TEST(ArgumentReaders, RefusedValuesNameWhatWasFoundAndExpected) {
  struct Case {
    const char* arguments;
    ArgumentKind kind;
    const char* message;
  };
  const Case cases[] = {
      {R"({"k":"false"})", ArgumentKind::Boolean,
       R"(invalid args `k` for command `c`: invalid type: string "false", expected a boolean)"},
      {R"({"k":1})", ArgumentKind::Boolean,
       "invalid args `k` for command `c`: invalid type: integer `1`, expected a boolean"},
      {R"({"k":null})", ArgumentKind::Boolean,
       "invalid args `k` for command `c`: invalid type: null, expected a boolean"},
      {R"({"k":-1})", ArgumentKind::U32,
       "invalid args `k` for command `c`: invalid value: integer `-1`, expected u32"},
      {R"({"k":4294967296})", ArgumentKind::U32,
       "invalid args `k` for command `c`: invalid value: integer `4294967296`, expected u32"},
      {R"({"k":1.5})", ArgumentKind::U32,
       "invalid args `k` for command `c`: invalid type: floating point `1.5`, expected u32"},
      {R"({"k":5.0})", ArgumentKind::U32,
       "invalid args `k` for command `c`: invalid type: floating point `5.0`, expected u32"},
      {R"({"k":"5"})", ArgumentKind::U32,
       R"(invalid args `k` for command `c`: invalid type: string "5", expected u32)"},
      {R"({"k":true})", ArgumentKind::U32,
       "invalid args `k` for command `c`: invalid type: boolean `true`, expected u32"},
      {R"({"k":5})", ArgumentKind::String,
       "invalid args `k` for command `c`: invalid type: integer `5`, expected a string"},
      {R"({"k":["x"]})", ArgumentKind::String,
       "invalid args `k` for command `c`: invalid type: sequence, expected a string"},
      {R"({"k":{"a":"x"}})", ArgumentKind::String,
       "invalid args `k` for command `c`: invalid type: map, expected a string"},
      {R"({"k":[true,false]})", ArgumentKind::Prefs,
       "invalid args `k` for command `c`: invalid length 2, expected fewer elements in array"},
      {R"({"k":"x"})", ArgumentKind::Prefs,
       R"(invalid args `k` for command `c`: invalid type: string "x", expected struct Prefs)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    // Each case gets a one-parameter list, so read_arguments reads only `k` under command name
    // "c".
    const Parameter parameter[] = {{"k", c.kind}};
    EXPECT_EQ(error_of(read_arguments(parameter, json::parse(c.arguments), "c")), c.message);
  }
}

// Keys match case-sensitively, so "userid" does not supply "userId". Bodies that are null, an
// array, a string or a number give the same missing-key text as an empty object.
TEST(ArgumentReaders, MissingKeysAndBodiesThatAreNotObjects) {
  const std::string missing =
      "invalid args `userId` for command `desktop_cache_load`: command desktop_cache_load missing "
      "required key userId";
  for (const char* arguments : {"{}", R"({"userid":"u"})", "null", R"(["u"])", R"("u")", "3"}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(error_of(read_string(json::parse(arguments), "desktop_cache_load", "userId")),
              missing);
  }
  // A bytes payload gets its own message even when its bytes are `{}`, so raw bytes are never
  // parsed as JSON here.
  EXPECT_EQ(error_of(read_string(RawBytes{'{', '}'}, "desktop_cache_load", "userId")),
            "invalid args `userId` for command `desktop_cache_load`: command desktop_cache_load "
            "expected a value for key userId but the IPC call used a bytes payload");
}

// The first argument that fails, in the command's order, is the one reported.
TEST(ArgumentReaders, CallStateIsReadInOrder) {
  // This uses the real command table. The ASSERT stops the test rather than dereferencing null if
  // the command disappears.
  const CommandEntry* set_state = find_command("desktop_set_state");
  ASSERT_NE(set_state, nullptr);
  auto read = [&](const char* arguments) {
    return read_arguments(set_state->arguments, json::parse(arguments), set_state->name);
  };

  // Results are read back by position in the command's argument list: three booleans at 0 to 2,
  // then the u32 at 3.
  auto read_ok = read(R"({"inCall":true,"muted":false,"deafened":true,"unread":4294967295})");
  ASSERT_TRUE(read_ok.has_value()) << read_ok.error();
  EXPECT_TRUE(read_ok->boolean(0));
  EXPECT_FALSE(read_ok->boolean(1));
  EXPECT_TRUE(read_ok->boolean(2));
  EXPECT_EQ(read_ok->u32(3), 4294967295u);

  // Only inCall is given. muted is the first missing argument, so the missing deafened and unread
  // are never mentioned.
  EXPECT_EQ(error_of(read(R"({"inCall":true})")),
            "invalid args `muted` for command `desktop_set_state`: command desktop_set_state "
            "missing required key muted");
  // Both inCall and unread are wrong, but inCall is read first. Reading stops there, so neither
  // the missing muted nor unread's -1 is reported.
  EXPECT_EQ(error_of(read(R"({"inCall":1,"unread":-1})")),
            "invalid args `inCall` for command `desktop_set_state`: invalid type: integer `1`, "
            "expected a boolean");
  // Once every boolean passes, the out-of-range unread is the one reported.
  EXPECT_EQ(error_of(read(R"({"inCall":true,"muted":false,"deafened":true,"unread":-1})")),
            "invalid args `unread` for command `desktop_set_state`: invalid value: integer `-1`, "
            "expected u32");
}

}  // namespace
}  // namespace velmor
