/*
 * Tests of setup_app_with_arguments on the mock runtime. Each test first makes a TemporaryHome, so
 * the environment and any files land in a fresh folder, then builds a TestApp and runs setup with
 * an argument list. The tests then inspect the main window's build request and snapshot, the tray
 * flag BandejaAtiva, and the files setup wrote. A saved window state is written before the app is
 * built. VELMOR_URL is set before setup and unset afterwards. Because the home is declared before
 * the app, the app is destroyed before its folder is removed.
 */
#include "src/setup.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "src/cache/cache.hpp"
#include "src/shell_state.hpp"
#include "test_app.hpp"

namespace velmor {
namespace {

// TemporaryHome creates only its root and run folders, so the config folder has to be created here
// before .window-state.json is written into it.
void write_state(const std::filesystem::path& dir, const std::string& json) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / ".window-state.json") << json;
}

// A saved main window of 1000 x 700 at (10, 20) that was hidden. Later tests show that this state
// hides the window only when "--minimizado" is given and a tray exists.
constexpr const char* kHiddenState =
    R"({"main":{"width":1000,"height":700,"x":10,"y":20,"maximized":false,"visible":false,)"
    R"("decorated":false,"fullscreen":false}})";

TEST(Setup, BuildsTheMainWindowHiddenWithItsScriptAndHandlers) {
  testing::TemporaryHome home;
  // The quotes in the value must come out escaped inside the JavaScript string literal of the
  // expected script.
  setenv("VELMOR_URL", "http://127.0.0.1:9/\"x\"", 1);
  testing::TestApp t;
  ASSERT_TRUE(setup_app_with_arguments(*t.app, {"velmor"}));
  auto window = t.main();
  ASSERT_NE(window, nullptr);
  const auto& request = window->request();
  // The window is built hidden, yet its snapshot below is visible: setup shows it after building
  // it on a first run with a tray.
  EXPECT_FALSE(request.visible);
  EXPECT_EQ(request.settings.url, "index.html");
  ASSERT_EQ(request.initialization_scripts.size(), 1u);
  EXPECT_EQ(
      request.initialization_scripts[0],
      R"(window.__VELMOR_URL__ = "http://127.0.0.1:9/\"x\""; window.__VELMOR_FRAMELESS__ = true;)");
  EXPECT_EQ(request.additional_browser_args->size(), 245u);
  // The base URL's host is accepted even on another port (5000 against 9), while a foreign host is
  // refused.
  EXPECT_TRUE(request.on_navigation("velmor-app://velmor.localhost/index.html"));
  EXPECT_TRUE(request.on_navigation("http://127.0.0.1:5000/app"));
  EXPECT_FALSE(request.on_navigation("https://example.com/"));
  // New windows are denied even for the service's own address.
  EXPECT_EQ(request.on_new_window("https://velmor.app/"), fw::NewWindowResponse::Deny);
  unsetenv("VELMOR_URL");

  auto state = window->snapshot();
  EXPECT_FALSE(state.decorated);
  EXPECT_EQ(state.theme, fw::Theme::Dark);
  EXPECT_TRUE(state.icon.has_value());
  EXPECT_TRUE(state.visible);
  // First run: 92 % x 88 % of the 1920 x 1080 mock monitor, centred.
  EXPECT_EQ(state.size, (fw::PhysicalSize{1766, 950}));
  // Centred on 1920 x 1080: (1920 − 1766) / 2 = 77 and (1080 − 950) / 2 = 65.
  EXPECT_EQ(state.position, (fw::PhysicalPosition{77, 65}));
  ASSERT_NE(t.app->state<Cache>(), nullptr);
  EXPECT_TRUE(t.app->state<Cache>()->is_open());
  // The cache goes under XDG_DATA_HOME in the app's own folder.
  EXPECT_TRUE(std::filesystem::exists(home.root() / "data/app.velmor.desktop/cache.db"));
}

TEST(Setup, WarnsAboutAndIgnoresABaseUrlThatIsNotAnAbsoluteWebUrl) {
  testing::TemporaryHome home;
  setenv("VELMOR_URL", "not a url", 1);
  testing::TestApp t;
  ::testing::internal::CaptureStderr();
  // Only setup's output is captured, so the warning must come from setup itself.
  const bool set_up = setup_app_with_arguments(*t.app, {"velmor"}).has_value();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  // Unset before the ASSERT, so that a failed assertion returning early cannot leave VELMOR_URL
  // set.
  unsetenv("VELMOR_URL");
  ASSERT_TRUE(set_up);
  EXPECT_EQ(t.main()->request().initialization_scripts.at(0),
            R"(window.__VELMOR_URL__ = "https://velmor.app"; window.__VELMOR_FRAMELESS__ = true;)");
  EXPECT_NE(errors.find(R"(WARN VELMOR_URL "not a url" is not an absolute http or https URL)"),
            std::string::npos)
      << errors;
}

// Building a tray fails as it does when no tray host is on the session bus.
const fw::mock::MockRuntimeOptions kNoTrayHost{
    .fail_build_tray = fw::Error{"no StatusNotifierWatcher", fw::ErrorCode::Unavailable}};

// Without a tray the window is always shown, whatever the saved state and arguments say.
TEST(Setup, VisibilityWithoutATray) {
  struct Case {
    std::vector<std::string> arguments;
    // Null means that no state file exists, as on a first run.
    const char* saved;
  };
  const Case cases[] = {
      {{"velmor"}, nullptr},
      {{"velmor", "--minimizado"}, nullptr},
      {{"velmor", "--minimizado"}, kHiddenState},
      {{"velmor"}, kHiddenState},
  };
  // Each case gets its own home and app, so no saved state or window carries over between cases.
  for (const auto& c : cases) {
    testing::TemporaryHome home;
    if (c.saved) write_state(home.config_dir(), c.saved);
    testing::TestApp t(kNoTrayHost);
    ASSERT_TRUE(setup_app_with_arguments(*t.app, c.arguments));
    EXPECT_FALSE(t.app->state<BandejaAtiva>()->value);
    // The argument count and whether a state was saved identify the failing case.
    EXPECT_TRUE(t.main()->snapshot().visible) << c.arguments.size() << (c.saved != nullptr);
  }
}

// With a tray, "--minimizado" keeps the window hidden only when the saved state says hidden;
// a first run or a saved visible window is shown by the window-state component.
TEST(Setup, VisibilityWithATray) {
  // The same as kHiddenState except that visible is true.
  constexpr const char* kVisibleState =
      R"({"main":{"width":1000,"height":700,"x":10,"y":20,"maximized":false,"visible":true,)"
      R"("decorated":false,"fullscreen":false}})";
  struct Case {
    std::vector<std::string> arguments;
    const char* saved;
    bool visible;
  };
  const Case cases[] = {
      {{"velmor"}, nullptr, true},
      {{"velmor"}, kHiddenState, true},
      {{"velmor", "--minimizado"}, nullptr, true},
      {{"velmor", "--minimizado"}, kVisibleState, true},
      {{"velmor", "--minimizado"}, kHiddenState, false},
  };
  for (const auto& c : cases) {
    testing::TemporaryHome home;
    if (c.saved) write_state(home.config_dir(), c.saved);
    testing::TestApp t;
    ASSERT_TRUE(setup_app_with_arguments(*t.app, c.arguments));
    EXPECT_TRUE(t.app->state<BandejaAtiva>()->value);
    EXPECT_NE(t.app->tray_by_id("principal"), nullptr);
    EXPECT_EQ(t.main()->snapshot().visible, c.visible)
        << c.arguments.size() << (c.saved != nullptr);
  }
}

// With a tray, closing sets no exit code and hides the window without destroying it.
TEST(Setup, CloseWithATrayHidesTheWindowAndKeepsRunning) {
  testing::TemporaryHome home;
  testing::TestApp t;
  ASSERT_TRUE(setup_app_with_arguments(*t.app, {"velmor"}));
  t.main()->request_close();
  EXPECT_FALSE(t.runtime->exit_code().has_value());
  EXPECT_FALSE(t.main()->snapshot().visible);
  EXPECT_FALSE(t.main()->snapshot().destroyed);
}

TEST(Setup, RestoresTheSavedStateInsteadOfTheFirstRunSize) {
  testing::TemporaryHome home;
  write_state(home.config_dir(), kHiddenState);
  testing::TestApp t;
  ASSERT_TRUE(setup_app_with_arguments(*t.app, {"velmor"}));
  auto state = t.main()->snapshot();
  // The saved 1000 x 700 at (10, 20) replaces the first-run 1766 x 950 at (77, 65).
  EXPECT_EQ(state.size, (fw::PhysicalSize{1000, 700}));
  EXPECT_EQ(state.position, (fw::PhysicalPosition{10, 20}));
}

TEST(Setup, CloseWithoutATrayEndsTheProgramAndSavesTheState) {
  testing::TemporaryHome home;
  testing::TestApp t(kNoTrayHost);
  ASSERT_TRUE(setup_app_with_arguments(*t.app, {"velmor"}));
  t.main()->request_close();
  EXPECT_EQ(t.runtime->exit_code(), 0);
  // The home starts empty, so this file can only have been written when the window closed.
  EXPECT_TRUE(std::filesystem::exists(home.config_dir() / ".window-state.json"));
}

TEST(Setup, CacheFallsBackToTheTemporaryDirectory) {
  testing::TemporaryHome home;
  // With neither XDG_DATA_HOME nor HOME set, the cache falls back to TMPDIR and goes straight into
  // that folder, with no app subfolder and no data folder.
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  std::filesystem::create_directories(home.root() / "tmp");
  setenv("TMPDIR", (home.root() / "tmp").c_str(), 1);
  testing::TestApp t;
  ASSERT_TRUE(setup_app_with_arguments(*t.app, {"velmor"}));
  unsetenv("TMPDIR");
  EXPECT_TRUE(std::filesystem::exists(home.root() / "tmp/cache.db"));
  EXPECT_FALSE(std::filesystem::exists(home.root() / "data"));
}

}  // namespace
}  // namespace velmor
