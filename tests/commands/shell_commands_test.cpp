// The shell's commands end to end on the mock runtime: which names are declared, where each
// command runs, and the replies and errors that settle the page's call.

#include "src/commands/shell_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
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

// The thread id is taken inside the resolver, so tests can tell whether a command answered on the
// caller's thread or on a task thread.
struct Answer {
  bool ok = false;
  json payload;
  std::thread::id thread;
};

// claimed records whether the app declared the name. The flag lives in a shared_ptr the resolver
// also holds, so it survives moves of the Call and can be polled without blocking on the future.
struct Call {
  bool claimed = false;
  std::future<Answer> answer;
  std::shared_ptr<std::atomic<bool>> answered_flag = std::make_shared<std::atomic<bool>>(false);

  bool answered() const { return answered_flag->load(); }
};

// The name is looked up byte for byte. An undeclared name is neither run nor answered, which is
// why tests check claimed and answered() instead of waiting on the future.
Call call(fw::App& app, std::string command, InvokeBody body = json::object()) {
  // The promise is shared so the resolver can outlive this function when a Task command answers
  // later from another thread.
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
            // The flag is set before the value, so once the future is ready answered() is already
            // true.
            answered->store(true);
            promise->set_value(Answer{ok, std::move(payload), std::this_thread::get_id()});
          }),
  };
  const fw::ipc::Command* declared = app.find_command(invoke.command);
  result.claimed = declared != nullptr;
  // UiThread commands answer before this returns, as the answered() checks right after show. Task
  // commands may answer later, from another thread.
  if (declared) fw::ipc::run_command(app, *declared, std::move(invoke));
  return result;
}

// The settled value of a claimed call, waiting for a task to finish.
Answer settle(Call c) {
  // EXPECT, not ASSERT, so an unclaimed call is reported as a failure; the future can be got only
  // once, hence the Call by value.
  EXPECT_TRUE(c.claimed);
  return c.answer.get();
}

// The guard is alive when the throw unwinds the scope, leaving the lock as a failed holder left
// it. The tests below show that a lock in this state reads the default and ignores sets.
void poison(fw::PoisonLock<Prefs>& lock) {
  try {
    auto held = lock.lock();
    throw 1;
  } catch (int) {
  }
}

class Dispatcher : public ::testing::Test {
 protected:
  // Members initialise in declaration order: the temporary home first, so the app is built under
  // it, then the app, and only then the references into it.
  testing::TemporaryHome home;
  testing::TestApp t;
  fw::App& app = *t.app;
  Shell& shell = *app.state<Shell>();
  // The fixture only names this path; nothing creates the file.
  std::filesystem::path prefs_file = home.config_dir() / "prefs.json";
};

TEST_F(Dispatcher, DeclaresOnlyTheWholeNamesOfCommandsWithABody) {
  // Case changes, surrounding spaces, truncations and extra bytes after the name must all miss.
  for (const char* name :
       {"Desktop_get_prefs", "DESKTOP_GET_PREFS", "desktop_get_prefs ", " desktop_get_prefs",
        "desktop_get_pref", "", "get_prefs",
        // A lone surrogate after the name, as lenient converters encode it.
        "desktop_get_prefs\xED\xA0\x80junk", "desktop_get_prefs\xEF\xBF\xBDjunk",
        // Every name the program declares ends with a body; these are near misses.
        "desktop_set_state_", "desktop_pending_updates"}) {
    SCOPED_TRACE(name);
    // The body carries plausible arguments, so only the name decides whether the call is claimed.
    auto c = call(app, name, json{{"inCall", true}, {"url", "https://velmor.app/"}});
    EXPECT_FALSE(c.claimed);
    // An undeclared name gets no reply at all, not a refusal.
    EXPECT_FALSE(c.answered());
  }
  // Embedded NUL: only a byte-for-byte match of the whole name counts.
  EXPECT_FALSE(call(app, std::string("desktop_get_prefs\0", 18)).claimed);
}

TEST_F(Dispatcher, DeclaresTheCommandsThatHaveABodyEachWhereItRuns) {
  std::vector<std::pair<std::string, fw::ipc::Runs>> declared;
  // Comparing whole vectors checks the order of declaration as well as each name's Runs value.
  for (const auto& command : shell_commands()) declared.emplace_back(command.name, command.runs);
  using enum fw::ipc::Runs;
  EXPECT_EQ(declared, (std::vector<std::pair<std::string, fw::ipc::Runs>>{
                          {"desktop_get_prefs", UiThread},
                          {"desktop_set_prefs", UiThread},
                          {"desktop_pending_update", UiThread},
                          {"desktop_install_update", UiThread},
                          {"desktop_check_update", Task},
                          {"desktop_open_external", Task},
                          {"desktop_open_mic_privacy", Task},
                          {"desktop_reset_media_permission", UiThread},
                          {"desktop_media_hint", UiThread},
                          {"desktop_cache_load", Task},
                          {"desktop_cache_put", Task},
                          {"desktop_cache_clear", Task},
                          {"desktop_set_state", UiThread}}));
}

// Every declared command is one of the program's own permissions, so pages can reach it.
TEST(ShellCommands, EachIsInTheProgramsManifest) {
  // A command missing from the manifest is reported by name.
  const auto& manifest = app_manifest();
  for (const auto& command : shell_commands()) {
    EXPECT_NE(std::find(manifest.commands.begin(), manifest.commands.end(), command.name),
              manifest.commands.end())
        << command.name;
  }
}

TEST_F(Dispatcher, MediaHintAnswersNullWhateverItIsSent) {
  // The body is ignored, even a bytes payload, and the answer is always null.
  for (InvokeBody body :
       {InvokeBody(json::object()), InvokeBody(json(nullptr)), InvokeBody(json{{"anything", 1}}),
        InvokeBody(json::array({1, 2})), InvokeBody(fw::ipc::RawBytes{1, 2, 3})}) {
    auto c = call(app, "desktop_media_hint", std::move(body));
    ASSERT_TRUE(c.claimed);
    // A UiThread command must have resolved before the dispatcher returned.
    ASSERT_TRUE(c.answered()) << "answered before the dispatcher returned";
    auto answer = c.answer.get();
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.payload, json(nullptr));
  }
}

TEST_F(Dispatcher, SetPrefsThenGetPrefsOnTheCallingThread) {
  // get_prefs takes no arguments, so an empty bytes payload is accepted; before any set it answers
  // the default true.
  auto get = call(app, "desktop_get_prefs", fw::ipc::RawBytes{});
  ASSERT_TRUE(get.answered());
  EXPECT_EQ(get.answer.get().payload, json::parse(R"({"closeToTray":true})"));

  auto set = call(app, "desktop_set_prefs", json::parse(R"({"prefs":{"closeToTray":false}})"));
  ASSERT_TRUE(set.answered());
  auto answer = set.answer.get();
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.payload, json(nullptr));
  // The set ran and answered on the same thread that dispatched it.
  EXPECT_EQ(answer.thread, std::this_thread::get_id());
  // The file is written during the call, in the compact form.
  EXPECT_EQ(fw::read_whole_file(prefs_file, PREFS_FILE_MAX_BYTES), R"({"closeToTray":false})");

  // Without a body argument, call sends an empty object.
  auto reply = settle(call(app, "desktop_get_prefs"));
  EXPECT_EQ(reply.payload.dump(), R"({"closeToTray":false})");

  // The one-element array form is accepted as the prefs argument too.
  EXPECT_TRUE(settle(call(app, "desktop_set_prefs", json::parse(R"({"prefs":[true]})"))).ok);
  EXPECT_EQ(settle(call(app, "desktop_get_prefs")).payload, json::parse(R"({"closeToTray":true})"));
  EXPECT_EQ(fw::read_whole_file(prefs_file, PREFS_FILE_MAX_BYTES), R"({"closeToTray":true})");
}

TEST_F(Dispatcher, RefusedPrefsChangeNothing) {
  struct Case {
    InvokeBody body;
    const char* error;
  };
  // Each body is refused while its arguments are read. The third shows that closeToTray at the top
  // level is not taken as prefs.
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
  // None of the refusals changed the value in memory or created the file.
  EXPECT_TRUE(shell.preferences.lock()->closeToTray);
  EXPECT_FALSE(std::filesystem::exists(prefs_file));
}

TEST_F(Dispatcher, APoisonedPreferenceReadsTrueAndIsNotSetButTheFileIs) {
  // With the lock poisoned, get answers the default true and set answers null. The file is still
  // written with false, yet the value in memory is not changed, so a later get still answers true.
  poison(shell.preferences);
  EXPECT_EQ(settle(call(app, "desktop_get_prefs")).payload, json::parse(R"({"closeToTray":true})"));
  auto answer = settle(call(app, "desktop_set_prefs", json::parse(R"({"prefs":[false]})")));
  EXPECT_EQ(answer.payload, json(nullptr));
  EXPECT_EQ(fw::read_whole_file(prefs_file, PREFS_FILE_MAX_BYTES), R"({"closeToTray":false})");
  EXPECT_EQ(settle(call(app, "desktop_get_prefs")).payload, json::parse(R"({"closeToTray":true})"));
}

TEST_F(Dispatcher, AFailedPrefsWriteIsDroppedAndTheValueStillSet) {
  // A directory at the file's path makes the write fail.
  std::filesystem::create_directories(prefs_file);  // nothing can be written there
  auto answer = settle(call(app, "desktop_set_prefs", json::parse(R"({"prefs":[false]})")));
  // The failure is not passed to the page: the call succeeds with null, and the value in memory is
  // changed.
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.payload, json(nullptr));
  EXPECT_FALSE(shell.preferences.lock()->closeToTray);
}

class CacheDispatch : public Dispatcher {
 protected:
  // The store lives under the home root; ASSERT in SetUp ends the test if managing it fails.
  void SetUp() override { ASSERT_TRUE(app.manage(Cache::open(home.root() / "cache.db"))); }
};

// put answers true and runs on a thread other than the caller's.
TEST_F(CacheDispatch, CommandsRunAsTasksAndAnswerFromThere) {
  auto put = call(app, "desktop_cache_put", json{{"userId", "u"}, {"key", "k"}, {"value", "v"}});
  auto answer = settle(std::move(put));
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.payload, json(true));
  EXPECT_NE(answer.thread, std::this_thread::get_id()) << "ran on the calling thread";

  answer = settle(call(app, "desktop_cache_load", json{{"userId", "u"}}));
  // load answers the stored [key, value] pairs of one user.
  EXPECT_EQ(answer.payload, json::parse(R"([["k","v"]])"));
  EXPECT_NE(answer.thread, std::this_thread::get_id());

  // An empty userId is not stored: put answers false.
  EXPECT_EQ(
      settle(call(app, "desktop_cache_put", json{{"userId", ""}, {"key", "k"}, {"value", "v"}}))
          .payload,
      json(false));
  // Entries belong to a user; another id sees none of them.
  EXPECT_EQ(settle(call(app, "desktop_cache_load", json{{"userId", "other"}})).payload,
            json::array());

  // clear takes no arguments, so a bytes payload is accepted; afterwards u's entries are gone.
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
  // The first failing argument in order userId, key, value is reported. The second case has a
  // wrong value, but the missing userId comes first.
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
  // No refused call wrote anything, so u still has no entries.
  EXPECT_EQ(settle(call(app, "desktop_cache_load", json{{"userId", "u"}})).payload, json::array());
}

// With no store managed, put answers false, load an empty array and clear null.
TEST_F(Dispatcher, CacheCommandsWithoutARegisteredStoreAnswerAsAClosedOne) {
  EXPECT_EQ(
      settle(call(app, "desktop_cache_put", json{{"userId", "u"}, {"key", "k"}, {"value", "v"}}))
          .payload,
      json(false));
  EXPECT_EQ(settle(call(app, "desktop_cache_load", json{{"userId", "u"}})).payload, json::array());
  EXPECT_EQ(settle(call(app, "desktop_cache_clear")).payload, json(nullptr));
}

// The link as the opener gets it: the parser's normalised serialization.
TEST_F(Dispatcher, OpenExternalHandsOnlyWebLinksToTheDefaultHandlerNormalised) {
  struct Case {
    std::string url;
    std::optional<std::string> opened;  // none: the call fails with `error`
    std::string error;
  };
  // 1 << 20 is 1048576 'a's, and such a link is still opened unchanged.
  const std::string long_path(1 << 20, 'a');
  // Accepted links reach the opener in normalised form: lowercased scheme and host, port 80
  // dropped for http, a space percent-encoded, outer whitespace trimmed, a tab removed and control
  // bytes percent-encoded. A link that does not parse gets "link inválido", and one that parses
  // with another scheme gets "só http e https".
  for (const auto& c : std::vector<Case>{
           {"https://velmor.app/ajuda", "https://velmor.app/ajuda", ""},
           {"HTTPS://Velmor.App", "https://velmor.app/", ""},
           {"http://example.com:80/a b", "http://example.com/a%20b", ""},
           {"  https://example.com/\n", "https://example.com/", ""},
           {"https://exa\tmple.com/x", "https://example.com/x", ""},
           {"https://example.com/\x01\x7f", "https://example.com/%01%7F", ""},
           {"https://example.com/" + long_path, "https://example.com/" + long_path, ""},
           {"", std::nullopt, "link inválido"},
           {"velmor.app", std::nullopt, "link inválido"},
           {"https://exa mple.com/", std::nullopt, "link inválido"},
           {"http://[::1", std::nullopt, "link inválido"},
           {"mailto:ajuda@velmor.app", std::nullopt, "só http e https"},
           {"file:///etc/passwd", std::nullopt, "só http e https"},
           {"ftp://example.com/", std::nullopt, "só http e https"},
           {"javascript:alert(1)", std::nullopt, "só http e https"},
       }) {
    // The trace is cut to 60 characters because one URL is over a megabyte.
    SCOPED_TRACE(c.url.substr(0, 60));
    // The mock keeps every opened link across cases, so each case compares against the count taken
    // before it.
    const size_t before = t.opened->opened_uris().size();
    auto answer = settle(call(app, "desktop_open_external", json{{"url", c.url}}));
    auto opened = t.opened->opened_uris();
    if (c.opened) {
      EXPECT_TRUE(answer.ok);
      EXPECT_EQ(answer.payload, nullptr);
      ASSERT_EQ(opened.size(), before + 1);
      EXPECT_EQ(opened.back(), *c.opened);
    } else {
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.payload, c.error);
      EXPECT_EQ(opened.size(), before);
    }
  }
  // The opener's own description when nothing handles the link; the worker, never the UI
  // thread, waits for the handler.
  t.opened->failure = "no application handles https";
  auto answer = settle(call(app, "desktop_open_external", json{{"url", "https://velmor.app/"}}));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.payload, "no application handles https");
  EXPECT_NE(answer.thread, std::this_thread::get_id());
}

TEST_F(Dispatcher, MicPrivacyOpensTheDesktopsOwnSoundSettingsOrAnswersTheOpenersError) {
  auto answer = settle(call(app, "desktop_open_mic_privacy"));
  EXPECT_TRUE(answer.ok);
  // The opener receives one call with a list of desktop entries: gnome-sound-panel first, and
  // pavucontrol among the rest.
  ASSERT_EQ(t.opened->entries.size(), 1u);
  EXPECT_EQ(t.opened->entries[0].front(), "gnome-sound-panel.desktop");
  EXPECT_NE(std::ranges::find(t.opened->entries[0], "pavucontrol.desktop"),
            t.opened->entries[0].end());
  // When the opener fails, its description is passed through verbatim.
  t.opened->failure = "none of these applications is installed: gnome-sound-panel.desktop";
  answer = settle(call(app, "desktop_open_mic_privacy"));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.payload, "none of these applications is installed: gnome-sound-panel.desktop");
}

TEST_F(Dispatcher, ResetMediaPermissionGrantsAgainWhileTheMainWindowExists) {
  const auto store = home.root() / "data/app.velmor.desktop/webview/permissions.json";
  // With no main window, the reset answers false and writes nothing.
  EXPECT_EQ(settle(call(app, "desktop_reset_media_permission")).payload, false);
  EXPECT_FALSE(std::filesystem::exists(store));

  fw::WindowBuildRequest request;
  request.settings = app.config().windows.front();
  // A window built hidden still counts as existing.
  request.visible = false;  // hidden in the tray counts as existing
  ASSERT_TRUE(app.build_window(std::move(request)));
  // A store that someone damaged is written anew.
  ASSERT_TRUE(
      fw::write_file_atomically(store, "{\"https://velmor.app\": {\"microphone\": \"deny\"}"));
  EXPECT_EQ(settle(call(app, "desktop_reset_media_permission")).payload, true);
  // The damaged store is replaced, not merged: the origin gets camera and microphone allowed, and
  // the deny is gone.
  EXPECT_EQ(json::parse(*fw::read_whole_file(store, 1 << 20)),
            (json{{"https://velmor.app", {{"camera", "allow"}, {"microphone", "allow"}}}}));
}

// No scope grants the opener any URL, so a page's call finds nothing it may open.
TEST(OpenerScope, APagesOpenUrlIsRefusedAndNothingOpens) {
  testing::TemporaryHome home;
  testing::TestApp t;
  // The opener's command is declared, so the refusal comes from its scope, not from dispatch.
  const auto* command = t.app->find_command("plugin:opener|open_url");
  ASSERT_NE(command, nullptr);
  std::promise<std::pair<bool, json>> answer;
  fw::ipc::Invoke invoke{.app = t.app.get(),
                         .command = "plugin:opener|open_url",
                         .body = json{{"url", "https://velmor.app/"}},
                         .window = nullptr,
                         .resolver = fw::ipc::InvokeResolver([&](bool ok, json payload) {
                           answer.set_value({ok, std::move(payload)});
                         })};
  fw::ipc::run_command(*t.app, *command, std::move(invoke));
  // get() waits for the resolver, on whichever thread it answers.
  auto [ok, payload] = answer.get_future().get();
  EXPECT_FALSE(ok);
  // The refusal names the URL it would not open.
  EXPECT_EQ(payload, "the opener's scope allows no such URL: https://velmor.app/");
  EXPECT_TRUE(t.opened->opened_uris().empty());
}

}  // namespace
}  // namespace velmor
