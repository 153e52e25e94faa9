#pragma once
// Remembers each window's size, position and state across runs, in one JSON file in the
// application's configuration directory.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app/component.hpp"

namespace fw {

inline constexpr std::string_view WINDOW_STATE_FILENAME = ".window-state.json";
// A few hundred bytes per window; a larger file is not ours and is not read.
inline constexpr size_t WINDOW_STATE_FILE_MAX_BYTES = 1 << 20;

// What the component restores and saves.
enum StateFlags : uint32_t {
  STATE_SIZE = 1,
  STATE_POSITION = 2,
  STATE_MAXIMIZED = 4,
  STATE_VISIBLE = 8,
  STATE_DECORATIONS = 16,
  STATE_FULLSCREEN = 32,
  STATE_ALL = 63,
};

struct SavedWindowState {
  uint32_t width = 0, height = 0;
  int32_t x = 0, y = 0;
  bool maximized = false, visible = true, decorated = true, fullscreen = false;
  bool operator==(const SavedWindowState&) const = default;
};

class WindowStateComponent final : public Component {
 public:
  explicit WindowStateComponent(uint32_t flags = STATE_ALL,
                                std::string filename = std::string(WINDOW_STATE_FILENAME));

  std::string_view name() const override { return "window-state"; }
  // "filename", "save_window_state" {flags} and "restore_state" {label, flags}: what its page
  // script offers. The access table grants none of them to the program's pages.
  std::vector<ipc::Command> commands() override;
  std::optional<std::string> page_script() const override;
  const acl::ManifestData* manifest() const override;
  Result<> initialize(App& app) override;
  void on_window_created(App& app, Window& window) override;
  void on_window_event(App& app, Window& window, const WindowEvent& event) override;
  void on_exit(App& app) override;

  // Reads a state file; a missing, unreadable, damaged or oversized file, or one that is not a
  // regular file, gives no entries.
  static std::map<std::string, SavedWindowState> read_file(const std::filesystem::path& path);
  static bool write_file(const std::filesystem::path& path,
                         const std::map<std::string, SavedWindowState>& states);

 private:
  // Takes the window's current state into the fields `flags` selects.
  void remember(Window& window, uint32_t flags = STATE_ALL);
  // Applies the saved geometry, decorations and states `flags` selects; visibility is the
  // caller's.
  void restore(Window& window, const SavedWindowState& saved, uint32_t flags);
  void save();
  // Moves and resizes come in bursts while the user drags: write once the burst is over,
  // off the UI thread.
  void save_soon(App& app);

  uint32_t flags_;
  std::string filename_;
  std::optional<std::filesystem::path> path_;
  std::mutex mutex_;
  std::map<std::string, SavedWindowState> states_;
  std::atomic<uint64_t> save_generation_{0};
};

}  // namespace fw
