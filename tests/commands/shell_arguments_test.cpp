// The shell's arguments as pages send them: values, refusals with the exact texts the page sees,
// and the order in which a command's arguments are read.

#include <gtest/gtest.h>

#include <string>

#include "src/commands/shell_commands.hpp"

namespace velmor {
namespace {

using json = nlohmann::json;
using fw::ipc::Invoke;
using fw::ipc::InvokeBody;
using fw::ipc::RawBytes;
using fw::ipc::Runs;

// The reply a command gives to `body`: its value, or "(refused) <error>".
json run(const fw::ipc::Command& command, InvokeBody body) {
  // A default json is null, and it stays null if the resolver is never called.
  json reply;
  // The echo commands and the load command read only their arguments, so the app and window can be
  // null here.
  Invoke invoke{.app = nullptr,
                .command = command.name,
                .body = std::move(body),
                .window = nullptr,
                .resolver = fw::ipc::InvokeResolver([&](bool ok, json payload) {
                  // The refused payload is taken to be a string. The prefix keeps refusals apart
                  // from accepted string values, which the String echo returns as plain strings.
                  reply = ok ? std::move(payload) : json("(refused) " + payload.get<std::string>());
                })};
  // The reply is returned right after run. This helper therefore sees only answers given before
  // run returns, which holds for the echoes and the argument refusals used here.
  command.run(invoke);
  return reply;
}

// A command `c` that takes one argument `k` of type T and answers it as JSON.
template <class T>
fw::ipc::Command echo() {
  // The command is named "c" and takes one parameter "k", which gives the message prefix "invalid
  // args `k` for command `c`: " checked below.
  return fw::ipc::command("c", Runs::UiThread, {"k"}, [](Invoke&, T value) {
    if constexpr (std::is_same_v<T, Prefs>) {
      // A Prefs comes back as its object form, so an argument sent as [false] is answered as
      // {"closeToTray":false}.
      return value.to_json_value();
    } else {
      return json(value);
    }
  });
}

std::string error_of(const json& reply) {
  // A reply that is not a string, such as true or a number, counts as accepted.
  const std::string text = reply.is_string() ? reply.get<std::string>() : "";
  // rfind with position 0 tests for a prefix. substr(10) drops the 10 characters of "(refused) ".
  return text.rfind("(refused) ", 0) == 0 ? text.substr(10) : "(accepted)";
}

// A kind picks one echo instantiation, so the case tables can choose a reader by value.
enum class ArgumentKind { Boolean, U32, String, Prefs };

json run_kind(ArgumentKind kind, InvokeBody body) {
  switch (kind) {
    case ArgumentKind::Boolean:
      return run(echo<bool>(), std::move(body));
    case ArgumentKind::U32:
      return run(echo<uint32_t>(), std::move(body));
    case ArgumentKind::String:
      return run(echo<std::string>(), std::move(body));
    case ArgumentKind::Prefs:
      return run(echo<Prefs>(), std::move(body));
  }
  // This line is reached only with a value outside the enum.
  return nullptr;
}

TEST(ArgumentReaders, ReadAcceptedValues) {
  // "max" is 4294967295, the largest u32, and "s" holds non-ASCII text, so it must come back byte
  // for byte.
  const json body =
      json::parse(R"({"a":true,"n":0,"max":4294967295,"s":"ção","p":[false],"empty":""})");
  auto read = [&](ArgumentKind kind, const char* key) {
    return run_kind(kind, json{{"k", body[key]}});
  };
  EXPECT_EQ(read(ArgumentKind::Boolean, "a"), true);
  EXPECT_EQ(read(ArgumentKind::U32, "n"), 0u);
  EXPECT_EQ(read(ArgumentKind::U32, "max"), 4294967295u);
  EXPECT_EQ(read(ArgumentKind::String, "s"), "ção");
  EXPECT_EQ(read(ArgumentKind::String, "empty"), "");
  EXPECT_EQ(read(ArgumentKind::Prefs, "p"), json::parse(R"({"closeToTray":false})"));
  // A value built in code rather than parsed is a signed integer.
  EXPECT_EQ(run_kind(ArgumentKind::U32, json{{"k", 7}}), 7u);
}

TEST(ArgumentReaders, RefusedValuesNameWhatWasFoundAndExpected) {
  struct Case {
    const char* arguments;
    ArgumentKind kind;
    const char* message;
  };
  // An integer outside 0..4294967295 is an "invalid value", while a wrong JSON kind is an "invalid
  // type". 5.0 is still a floating point and is refused for u32, even though it is whole.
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
    // Each refusal starts with "invalid args `k` for command `c`: ", followed by the reader's own
    // message.
    EXPECT_EQ(error_of(run_kind(c.kind, json::parse(c.arguments))), c.message);
  }
}

TEST(ArgumentReaders, MissingKeysAndBodiesThatAreNotObjects) {
  // A missing key, a key differing only in case, and bodies that are null, an array, a string or a
  // number all give this same missing-key message.
  const std::string missing =
      "invalid args `userId` for command `desktop_cache_load`: command desktop_cache_load missing "
      "required key userId";
  const auto load =
      fw::ipc::command("desktop_cache_load", Runs::Task, {"userId"}, [](Invoke&, std::string) {});
  for (const char* arguments : {"{}", R"({"userid":"u"})", "null", R"(["u"])", R"("u")", "3"}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(error_of(run(load, json::parse(arguments))), missing);
  }
  // A bytes payload gets its own message, not the missing-key one, even when its bytes spell "{}".
  EXPECT_EQ(error_of(run(load, RawBytes{'{', '}'})),
            "invalid args `userId` for command `desktop_cache_load`: command desktop_cache_load "
            "expected a value for key userId but the IPC call used a bytes payload");
}

// The first argument that fails, in the command's order, is the one reported; the body gets the
// values by position of its parameters.
TEST(ArgumentReaders, CallStateIsReadInOrder) {
  const auto set_state = fw::ipc::command(
      "desktop_set_state", Runs::UiThread, {"inCall", "muted", "deafened", "unread"},
      [](Invoke&, bool in_call, bool muted, bool deafened, uint32_t unread) {
        return json::array({in_call, muted, deafened, unread});
      });
  auto read = [&](const char* arguments) { return run(set_state, json::parse(arguments)); };

  // The largest u32 passes in the last position.
  EXPECT_EQ(read(R"({"inCall":true,"muted":false,"deafened":true,"unread":4294967295})"),
            json::array({true, false, true, 4294967295u}));
  // muted, deafened and unread are all missing, but muted is the first of them in order, so it is
  // the one named.
  EXPECT_EQ(error_of(read(R"({"inCall":true})")),
            "invalid args `muted` for command `desktop_set_state`: command desktop_set_state "
            "missing required key muted");
  // inCall and unread are both wrong; inCall is reported because it comes first.
  EXPECT_EQ(error_of(read(R"({"inCall":1,"unread":-1})")),
            "invalid args `inCall` for command `desktop_set_state`: invalid type: integer `1`, "
            "expected a boolean");
  // With the first three valid, the bad unread is the one reported.
  EXPECT_EQ(error_of(read(R"({"inCall":true,"muted":false,"deafened":true,"unread":-1})")),
            "invalid args `unread` for command `desktop_set_state`: invalid value: integer `-1`, "
            "expected u32");
}

}  // namespace
}  // namespace velmor
