// When the program looks for updates and what it does with what it finds: never an install
// during a call, every failure silent.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "config/app_config.hpp"
#include "framework/components/updater.hpp"
#include "tests/updates/update_test_app.hpp"

namespace velmor::testing {
namespace {

using nlohmann::json;

// Reply texts come from the UP_TO_DATE_TEXT and SNAP_UPDATES_TEXT macros, so the expectations
// follow the build.
const std::string kUpToDate(UP_TO_DATE_TEXT);
const std::string kSnap(SNAP_UPDATES_TEXT);

// One starter's flags and what the world looks like when it runs.
struct Case {
  // Names the case in failure output and in the generated test name.
  const char* what;
  bool install_now = true;
  bool notify_user = false;
  // The version the fake updater finds; none means nothing newer.
  std::optional<std::string> offered;
  bool in_call = false;
  // A version held as pending before the check, placed there with hold.
  std::optional<std::string> pending_before;
  bool check_fails = false, download_fails = false, install_fails = false;
  // Makes the pending holder fail, through poison_pending, before the check.
  bool poisoned = false;
  bool no_updater = false;
  // What must follow.
  std::optional<std::string> result;
  // Downloads list versions. Installs and pending read as version, colon, package bytes, and a
  // found release's package is its version text, hence 0.2.8:0.2.8.
  std::vector<std::string> downloads;
  std::vector<std::string> installs;
  bool restarted = false;
  std::optional<std::string> pending_after;
  std::vector<std::string> announced;
  std::vector<std::string> notifications;
};

// Lets gtest print a case by its description instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class CheckForUpdate : public ::testing::TestWithParam<Case> {};

TEST_P(CheckForUpdate, FollowsTheRoutine) {
  const Case& c = GetParam();
  UpdateTestApp test;
  test.updater->offered = c.offered;
  test.updater->check_fails = c.check_fails;
  test.updater->download_fails = c.download_fails;
  test.updater->install_fails = c.install_fails;
  // no_updater makes the application unable to hand out an updater at all.
  test.updater_available = !c.no_updater;
  test.shell().in_call = c.in_call;
  if (c.pending_before) test.hold(*c.pending_before);
  if (c.poisoned) test.poison_pending();

  EXPECT_EQ(check_for_update(*test.app, c.install_now, c.notify_user), c.result);
  EXPECT_EQ(test.updater->downloads, c.downloads);
  EXPECT_EQ(test.updater->installs, c.installs);
  EXPECT_EQ(test.restarted(), c.restarted);
  // A restart ends the loop with code 0; otherwise no exit code is set.
  EXPECT_EQ(test.runtime->exit_code(), c.restarted ? std::optional<int>(0) : std::nullopt);
  EXPECT_EQ(test.pending(), c.pending_after);
  EXPECT_EQ(test.announced(), c.announced);
  EXPECT_EQ(test.notifications(), c.notifications);
}

const std::string kWaits = "A versão 0.2.8 está pronta e instala quando você sair da chamada.";

// Across these cases an install happens only with install_now outside a call. Otherwise the
// download is stored as pending and announced. A pending version found again by a periodic check
// is not downloaded twice. No failure produces a notification.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckForUpdate,
    ::testing::Values(
        Case{.what = "nothing newer, from the tray",
             .notify_user = true,
             .notifications = {kUpToDate}},
        Case{.what = "nothing newer, periodic", .install_now = false},
        Case{.what = "nothing newer, first check or command"},
        Case{.what = "network error from the tray", .notify_user = true, .check_fails = true},
        Case{.what = "updater cannot be obtained",
             .notify_user = true,
             .offered = "0.2.8",
             .no_updater = true},
        Case{.what = "found outside a call, installing",
             .offered = "0.2.8",
             .result = "0.2.8",
             .downloads = {"0.2.8"},
             .installs = {"0.2.8:0.2.8"},
             .restarted = true},
        Case{.what = "found during a call, installing",
             .offered = "0.2.8",
             .in_call = true,
             .result = "0.2.8",
             .downloads = {"0.2.8"},
             .pending_after = "0.2.8:0.2.8",
             .announced = {"0.2.8"},
             .notifications = {kWaits}},
        Case{.what = "found by a periodic check outside a call",
             .install_now = false,
             .offered = "0.2.8",
             .result = "0.2.8",
             .downloads = {"0.2.8"},
             .pending_after = "0.2.8:0.2.8",
             .announced = {"0.2.8"}},
        Case{.what = "pending version found again by a periodic check",
             .install_now = false,
             .offered = "0.2.8",
             .pending_before = "0.2.8",
             .result = "0.2.8",
             .pending_after = "0.2.8:0.2.8"},
        Case{.what = "pending version found again by the command",
             .offered = "0.2.8",
             .pending_before = "0.2.8",
             .result = "0.2.8",
             .downloads = {"0.2.8"},
             .installs = {"0.2.8:0.2.8"},
             .restarted = true,
             .pending_after = "0.2.8:0.2.8"},
        Case{.what = "a newer version replaces the pending one",
             .install_now = false,
             .offered = "0.2.9",
             .pending_before = "0.2.8",
             .result = "0.2.9",
             .downloads = {"0.2.9"},
             .pending_after = "0.2.9:0.2.9",
             .announced = {"0.2.9"}},
        Case{.what = "failed download still answers the version",
             .offered = "0.2.8",
             .download_fails = true,
             .result = "0.2.8",
             .downloads = {"0.2.8"}},
        Case{.what = "failed install drops the update",
             .offered = "0.2.8",
             .install_fails = true,
             .result = "0.2.8",
             .downloads = {"0.2.8"},
             .installs = {"0.2.8:0.2.8"}},
        Case{.what = "failed holder: the pending version counts as none",
             .install_now = false,
             .offered = "0.2.8",
             .pending_before = "0.2.8",
             .poisoned = true,
             .result = "0.2.8",
             .downloads = {"0.2.8"},
             .pending_after = "0.2.8:0.2.8",
             .announced = {"0.2.8"}},
        Case{.what = "failed holder during a call: announced and notified, not stored",
             .offered = "0.2.8",
             .in_call = true,
             .poisoned = true,
             .result = "0.2.8",
             .downloads = {"0.2.8"},
             .announced = {"0.2.8"},
             .notifications = {kWaits}}),
    [](const auto& info) {
      // Each non-alphanumeric character becomes an underscore, so "nothing newer, periodic"
      // becomes nothing_newer__periodic.
      std::string name;
      for (char ch : std::string(info.param.what)) name += std::isalnum(ch) ? ch : '_';
      return name;
    });

TEST(CheckForUpdateUnderSnap, ChecksNothingAndOnlyTheTrayIsTold) {
  UpdateTestApp test;
  test.updater->offered = "0.2.8";
  // With SNAP set, no call checks anything, whatever the flags. Only the call with notify_user set
  // adds the snap text.
  setenv("SNAP", "", 1);
  EXPECT_EQ(check_for_update(*test.app, true, true), std::nullopt);
  EXPECT_EQ(check_for_update(*test.app, false, false), std::nullopt);
  EXPECT_EQ(desktop_check_update(*test.app), json(nullptr));
  // Unset before anything else runs, so later tests in this process see no SNAP.
  unsetenv("SNAP");
  EXPECT_EQ(test.updater->checks, 0);
  EXPECT_EQ(test.notifications(), std::vector<std::string>{kSnap});
}

TEST(UpdateCheckLoop, InstallsWhatTheFirstCheckFindsAndStoresWhatLaterOnesFind) {
  UpdateTestApp test;
  test.updater->offered = "0.2.8";
  test.updater->install_fails = true;  // the program keeps running, so the loop goes on
  // Both intervals are 1 ms, so several rounds fit within the deadline below.
  update_check_loop(*test.app, std::chrono::milliseconds(1), std::chrono::milliseconds(1));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      // The loop runs on another thread, so the count is read under the fake updater's mutex.
      std::lock_guard lock(test.updater->mutex_);
      if (test.updater->checks >= 3) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Stops the loop before the counts are checked, so they no longer change.
  test.app->async().shutdown();
  ASSERT_GE(test.updater->checks, 3);
  // First check: downloaded and installed. Second: downloaded and stored. Then it is pending
  // and found again: no download.
  EXPECT_EQ(test.updater->installs, std::vector<std::string>{"0.2.8:0.2.8"});
  EXPECT_EQ(test.updater->downloads, (std::vector<std::string>{"0.2.8", "0.2.8"}));
  EXPECT_EQ(test.pending(), "0.2.8:0.2.8");
  // Only the stored update is announced; the first find went to install instead.
  EXPECT_EQ(test.announced(), std::vector<std::string>{"0.2.8"});
}

TEST(InstallOrDefer, NeverInstallsDuringACall) {
  UpdateTestApp test;
  test.shell().in_call = true;
  // During a call the package is kept as pending, and the user is told it installs afterwards.
  install_or_defer_update(*test.app, PendingUpdate{{.version = "0.2.8"}, {'a'}});
  EXPECT_TRUE(test.updater->installs.empty());
  EXPECT_EQ(test.pending(), "0.2.8:a");
  EXPECT_EQ(test.notifications(), std::vector<std::string>{kWaits});

  test.shell().in_call = false;
  install_or_defer_update(*test.app, PendingUpdate{{.version = "0.2.9"}, {'b'}});
  EXPECT_EQ(test.updater->installs, std::vector<std::string>{"0.2.9:b"});
  // Outside a call it installs at once, and the program restarts.
  EXPECT_TRUE(test.restarted());
}

// The page's commands, through the dispatcher as pages call them.
json call(UpdateTestApp& test, const std::string& name, json body = json::object()) {
  std::promise<json> answered;
  auto future = answered.get_future();
  const auto* command = test.app->find_command(name);
  // An undeclared name answers a plain string, so the comparison fails instead of the call
  // crashing.
  if (!command) return "not declared";
  fw::ipc::Invoke invoke{.app = test.app.get(),
                         .command = name,
                         .body = std::move(body),
                         .window = test.app->get_window("main"),
                         .resolver = fw::ipc::InvokeResolver([&](bool ok, json payload) {
                           answered.set_value(ok ? payload : json{{"error", payload}});
                         })};
  command->run(invoke);
  // Blocks until the resolver answers; a command that never resolves would hang the test.
  return future.get();
}

TEST(UpdateCommands, PendingAndInstall) {
  UpdateTestApp test;
  // With nothing pending, both commands answer null and install nothing.
  EXPECT_EQ(call(test, "desktop_pending_update"), json(nullptr));
  EXPECT_EQ(call(test, "desktop_install_update"), json(nullptr));
  EXPECT_TRUE(test.updater->installs.empty());

  test.hold("0.2.8");
  EXPECT_EQ(call(test, "desktop_pending_update"), "0.2.8");
  test.updater->install_fails = true;
  // A failed install still answers null, drops the pending update and does not restart.
  EXPECT_EQ(call(test, "desktop_install_update"), json(nullptr));
  EXPECT_EQ(test.updater->installs, std::vector<std::string>{"0.2.8:0.2.8"});
  EXPECT_EQ(call(test, "desktop_pending_update"), json(nullptr));
  EXPECT_FALSE(test.restarted());

  test.hold("0.2.9");
  test.updater->install_fails = false;
  EXPECT_EQ(call(test, "desktop_install_update"), json(nullptr));
  EXPECT_TRUE(test.restarted());

  test.hold("0.3.0");
  // A failed holder makes the pending update count as absent for both commands, so there is no
  // third install.
  test.poison_pending();
  EXPECT_EQ(call(test, "desktop_pending_update"), json(nullptr));
  EXPECT_EQ(call(test, "desktop_install_update"), json(nullptr));
  EXPECT_EQ(test.updater->installs.size(), 2u);
}

TEST(UpdateCommands, CheckAnswersAfterTheWholeRoutine) {
  UpdateTestApp test;
  EXPECT_EQ(call(test, "desktop_check_update"), json(nullptr));
  test.updater->offered = "0.2.8";
  test.shell().in_call = true;
  // During a call the check stores and notifies rather than installing, and answers only after all
  // of that.
  EXPECT_EQ(call(test, "desktop_check_update"), "0.2.8");
  // By the time it answered, the update was stored, announced and notified.
  EXPECT_EQ(test.pending(), "0.2.8:0.2.8");
  EXPECT_EQ(test.announced(), std::vector<std::string>{"0.2.8"});
  EXPECT_EQ(test.notifications(), std::vector<std::string>{kWaits});
}

TEST(UpdaterPageCommands, CheckDownloadAndInstallByResourceId) {
  UpdateTestApp test;
  test.updater->offered = "0.2.8";
  auto check = [&](const std::string& command, json body) {
    return call(test, "plugin:updater|" + command, std::move(body));
  };
  json found = check("check", json::object());
  ASSERT_TRUE(found.is_object()) << found;
  EXPECT_EQ(found["version"], "0.2.8");
  EXPECT_EQ(found["currentVersion"], "");
  uint32_t rid = found["rid"];
  // Each check hands out a resource id, and install needs that release downloaded first.
  EXPECT_TRUE(check("install", {{"rid", rid}}).contains("error"));  // not downloaded yet
  EXPECT_EQ(check("download", {{"rid", rid}}), json(nullptr));
  EXPECT_EQ(check("install", {{"rid", rid}}), json(nullptr));
  // An id that was never handed out is an error.
  EXPECT_EQ(check("download_and_install", {{"rid", 999}}).contains("error"), true);
  EXPECT_EQ(test.updater->installs, std::vector<std::string>{"0.2.8:0.2.8"});
  // Installing from the page restarts nothing by itself.
  EXPECT_FALSE(test.restarted());

  // A release the page closes is gone, with any package it held; closing twice is an error.
  uint32_t closed = check("check", json::object())["rid"];
  EXPECT_EQ(check("download", {{"rid", closed}}), json(nullptr));
  // Closing drops the release and its downloaded package, so the install below fails and the count
  // stays at one.
  EXPECT_EQ(call(test, "plugin:resources|close", {{"rid", closed}}), json(nullptr));
  EXPECT_TRUE(check("install", {{"rid", closed}}).contains("error"));
  EXPECT_TRUE(call(test, "plugin:resources|close", {{"rid", closed}}).contains("error"));
  EXPECT_EQ(test.updater->installs.size(), 1u);
}

TEST(ShippedConfiguration, NeitherAllowsPlainHttpNorAnotherInstaller) {
  // A failure to read the settings stops the test with its message.
  auto settings = fw::UpdaterSettings::from_config(build_app_config());
  ASSERT_TRUE(settings) << settings.error().message;
  // The shipped settings must not allow plain HTTP transport or name another installer command.
  EXPECT_FALSE(settings->insecure_transport);
  EXPECT_TRUE(settings->installer_command.empty());
  EXPECT_EQ(settings->endpoints,
            std::vector<std::string>{"https://api.velmor.app/api/desktop/latest.json"});
  EXPECT_EQ(settings->current_version, "0.2.7");
}

}  // namespace
}  // namespace velmor::testing
