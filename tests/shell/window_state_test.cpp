#include "framework/components/window_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "framework/ipc/page_scripts.hpp"
#include "framework/ipc/router.hpp"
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

namespace velmor {
namespace {

struct Answer {
  bool ok = false;
  nlohmann::json payload;
};

// Runs a registered component's command as the router would after the access check.
Answer run(fw::App& app, const std::string& key, nlohmann::json arguments) {
  const fw::ipc::Command* command = app.find_command(key);
  EXPECT_NE(command, nullptr) << key;
  if (!command) return {};
  Answer answer;
  fw::ipc::run_command(
      app, *command,
      fw::ipc::Invoke{.app = &app,
                      .command = key,
                      .body = std::move(arguments),
                      .window = app.get_window("main"),
                      .resolver = fw::ipc::InvokeResolver([&](bool ok, nlohmann::json payload) {
                        answer = {ok, std::move(payload)};
                      })});
  return answer;
}

// Moves and resizes are remembered as they happen; the commands take and apply the rest (here
// decorations and visibility) on request, for the fields the flags select.
TEST(WindowStateCommands, SaveAndRestoreTheFieldsTheFlagsSelect) {
  testing::TemporaryHome home;
  testing::TestApp t;
  auto window = *t.app->build_window({.settings = {.label = "main"}, .visible = true});
  const auto path = home.config_dir() / ".window-state.json";
  EXPECT_EQ(run(*t.app, "plugin:window-state|filename", {}).payload, ".window-state.json");

  (void)window->set_decorations(false);
  auto saved = run(*t.app, "plugin:window-state|save_window_state", {{"flags", fw::STATE_SIZE}});
  EXPECT_TRUE(saved.ok) << saved.payload;
  EXPECT_TRUE(WindowStateComponent::read_file(path)["main"].decorated);
  EXPECT_TRUE(
      run(*t.app, "plugin:window-state|save_window_state", {{"flags", fw::STATE_DECORATIONS}}).ok);
  EXPECT_FALSE(WindowStateComponent::read_file(path)["main"].decorated);

  (void)window->set_decorations(true);
  (void)window->hide();
  auto restored = run(*t.app, "plugin:window-state|restore_state",
                      {{"label", "main"}, {"flags", fw::STATE_SIZE}});
  EXPECT_TRUE(restored.ok) << restored.payload;
  EXPECT_FALSE(t.main()->snapshot().visible) << "visibility was not asked for";
  EXPECT_TRUE(t.main()->snapshot().decorated);
  EXPECT_TRUE(run(*t.app, "plugin:window-state|restore_state",
                  {{"label", "main"}, {"flags", fw::STATE_VISIBLE | fw::STATE_DECORATIONS}})
                  .ok);
  EXPECT_TRUE(t.main()->snapshot().visible);
  EXPECT_FALSE(t.main()->snapshot().decorated);

  EXPECT_EQ(run(*t.app, "plugin:window-state|restore_state", {{"label", "nowhere"}, {"flags", 1}})
                .payload,
            "window `nowhere` not found");
  EXPECT_EQ(run(*t.app, "plugin:window-state|save_window_state", {}).payload,
            "invalid args `flags` for command `save_window_state`: command save_window_state "
            "missing required key flags");
}

// What a component handles is what its manifest declares, and its page script reaches pages only
// because it is registered: the program's pages get the page API and the window-state script.
TEST(RegisteredComponents, CommandsAreInTheirManifestsAndOnlyTheirScriptsAreInjected) {
  testing::TemporaryHome home;
  testing::TestApp t;
  for (const char* name : {"window", "app", "event", "window-state"}) {
    SCOPED_TRACE(name);
    fw::Component* component = t.app->component(name);
    ASSERT_NE(component, nullptr);
    const fw::acl::ManifestData* manifest = component->manifest();
    ASSERT_NE(manifest, nullptr);
    const auto& declared = manifest->commands;
    for (const auto& command : component->commands()) {
      EXPECT_NE(std::find(declared.begin(), declared.end(), command.name), declared.end())
          << command.name;
    }
  }
  EXPECT_EQ(t.app->page_scripts(),
            (std::vector<std::string>{fw::ipc::page_api_script(),
                                      *fw::ipc::component_page_script("window-state")}));
}

}  // namespace
}  // namespace velmor
