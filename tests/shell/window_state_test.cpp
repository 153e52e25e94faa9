/*
 * Tests the component that keeps each window's geometry and flags in a JSON file in the
 * configuration directory. Reading rejects damaged or oversized files, and writing replaces the
 * file whole and creates missing directories. A TestApp saves the state on exit, after a burst of
 * moves, or on command, and restores it on the next build_window. Writes counts the saves the
 * kernel sees through inotify on the directory. run drives a component command directly and
 * collects the resolver's answer.
 */
#include "framework/components/window_state.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "framework/ipc/page_scripts.hpp"
#include "framework/ipc/router.hpp"
#include "settings_files.hpp"
#include "test_app.hpp"

namespace velmor {
namespace {

using fw::SavedWindowState;
using fw::WindowStateComponent;

// One valid entry, used below to build a file of exactly the size limit.
constexpr const char* kValidState =
    R"({"main":{"width":800,"height":600,"x":1,"y":2,"maximized":false,"visible":true,)"
    R"("decorated":true,"fullscreen":false}})";

TEST(WindowStateFile, DamagedFilesGiveNoEntries) {
  testing::TemporaryHome home;
  auto path = home.root() / "state.json";
  // Each of these is unusable as a whole: empty, cut short, the wrong top-level type, an entry
  // that is not an object, a negative width, or binary bytes. Each must give no entries at all,
  // not a partial map.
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
  // A missing file is not an error either, just no entries.
  EXPECT_TRUE(WindowStateComponent::read_file(home.root() / "missing.json").empty());
  const std::string valid = kValidState;
  // Leading spaces pad the file to exactly WINDOW_STATE_FILE_MAX_BYTES, and JSON ignores them, so
  // the one entry must still be read.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << std::string(fw::WINDOW_STATE_FILE_MAX_BYTES - valid.size(), ' ') << valid;
  EXPECT_EQ(WindowStateComponent::read_file(path).size(), 1u) << "exactly at the size bound";
  // Each case from unreadable_files prepares the path its own way, and every one must read as
  // empty.
  for (const auto& unreadable : testing::unreadable_files(valid, fw::WINDOW_STATE_FILE_MAX_BYTES)) {
    unreadable.make(path);
    EXPECT_TRUE(WindowStateComponent::read_file(path).empty()) << unreadable.kind;
  }
}

TEST(WindowStateFile, IsReplacedWholeNotWrittenInPlace) {
  testing::TemporaryHome home;
  const auto path = home.root() / "state.json";
  const std::map<std::string, SavedWindowState> before = {{"main", {800, 600, 1, 2}}};
  const std::map<std::string, SavedWindowState> after = {{"main", {900, 700, 3, 4}}};
  ASSERT_TRUE(WindowStateComponent::write_file(path, before));
  // A second name for the old file: a write in place would change it too.
  std::filesystem::create_hard_link(path, home.root() / "old-link.json");
  ASSERT_TRUE(WindowStateComponent::write_file(path, after));
  EXPECT_EQ(WindowStateComponent::read_file(path), after);
  // The link still holds the old contents, so write_file put a new file under the name rather than
  // rewriting the old one.
  EXPECT_EQ(WindowStateComponent::read_file(home.root() / "old-link.json"), before);
}

TEST(WindowStateFile, RoundTripsAndCreatesItsDirectory) {
  testing::TemporaryHome home;
  // Neither a nor b exists yet, so write_file must create both.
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
    // With no saved entry the window is shown even though it was built hidden.
    EXPECT_TRUE(t.main()->snapshot().visible) << "no saved entry: shown and focused";
    (void)window->set_size({1111, 777});
    (void)window->set_position({5, 6});
    (void)window->hide();
    // exit saves the state, and the closing brace ends this app before the next one reads the
    // file.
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
  // Width is still 1000 from the first session, while the maximized flag is recorded.
  EXPECT_EQ(saved["main"].width, 1000u);
  EXPECT_TRUE(saved["main"].maximized);

  // Moves the saved corner far off any monitor before the next start.
  saved["main"].x = 50000;
  ASSERT_TRUE(WindowStateComponent::write_file(home.config_dir() / ".window-state.json", saved));
  testing::TestApp t;
  (void)t.app->build_window({.settings = {.label = "main"}, .visible = false});
  auto state = t.main()->snapshot();
  EXPECT_TRUE(state.maximized);
  // The maximized flag is restored but the off-screen position is not.
  EXPECT_NE(state.position.x, 50000);
}

// The saved top-left corner must lie on a monitor: its right and bottom edges are outside.
TEST(WindowState, RestoresAPositionOnlyWhenItsCornerLiesOnAMonitor) {
  // This monitor covers x 100 to 2019 and y 50 to 1129: its origin plus its size, with the far
  // edges excluded.
  const fw::Monitor monitor{"offset", {1920, 1080}, {100, 50}, 1.0};
  struct Case {
    fw::PhysicalPosition position;
    bool restored;
  };
  // Both ends of the covered range restore, while one step past the right or bottom edge, or
  // before the origin, does not.
  const Case cases[] = {
      {{100, 50}, true},    {{2019, 1129}, true}, {{2020, 50}, false},
      {{100, 1130}, false}, {{99, 50}, false},    {{100, 49}, false},
  };
  for (const auto& c : cases) {
    // A fresh home per case, so each app reads only its own file.
    testing::TemporaryHome home;
    ASSERT_TRUE(
        WindowStateComponent::write_file(home.config_dir() / ".window-state.json",
                                         {{"main", {800, 600, c.position.x, c.position.y}}}));
    testing::TestApp t({.current_monitor = monitor, .primary_monitor = monitor});
    (void)t.app->build_window({.settings = {.label = "main"}, .visible = false});
    // Restored means the window ended up exactly at the saved corner.
    EXPECT_EQ(t.main()->snapshot().position == c.position, c.restored)
        << c.position.x << "," << c.position.y;
  }
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// Counts the writes of one file in a directory, as the kernel reports them: renames onto its
// name, and writes in place when they close the file.
class Writes {
 public:
  // Watches the directory rather than the file, so a new file renamed onto the name is still seen.
  Writes(const std::filesystem::path& dir, std::string name)
      : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), name_(std::move(name)) {
    inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~Writes() { close(fd_); }
  int count() const { return count_; }
  // Waits for the next write; false when none came within a generous bound.
  bool wait() {
    const int before = count_;
    // Keeps reading until count_ grows, since events for other names in the directory do not
    // count. Each poll waits up to 10 s, and a timeout or error gives false.
    for (pollfd p{fd_, POLLIN, 0}; count_ == before;) {
      if (poll(&p, 1, 10'000) <= 0) return false;
      read_events();
    }
    return true;
  }
  // Takes in the writes already reported.
  void read_events() {
    // Aligned so each record can be read in place as an inotify_event.
    alignas(inotify_event) char buffer[4096];
    // The descriptor is nonblocking, so read fails once the queue is empty, and that ends the
    // loop.
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        // len is 0 for events on the directory itself. The name is NUL-padded, so comparing it as
        // a C string matches the whole name only.
        if (event->len > 0 && name_ == event->name) ++count_;
        // Each record is the fixed header followed by len name bytes.
        at += sizeof(inotify_event) + event->len;
      }
    }
  }

 private:
  int fd_;
  std::string name_;
  int count_ = 0;
};

TEST(WindowState, SavesOnceABurstOfMovesIsOver) {
  testing::TemporaryHome home;
  std::filesystem::create_directories(home.config_dir());
  // Started before the app, so the first save cannot be missed.
  Writes writes(home.config_dir(), ".window-state.json");
  testing::TestApp t;
  auto window = *t.app->build_window({.settings = {.label = "main"}, .visible = true});
  const auto path = home.config_dir() / ".window-state.json";
  // Until a save exists, read_file gives no entries and the lookup yields a default-built entry.
  const auto saved_x = [&] { return WindowStateComponent::read_file(path)["main"].x; };

  // Fifty moves in a row, ending at x 49.
  for (int32_t x = 0; x < 50; ++x) (void)window->set_position({x, 7});
  // Written after the burst, off the calling thread.
  while (saved_x() != 49) ASSERT_TRUE(writes.wait()) << "the burst was never saved";
  EXPECT_EQ(WindowStateComponent::read_file(path)["main"].y, 7);
  // One more move, saved after the burst's own write: any write still due for the burst has
  // happened by then and is counted.
  (void)window->set_position({1000, 7});
  while (saved_x() != 1000) ASSERT_TRUE(writes.wait()) << "the last move was never saved";
  // Takes in writes reported after the last wait, so a late write for the burst would still be
  // counted.
  writes.read_events();
  // Exactly 2; a save per move would have given many more.
  EXPECT_EQ(writes.count(), 2) << "one write for the burst and one for the last move";
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// Its default, not ok with a null payload, is what run returns when the command is not registered.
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
                        // answer holds what the resolver reported by the time run_command returns.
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
  // The filename command gives the bare name that sits in the configuration directory as path.
  EXPECT_EQ(run(*t.app, "plugin:window-state|filename", {}).payload, ".window-state.json");

  (void)window->set_decorations(false);
  // Flags pick the fields. A save with only STATE_SIZE leaves decorated at its earlier true, and
  // only the STATE_DECORATIONS save records false.
  auto saved = run(*t.app, "plugin:window-state|save_window_state", {{"flags", fw::STATE_SIZE}});
  EXPECT_TRUE(saved.ok) << saved.payload;
  EXPECT_TRUE(WindowStateComponent::read_file(path)["main"].decorated);
  EXPECT_TRUE(
      run(*t.app, "plugin:window-state|save_window_state", {{"flags", fw::STATE_DECORATIONS}}).ok);
  EXPECT_FALSE(WindowStateComponent::read_file(path)["main"].decorated);

  (void)window->set_decorations(true);
  (void)window->hide();
  // Restoring with STATE_SIZE alone leaves the hidden window hidden and decorations on.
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

  // An unknown label and a missing flags key each answer with these exact error texts.
  EXPECT_EQ(run(*t.app, "plugin:window-state|restore_state", {{"label", "nowhere"}, {"flags", 1}})
                .payload,
            "window `nowhere` not found");
  EXPECT_EQ(run(*t.app, "plugin:window-state|save_window_state", {}).payload,
            "invalid args `flags` for command `save_window_state`: command save_window_state "
            "missing required key flags");
}

// What a component handles is what its manifest declares, and its page script reaches pages only
// because it is registered: the program's pages get the page API and the scripts of the window
// state, the opener and notifications.
TEST(RegisteredComponents, CommandsAreInTheirManifestsAndOnlyTheirScriptsAreInjected) {
  testing::TemporaryHome home;
  testing::TestApp t;
  // Every command of each listed component must be named in that component's manifest.
  for (const char* name : {"window", "app", "event", "window-state", "opener", "notification"}) {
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
  // Exactly these scripts, in this order: the page API first, then the three components that ship
  // one.
  EXPECT_EQ(t.app->page_scripts(),
            (std::vector<std::string>{fw::ipc::page_api_script(),
                                      *fw::ipc::component_page_script("window-state"),
                                      *fw::ipc::component_page_script("opener"),
                                      *fw::ipc::component_page_script("notification")}));
}

}  // namespace
}  // namespace velmor
