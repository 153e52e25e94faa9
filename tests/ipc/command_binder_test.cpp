// The command binder: a body receives its arguments as typed values read by key, in the order
// of its parameters, and a refused argument rejects the call before the body runs.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "framework/ipc/command.hpp"

namespace fw::ipc {
namespace {

using nlohmann::json;

// A type of the test's own, read through the customisation point: a non-empty list of names.
struct Names {
  std::vector<std::string> names;
};

}  // namespace

// Reads Names through the customisation point. An empty or non-array value is refused. Each
// element goes through the string reader, so its error passes through unchanged, as the [7] case
// below shows.
template <>
struct ArgumentReader<Names> {
  static std::expected<Names, std::string> read(const json& value) {
    if (!value.is_array() || value.empty()) return std::unexpected("expected a list of names");
    Names names;
    for (const auto& name : value) {
      auto text = ArgumentReader<std::string>::read(name);
      if (!text) return std::unexpected(text.error());
      names.names.push_back(*text);
    }
    return names;
  }
};

namespace {

struct Answer {
  bool ok = false;
  json payload;
  int body_runs = 0;
};

// The resolver writes into answer by reference, so this relies on command.run resolving before it
// returns. body_runs is read afterwards, which is why it is a reference to the caller's counter.
Answer run(const Command& command, InvokeBody body, const int& body_runs) {
  Answer answer;
  Invoke invoke{.app = nullptr,
                .command = command.name,
                .body = std::move(body),
                .window = nullptr,
                .resolver = InvokeResolver([&](bool ok, json payload) {
                  answer.ok = ok;
                  answer.payload = std::move(payload);
                })};
  command.run(invoke);
  answer.body_runs = body_runs;
  return answer;
}

TEST(CommandBinder, ABodyGetsTypedValuesAndItsResultIsTheReply) {
  int runs = 0;
  const Command greet =
      command("greet", Runs::Task, {"name", "times", "loud", "names", "extra"},
              [&](Invoke&, std::string name, uint32_t times, std::optional<bool> loud, Names names,
                  std::optional<json> extra) {
                ++runs;
                return json{{"name", name},
                            {"times", times},
                            {"loud", loud ? json(*loud) : json("absent")},
                            {"names", names.names},
                            {"extra", extra ? *extra : json("absent")}};
              });
  EXPECT_EQ(greet.name, "greet");
  // The Runs value given to command() is stored on the Command as given.
  EXPECT_EQ(greet.runs, Runs::Task);

  auto answer =
      run(greet, json::parse(R"({"name":"ana","times":3,"names":["a","b"],"extra":[1]})"), runs);
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.payload, json::parse(R"({"name":"ana","times":3,"loud":"absent",
                                            "names":["a","b"],"extra":[1]})"));
  // An optional argument sent as null is absent too.
  answer = run(greet, json::parse(R"({"name":"","times":0,"loud":null,"names":["x"]})"), runs);
  EXPECT_EQ(answer.payload["loud"], "absent");
  EXPECT_EQ(runs, 2);
}

TEST(CommandBinder, TheFirstRefusedArgumentInParameterOrderIsReported) {
  int runs = 0;
  const Command greet =
      command("greet", Runs::UiThread, {"name", "times", "loud", "names"},
              [&](Invoke&, std::string, uint32_t, std::optional<bool>, Names) { ++runs; });
  struct Case {
    InvokeBody body;
    const char* error;
  };
  // Several cases break more than one argument, yet only the first in parameter order is reported.
  // For example, the second has both times -1 and loud 1, and only times is named.
  const Case cases[] = {
      {json::parse(R"({"times":-1})"),
       "invalid args `name` for command `greet`: command greet missing required key name"},
      {json::parse(R"({"name":"a","times":-1,"loud":1})"),
       "invalid args `times` for command `greet`: invalid value: integer `-1`, expected u32"},
      {json::parse(R"({"name":"a","times":1,"loud":"yes","names":[]})"),
       "invalid args `loud` for command `greet`: invalid type: string \"yes\", expected a "
       "boolean"},
      {json::parse(R"({"name":"a","times":1,"names":[]})"),
       "invalid args `names` for command `greet`: expected a list of names"},
      {json::parse(R"({"name":"a","times":1,"names":[7]})"),
       "invalid args `names` for command `greet`: invalid type: integer `7`, expected a string"},
      {json::parse(R"(["a",1])"),
       "invalid args `name` for command `greet`: command greet missing required key name"},
      {RawBytes{1, 2},
       "invalid args `name` for command `greet`: command greet expected a value for key name "
       "but the IPC call used a bytes payload"},
  };
  for (const auto& c : cases) {
    auto answer = run(greet, c.body, runs);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.payload, c.error);
  }
  // No case ran the body: a refused argument stops the call before it.
  EXPECT_EQ(runs, 0);
}

TEST(CommandBinder, BodiesAnswerNullAValueOrTheirOwnError) {
  int runs = 0;
  const Command nothing = command("nothing", Runs::UiThread, [&](Invoke&) { ++runs; });
  const Command refuses =
      command("refuses", Runs::UiThread, {"fail"}, [&](Invoke&, bool fail) -> CommandReply {
        ++runs;
        if (fail) return std::unexpected("it failed");
        return "fine";
      });
  // A command without keys reads nothing: any body, bytes too, runs it.
  for (InvokeBody body :
       {InvokeBody(json::object()), InvokeBody(json(nullptr)), InvokeBody(RawBytes{1})}) {
    auto answer = run(nothing, std::move(body), runs);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.payload, nullptr);
  }
  auto refused = run(refuses, json{{"fail", true}}, runs);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.payload, "it failed");
  EXPECT_EQ(run(refuses, json{{"fail", false}}, runs).payload, "fine");
  // Five runs in all: three of nothing and two of refuses.
  EXPECT_EQ(runs, 5);
}

// Unsigned readers take integers within range, whether parsed or built in code.
TEST(CommandBinder, UnsignedRanges) {
  int runs = 0;
  const Command big = command("big", Runs::UiThread, {"n"}, [](Invoke&, uint64_t n) { return n; });
  // The full uint64 range is accepted, up to its maximum.
  EXPECT_EQ(run(big, json::parse(R"({"n":18446744073709551615})"), runs).payload,
            18446744073709551615u);
  EXPECT_EQ(run(big, json{{"n", 5}}, runs).payload, 5u);
  EXPECT_EQ(run(big, json::parse(R"({"n":-5})"), runs).payload,
            "invalid args `n` for command `big`: invalid value: integer `-5`, expected u64");
  // A fraction is refused as a type error rather than truncated.
  EXPECT_EQ(run(big, json::parse(R"({"n":2.5})"), runs).payload,
            "invalid args `n` for command `big`: invalid type: floating point `2.5`, expected u64");
}

}  // namespace
}  // namespace fw::ipc
