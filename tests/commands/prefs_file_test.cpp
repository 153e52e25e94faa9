// prefs.json on disk: where it lives, what a start loads from it, and how it is written.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/core/file_io.hpp"
#include "src/prefs_io.hpp"
#include "src/setup.hpp"
#include "tests/shell/settings_files.hpp"
#include "tests/shell/test_app.hpp"

namespace velmor {
namespace {

namespace fs = std::filesystem;

// Parent directories are created first, so a test can write into a configuration directory that
// does not exist yet; binary mode keeps the bytes exactly as given, with no newline translation.
void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(PrefsFile, LivesInTheConfigurationDirectory) {
  testing::TemporaryHome home;
  testing::TestApp t;
  EXPECT_EQ(prefs_path(*t.app), home.config_dir() / "prefs.json");
}

TEST(PrefsFile, LoadFallsBackToCloseToTray) {
  testing::TemporaryHome home;
  testing::TestApp t;
  const auto path = home.config_dir() / "prefs.json";

  // With no prefs.json at all, the load answers true, the default.
  EXPECT_TRUE(load_close_to_tray(*t.app)) << "no file";

  write_text(path, "{\n  \"closeToTray\": false,\n  \"theme\": \"dark\"\n}\n");
  EXPECT_FALSE(load_close_to_tray(*t.app));
  // A one-element array holding the boolean is read the same as the object form.
  write_text(path, "[false]");
  EXPECT_FALSE(load_close_to_tray(*t.app));

  // Empty text, a repeated key, a missing key, a string instead of a boolean, two elements and a
  // trailing second value are all refused, and each makes the load fall back to true instead of
  // failing.
  for (const char* refused :
       {"", R"({"closeToTray":false,"closeToTray":false})", "{}", R"({"closeToTray":"false"})",
        "[false,true]", R"({"closeToTray":false}[false])"}) {
    write_text(path, refused);
    EXPECT_TRUE(load_close_to_tray(*t.app)) << refused;
  }

  const std::string kept = R"({"closeToTray":false})";
  // The text kept is 21 bytes, so the padding is PREFS_FILE_MAX_BYTES minus 21 spaces and the file
  // is exactly PREFS_FILE_MAX_BYTES long; leading whitespace is allowed, so the value is still
  // read.
  write_text(path, std::string(PREFS_FILE_MAX_BYTES - kept.size(), ' ') + kept);
  EXPECT_FALSE(load_close_to_tray(*t.app)) << "exactly at the size bound";
  // Whatever kinds of unreadable file the helper produces, each one gives the default rather than
  // an error.
  for (const auto& unreadable : testing::unreadable_files(kept, PREFS_FILE_MAX_BYTES)) {
    unreadable.make(path);
    EXPECT_TRUE(load_close_to_tray(*t.app)) << unreadable.kind;
  }
}

TEST(PrefsFile, WriteCreatesTheDirectoryAndReplacesTheWholeFile) {
  testing::TemporaryHome home;
  testing::TestApp t;
  const auto path = home.config_dir() / "prefs.json";
  // The directory does not exist yet, so the write has to create it.
  ASSERT_FALSE(fs::exists(home.config_dir()));

  write_prefs_file(*t.app, Prefs{.closeToTray = false});
  EXPECT_EQ(fw::read_whole_file(path, PREFS_FILE_MAX_BYTES), R"({"closeToTray":false})");
  EXPECT_FALSE(load_close_to_tray(*t.app));

  // The old file is over 4096 bytes, longer than the new text; reading back exactly the new text
  // shows that no tail of the old content is left.
  write_text(path, std::string(4096, ' ') + R"({"closeToTray":false})");
  write_prefs_file(*t.app, Prefs{.closeToTray = true});
  EXPECT_EQ(fw::read_whole_file(path, PREFS_FILE_MAX_BYTES), R"({"closeToTray":true})");

  // Written beside and renamed over: nothing but the file is left in the directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.config_dir()), fs::directory_iterator()), 1);
}

// A writer killed before its rename leaves its temporary behind under this name.
TEST(PrefsFile, ALeftoverOfAKilledWriterGoesAtTheNextStartAndWrite) {
  testing::TemporaryHome home;
  testing::TestApp t;
  // The temporary's name carries the id of a process that has ended, followed by a counter.
  const auto leftover =
      home.config_dir() / ("prefs.json.tmp-" + std::to_string(testing::ended_process_id()) + "-7");
  write_text(leftover, R"({"closeTo)");
  // The leftover is never read as preferences: with prefs.json absent, the load still answers the
  // default.
  EXPECT_TRUE(load_close_to_tray(*t.app));
  EXPECT_FALSE(fs::exists(leftover)) << "start";
  write_text(leftover, R"({"closeTo)");
  write_prefs_file(*t.app, Prefs{.closeToTray = false});
  EXPECT_FALSE(fs::exists(leftover)) << "write";
  EXPECT_FALSE(load_close_to_tray(*t.app));
}

TEST(PrefsFile, SetupLoadsThePreferenceBeforeTheWindowExists) {
  testing::TemporaryHome home;
  // The file exists before the app is built, so only setup can have read it.
  write_text(home.config_dir() / "prefs.json", R"({"closeToTray":false})");
  testing::TestApp t;
  ASSERT_TRUE(setup_app_with_arguments(*t.app, {"velmor"}));
  auto preferences = t.app->state<Shell>()->preferences.lock();
  EXPECT_FALSE(preferences->closeToTray);
}

TEST(PrefsFile, SetupKeepsTheDefaultWhenTheLockWasLeftByAFailedHolder) {
  testing::TemporaryHome home;
  write_text(home.config_dir() / "prefs.json", R"({"closeToTray":false})");
  testing::TestApp t;
  auto& shell = *t.app->state<Shell>();
  // The guard is still held when the throw unwinds the scope; catching the int lets the test go on
  // with the lock left by a failed holder.
  try {
    auto held = shell.preferences.lock();
    throw 1;
  } catch (int) {
  }
  ASSERT_TRUE(setup_app_with_arguments(*t.app, {"velmor"}));
  auto preferences = shell.preferences.lock();
  // Setup did not take false from the file, so the default true remains.
  EXPECT_TRUE(preferences->closeToTray);
}

}  // namespace
}  // namespace velmor
