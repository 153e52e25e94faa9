// The shell's commands end to end on the mock runtime: which names are declared, where each
// command runs, and the replies and errors that settle the page's call.

#include "src/commands/shell_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "config/permissions.hpp"
#include "framework/core/file_io.hpp"
#include "framework/ipc/router.hpp"
#include "src/cache/cache.hpp"
#include "src/prefs_io.hpp"
#include "tests/shell/test_app.hpp"

namespace velmor {
namespace {

using json = nlohmann::json;
using fw::ipc::InvokeBody;

struct Answer {
  bool ok = false;
  json payload;
  std::thread::id thread;
};

struct Call {
  bool claimed = false;
  std::future<Answer> answer;
  std::shared_ptr<std::atomic<bool>> answered_flag = std::make_shared<std::atomic<bool>>(false);

  bool answered() const { return answered_flag->load(); }
};

Call call(fw::App& app, std::string command, InvokeBody body = json::object()) {
  auto promise = std::make_shared<std::promise<Answer>>();
  Call result;
  result.answer = promise->get_future();
  fw::ipc::Invoke invoke{
      .app = &app,
      .command = std::move(command),
      .body = std::move(body),
      .window = nullptr,
      .resolver = fw::ipc::InvokeResolver(
          [promise, answered = result.answered_flag](bool ok, json payload) {
            answered->store(true);
            promise->set_value(Answer{ok, std::move(payload), std::this_thread::get_id()});
          }),
  };
  const fw::ipc::Command* declared = app.find_command(invoke.command);
  result.claimed = declared != nullptr;
  if (declared) fw::ipc::run_command(app, *declared, std::move(invoke));
  return result;
}

// The settled value of a claimed call, waiting for a task to finish.
Answer settle(Call c) {
  EXPECT_TRUE(c.claimed);
  return c.answer.get();
}

void poison(fw::PoisonLock<Prefs>& lock) {
  try {
    auto held = lock.lock();
    throw 1;
  } catch (int) {
  }
}

class Dispatcher : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  testing::TestApp t;
  fw::App& app = *t.app;
  Shell& shell = *app.state<Shell>();
  std::filesystem::path prefs_file = home.config_dir() / "prefs.json";
};

TEST_F(Dispatcher, DeclaresOnlyTheWholeNamesOfCommandsWithABody) {
  for (const char* name : {"Desktop_get_prefs", "DESKTOP_GET_PREFS", "desktop_get_prefs ",
                           " desktop_get_prefs", "desktop_get_pref", "", "get_prefs",
                           // A lone surrogate after the name, as lenient converters encode it.
                           "desktop_get_prefs\xED\xA0\x80junk", "desktop_get_prefs\xEF\xBF\xBDjunk",
                           // Known names whose bodies have not landed yet.
                           "desktop_open_external",
                           "desktop_reset_media_permission", "desktop_open_mic_privacy"}) {
    SCOPED_TRACE(name);
    auto c = call(app, name, json{{"inCall", true}, {"url", "https://velmor.app/"}});
    EXPECT_FALSE(c.claimed);
    EXPECT_FALSE(c.answered());
  }
  // Embedded NUL: only a byte-for-byte match of the whole name counts.
  EXPECT_FALSE(call(app, std::string("desktop_get_prefs\0", 18)).claimed);
}

TEST_F(Dispatcher, DeclaresTheCommandsThatHaveABodyEachWhereItRuns) {
  std::vector<std::pair<std::string, fw::ipc::Runs>> declared;
  for (const auto& command : shell_commands()) declared.emplace_back(command.name, command.runs);
  using enum fw::ipc::Runs;
  EXPECT_EQ(declared, (std::vector<std::pair<std::string, fw::ipc::Runs>>{
                          {"desktop_get_prefs", UiThread},
                          {"desktop_set_prefs", UiThread},
                          {"desktop_pending_update", UiThread},
                          {"desktop_install_update", UiThread},
                          {"desktop_check_update", Task},
                          {"desktop_media_hint", UiThread},
                          {"desktop_cache_load", Task},
                          {"desktop_cache_put", Task},
                          {"desktop_cache_clear", Task},
                          {"desktop_set_state", UiThread}}));
}

// Every declared command is one of the program's own permissions, so pages can reach it.
TEST(ShellCommands, EachIsInTheProgramsManifest) {
  const auto& manifest = app_manifest();
  for (const auto& command : shell_commands()) {
    EXPECT_NE(std::find(manifest.commands.begin(), manifest.commands.end(), command.name),
              manifest.commands.end())
        << command.name;
  }
}

TEST_F(Dispatcher, MediaHintAnswersNullWhateverItIsSent) {
  for (InvokeBody body :
       {InvokeBody(json::object()), InvokeBody(json(nullptr)), InvokeBody(json{{"anything", 1}}),
        InvokeBody(json::array({1, 2})), InvokeBody(fw::ipc::RawBytes{1, 2, 3})}) {
    auto c = call(app, "desktop_media_hint", std::move(body));
    ASSERT_TRUE(c.claimed);
    ASSERT_TRUE(c.answered()) << "answered before the dispatcher returned";
    auto answer = c.answer.get();
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.payload, json(nullptr));
  }
}

TEST_F(Dispatcher, SetPrefsThenGetPrefsOnTheCallingThread) {
  auto get = call(app, "desktop_get_prefs", fw::ipc::RawBytes{});
  ASSERT_TRUE(get.answered());
  EXPECT_EQ(get.answer.get().payload, json::parse(R"({"closeToTray":true})"));

  auto set = call(app, "desktop_set_prefs", json::parse(R"({"prefs":{"closeToTray":false}})"));
  ASSERT_TRUE(set.answered());
  auto answer = set.answer.get();
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.payload, json(nullptr));
  EXPECT_EQ(answer.thread, std::this_thread::get_id());
  EXPECT_EQ(fw::read_whole_file(prefs_file, PREFS_FILE_MAX_BYTES), R"({"closeToTray":false})");

  auto reply = settle(call(app, "desktop_get_prefs"));
  EXPECT_EQ(reply.payload.dump(), R"({"closeToTray":false})");

  EXPECT_TRUE(settle(call(app, "desktop_set_prefs", json::parse(R"({"prefs":[true]})"))).ok);
  EXPECT_EQ(settle(call(app, "desktop_get_prefs")).payload, json::parse(R"({"closeToTray":true})"));
  EXPECT_EQ(fw::read_whole_file(prefs_file, PREFS_FILE_MAX_BYTES), R"({"closeToTray":true})");
}

TEST_F(Dispatcher, RefusedPrefsChangeNothing) {
  struct Case {
    InvokeBody body;
    const char* error;
  };
  const Case cases[] = {
      {json::parse(R"({"prefs":[true,false]})"),
       "invalid args `prefs` for command `desktop_set_prefs`: invalid length 2, expected fewer "
       "elements in array"},
      {json::parse(R"({"prefs":{"closeToTray":"false"}})"),
       "invalid args `prefs` for command `desktop_set_prefs`: invalid type: string \"false\", "
       "expected a boolean"},
      {json::parse(R"({"closeToTray":false})"),
       "invalid args `prefs` for command `desktop_set_prefs`: command desktop_set_prefs missing "
       "required key prefs"},
      {fw::ipc::RawBytes{'{', '}'},
       "invalid args `prefs` for command `desktop_set_prefs`: command desktop_set_prefs expected "
       "a value for key prefs but the IPC call used a bytes payload"},
  };
  for (const auto& c : cases) {
    auto answer = settle(call(app, "desktop_set_prefs", c.body));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.payload, json(c.error));
  }
  EXPECT_TRUE(shell.preferences.lock()->closeToTray);
  EXPECT_FALSE(std::filesystem::exists(prefs_file));
}

TEST_F(Dispatcher, APoisonedPreferenceReadsTrueAndIsNotSetButTheFileIs) {
  poison(shell.preferences);
  EXPECT_EQ(settle(call(app, "desktop_get_prefs")).payload, json::parse(R"({"closeToTray":true})"));
  auto answer = settle(call(app, "desktop_set_prefs", json::parse(R"({"prefs":[false]})")));
  EXPECT_EQ(answer.payload, json(nullptr));
  EXPECT_EQ(fw::read_whole_file(prefs_file, PREFS_FILE_MAX_BYTES), R"({"closeToTray":false})");
  EXPECT_EQ(settle(call(app, "desktop_get_prefs")).payload, json::parse(R"({"closeToTray":true})"));
}

TEST_F(Dispatcher, AFailedPrefsWriteIsDroppedAndTheValueStillSet) {
  std::filesystem::create_directories(prefs_file);  // nothing can be written there
  auto answer = settle(call(app, "desktop_set_prefs", json::parse(R"({"prefs":[false]})")));
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.payload, json(nullptr));
  EXPECT_FALSE(shell.preferences.lock()->closeToTray);
}

class CacheDispatch : public Dispatcher {
 protected:
  void SetUp() override { ASSERT_TRUE(app.manage(Cache::open(home.root() / "cache.db"))); }
};

TEST_F(CacheDispatch, CommandsRunAsTasksAndAnswerFromThere) {
  auto put = call(app, "desktop_cache_put", json{{"userId", "u"}, {"key", "k"}, {"value", "v"}});
  auto answer = settle(std::move(put));
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.payload, json(true));
  EXPECT_NE(answer.thread, std::this_thread::get_id()) << "ran on the calling thread";

  answer = settle(call(app, "desktop_cache_load", json{{"userId", "u"}}));
  EXPECT_EQ(answer.payload, json::parse(R"([["k","v"]])"));
  EXPECT_NE(answer.thread, std::this_thread::get_id());

  EXPECT_EQ(
      settle(call(app, "desktop_cache_put", json{{"userId", ""}, {"key", "k"}, {"value", "v"}}))
          .payload,
      json(false));
  EXPECT_EQ(settle(call(app, "desktop_cache_load", json{{"userId", "other"}})).payload,
            json::array());

  answer = settle(call(app, "desktop_cache_clear", fw::ipc::RawBytes{}));
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.payload, json(nullptr));
  EXPECT_EQ(settle(call(app, "desktop_cache_load", json{{"userId", "u"}})).payload, json::array());
}

TEST_F(CacheDispatch, ArgumentErrorsWriteNothing) {
  struct Case {
    const char* command;
    InvokeBody body;
    const char* error;
  };
  const Case cases[] = {
      {"desktop_cache_put", json{{"userId", "u"}, {"key", "k"}, {"value", 5}},
       "invalid args `value` for command `desktop_cache_put`: invalid type: integer `5`, expected "
       "a string"},
      {"desktop_cache_put", json{{"value", 5}},
       "invalid args `userId` for command `desktop_cache_put`: command desktop_cache_put missing "
       "required key userId"},
      {"desktop_cache_put", json{{"userId", "u"}, {"value", "v"}},
       "invalid args `key` for command `desktop_cache_put`: command desktop_cache_put missing "
       "required key key"},
      {"desktop_cache_put", fw::ipc::RawBytes{'v'},
       "invalid args `userId` for command `desktop_cache_put`: command desktop_cache_put expected "
       "a value for key userId but the IPC call used a bytes payload"},
      {"desktop_cache_load", json{{"userId", nullptr}},
       "invalid args `userId` for command `desktop_cache_load`: invalid type: null, expected a "
       "string"},
  };
  for (const auto& c : cases) {
    auto answer = settle(call(app, c.command, c.body));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.payload, json(c.error));
  }
  EXPECT_EQ(settle(call(app, "desktop_cache_load", json{{"userId", "u"}})).payload, json::array());
}

TEST_F(Dispatcher, CacheCommandsWithoutARegisteredStoreAnswerAsAClosedOne) {
  EXPECT_EQ(
      settle(call(app, "desktop_cache_put", json{{"userId", "u"}, {"key", "k"}, {"value", "v"}}))
          .payload,
      json(false));
  EXPECT_EQ(settle(call(app, "desktop_cache_load", json{{"userId", "u"}})).payload, json::array());
  EXPECT_EQ(settle(call(app, "desktop_cache_clear")).payload, json(nullptr));
}

}  // namespace
}  // namespace velmor
