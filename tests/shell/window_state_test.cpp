#include "framework/components/window_state.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "test_app.hpp"

namespace velmor {
namespace {

using fw::SavedWindowState;
using fw::WindowStateComponent;

TEST(WindowStateFile, DamagedFilesGiveNoEntries) {
  testing::TemporaryHome home;
  auto path = home.root() / "state.json";
  const std::string contents[] = {"",
                                  "{",
                                  "[]",
                                  "null",
                                  "{\"main\": 5}",
                                  "{\"main\": {\"width\": -1}}",
                                  std::string("\0\xff\xfe", 3)};
  for (const auto& content : contents) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    EXPECT_TRUE(WindowStateComponent::read_file(path).empty()) << content;
  }
  std::filesystem::create_directories(home.root() / "dir.json");
  EXPECT_TRUE(WindowStateComponent::read_file(home.root() / "dir.json").empty());
  EXPECT_TRUE(WindowStateComponent::read_file(home.root() / "missing.json").empty());
}

TEST(WindowStateFile, RoundTripsAndCreatesItsDirectory) {
  testing::TemporaryHome home;
  auto path = home.root() / "a/b/state.json";
  std::map<std::string, SavedWindowState> states = {
      {"main", {1200, 700, -300, 40, true, false, false, true}}};
  ASSERT_TRUE(WindowStateComponent::write_file(path, states));
  EXPECT_EQ(WindowStateComponent::read_file(path), states);
}

TEST(WindowState, SavesOnExitAndRestoresNextTime) {
  testing::TemporaryHome home;
  {
    testing::TestApp t;
    auto window = *t.app->build_window({.settings = {.label = "main"}, .visible = false});
    EXPECT_TRUE(t.main()->snapshot().visible) << "no saved entry: shown and focused";
    (void)window->set_size({1111, 777});
    (void)window->set_position({5, 6});
    (void)window->hide();
    t.app->exit(0);
  }
  testing::TestApp t;
  auto window = *t.app->build_window({.settings = {.label = "main"}, .visible = false});
  auto state = t.main()->snapshot();
  EXPECT_EQ(state.size, (fw::PhysicalSize{1111, 777}));
  EXPECT_EQ(state.position, (fw::PhysicalPosition{5, 6}));
  EXPECT_FALSE(state.visible) << "saved as hidden: the component does not show it";
}

TEST(WindowState, KeepsTheNormalGeometryOfAMaximisedWindowAndSkipsOffscreenPositions) {
  testing::TemporaryHome home;
  std::filesystem::create_directories(home.config_dir());
  {
    testing::TestApp t;
    auto window = *t.app->build_window({.settings = {.label = "main"}, .visible = true});
    (void)window->set_size({1000, 600});
    (void)window->set_position({100, 100});
    t.app->exit(0);
  }
  {
    testing::TestApp t;
    auto window = *t.app->build_window({.settings = {.label = "main"}, .visible = true});
    (void)window->maximize();
    (void)window->set_size({1920, 1080});
    t.app->exit(0);
  }
  auto saved = WindowStateComponent::read_file(home.config_dir() / ".window-state.json");
  EXPECT_EQ(saved["main"].width, 1000u);
  EXPECT_TRUE(saved["main"].maximized);

  saved["main"].x = 50000;
  ASSERT_TRUE(WindowStateComponent::write_file(home.config_dir() / ".window-state.json", saved));
  testing::TestApp t;
  (void)t.app->build_window({.settings = {.label = "main"}, .visible = false});
  auto state = t.main()->snapshot();
  EXPECT_TRUE(state.maximized);
  EXPECT_NE(state.position.x, 50000);
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

TEST(WindowState, SavesOnceABurstOfMovesIsOver) {
  testing::TemporaryHome home;
  testing::TestApp t;
  auto window = *t.app->build_window({.settings = {.label = "main"}, .visible = true});
  const auto path = home.config_dir() / ".window-state.json";
  for (int32_t x = 0; x < 50; ++x) (void)window->set_position({x, 7});
  // Written after the burst, off the calling thread; poll rather than sleep a fixed time.
  std::map<std::string, SavedWindowState> saved;
  for (int i = 0; i < 200 && saved["main"].x != 49; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    saved = WindowStateComponent::read_file(path);
  }
  EXPECT_EQ(saved["main"].x, 49);
  EXPECT_EQ(saved["main"].y, 7);
}

}  // namespace
}  // namespace velmor
