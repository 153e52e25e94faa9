/*
 * Saves each window's size, position and state flags by window label in a JSON file in the app
 * config folder, and applies them when a window is created. initialize loads the file into
 * states_, which mutex_ guards. Moves and resizes update states_ and schedule a delayed save.
 * Close requests and exit save at once. The page commands save or restore on demand. A flags bit
 * mask picks which parts are recorded and restored.
 */
#include "framework/components/window_state.hpp"

#include <chrono>
#include <nlohmann/json.hpp>

#include "framework/acl/framework_manifests.hpp"
#include "framework/app/app.hpp"
#include "framework/core/file_io.hpp"
#include "framework/core/log.hpp"
#include "framework/ipc/page_scripts.hpp"

namespace fw {
namespace {

using nlohmann::json;

// All eight members are required. A missing or mistyped one makes at() or get() throw, and the
// whole entry is dropped.
std::optional<SavedWindowState> from_json(const json& value) {
  if (!value.is_object()) return std::nullopt;
  SavedWindowState s;
  try {
    s.width = value.at("width").get<uint32_t>();
    s.height = value.at("height").get<uint32_t>();
    s.x = value.at("x").get<int32_t>();
    s.y = value.at("y").get<int32_t>();
    s.maximized = value.at("maximized").get<bool>();
    s.visible = value.at("visible").get<bool>();
    s.decorated = value.at("decorated").get<bool>();
    s.fullscreen = value.at("fullscreen").get<bool>();
  } catch (const json::exception&) {
    return std::nullopt;
  }
  return s;
}

json to_json(const SavedWindowState& s) {
  return {{"width", s.width},
          {"height", s.height},
          {"x", s.x},
          {"y", s.y},
          {"maximized", s.maximized},
          {"visible", s.visible},
          {"decorated", s.decorated},
          {"fullscreen", s.fullscreen}};
}

// Example: a monitor at (1920,0) sized 1920×1080 holds a saved corner (2000,100) but not
// (3840,100), since the right and bottom edges are excluded.
bool on_some_monitor(const Window& window, const SavedWindowState& s) {
  auto monitors = window.available_monitors();
  if (!monitors || monitors->empty()) return true;  // nothing to judge by
  for (const auto& m : *monitors) {
    // The window's top-left corner must lie on a monitor, else it could not be reached.
    int64_t left = m.position.x, top = m.position.y;
    if (s.x >= left && s.x < left + m.size.width && s.y >= top && s.y < top + m.size.height) {
      return true;
    }
  }
  return false;
}

}  // namespace

WindowStateComponent::WindowStateComponent(uint32_t flags, std::string filename)
    : flags_(flags), filename_(std::move(filename)) {}

// path_ is cleared first, so without a config folder saves write nowhere.
Result<> WindowStateComponent::initialize(App& app) {
  path_.reset();
  if (auto dir = app.app_config_dir()) path_ = *dir / filename_;
  if (path_) {
    remove_stale_temporaries(*path_);
    states_ = read_file(*path_);
  }
  return {};
}

std::map<std::string, SavedWindowState> WindowStateComponent::read_file(
    const std::filesystem::path& path) {
  std::map<std::string, SavedWindowState> states;
  // A missing, unreadable or oversized file gives no saved states.
  auto content = read_whole_file(path, WINDOW_STATE_FILE_MAX_BYTES);
  if (!content) return states;
  json document = json::parse(*content, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return states;
  for (const auto& [label, value] : document.items()) {
    // Invalid entries are skipped and the valid ones kept.
    if (auto state = from_json(value)) states.emplace(label, *state);
  }
  return states;
}

bool WindowStateComponent::write_file(const std::filesystem::path& path,
                                      const std::map<std::string, SavedWindowState>& states) {
  json document = json::object();
  for (const auto& [label, state] : states) document[label] = to_json(state);
  return write_file_atomically(path, document.dump()).has_value();
}

// The state is copied under the lock and applied without it. A state equal to the default is
// treated as nothing saved. The window is shown and focused unless visibility is restored and was
// saved as hidden.
void WindowStateComponent::on_window_created(App&, Window& window) {
  std::optional<SavedWindowState> saved;
  {
    std::lock_guard lock(mutex_);
    if (auto it = states_.find(window.label()); it != states_.end()) saved = it->second;
  }
  // A restore step that fails leaves that part as the runtime made it; the others still apply.
  if (!saved || *saved == SavedWindowState{}) {
    (void)window.show();
    (void)window.set_focus();
    return;
  }
  restore(window, *saved, flags_);
  if ((flags_ & STATE_VISIBLE) == 0 || saved->visible) {
    (void)window.show();
    (void)window.set_focus();
  }
}

// Size and position are set before maximising or fullscreen, so the window keeps its normal
// geometry underneath. A zero size and a position on no monitor are skipped.
void WindowStateComponent::restore(Window& window, const SavedWindowState& saved, uint32_t flags) {
  if ((flags & STATE_DECORATIONS) != 0) (void)window.set_decorations(saved.decorated);
  if ((flags & STATE_SIZE) != 0 && saved.width > 0 && saved.height > 0) {
    (void)window.set_size({saved.width, saved.height});
  }
  if ((flags & STATE_POSITION) != 0 && on_some_monitor(window, saved)) {
    (void)window.set_position({saved.x, saved.y});
  }
  if ((flags & STATE_MAXIMIZED) != 0 && saved.maximized) (void)window.maximize();
  if ((flags & STATE_FULLSCREEN) != 0 && saved.fullscreen) (void)window.set_fullscreen(true);
}

// Starts from the stored entry, so parts left out of flags keep their earlier values. A failed
// query counts as not maximised and not fullscreen, but as visible and decorated.
void WindowStateComponent::remember(Window& window, uint32_t flags) {
  SavedWindowState next;
  {
    std::lock_guard lock(mutex_);
    if (auto it = states_.find(window.label()); it != states_.end()) next = it->second;
  }
  bool maximized = window.is_maximized().value_or(false);
  bool fullscreen = window.is_fullscreen().value_or(false);
  bool minimized = window.is_minimized().value_or(false);
  if ((flags & STATE_MAXIMIZED) != 0) next.maximized = maximized;
  if ((flags & STATE_FULLSCREEN) != 0) next.fullscreen = fullscreen;
  if ((flags & STATE_VISIBLE) != 0) next.visible = window.is_visible().value_or(true);
  if ((flags & STATE_DECORATIONS) != 0) next.decorated = window.is_decorated().value_or(true);
  // Keep the normal geometry while maximised, fullscreen or minimised, so that it comes back.
  if (!maximized && !fullscreen && !minimized) {
    if (auto size = window.inner_size();
        (flags & STATE_SIZE) != 0 && size && size->width > 0 && size->height > 0) {
      next.width = size->width;
      next.height = size->height;
    }
    if (auto position = window.outer_position(); (flags & STATE_POSITION) != 0 && position) {
      next.x = position->x;
      next.y = position->y;
    }
  }
  // Concurrent calls for one label: the last write wins.
  std::lock_guard lock(mutex_);
  states_[window.label()] = next;
}

std::vector<ipc::Command> WindowStateComponent::commands() {
  using ipc::command;
  using ipc::Runs;
  return {
      command("filename", Runs::UiThread, [this](App&) { return filename_; }),
      // Takes the state of every window now and writes the file at once.
      command("save_window_state", Runs::UiThread, {"flags"},
              [this](App& app, uint32_t flags) {
                for (const auto& window : app.windows()) remember(*window, flags);
                save();
              }),
      // A window without a saved state stays as it is.
      command("restore_state", Runs::UiThread, {"label", "flags"},
              [this](App& app, std::string label, uint32_t flags) -> ipc::CommandReply {
                auto window = app.get_window(label);
                if (!window) return std::unexpected("window `" + label + "` not found");
                std::optional<SavedWindowState> saved;
                {
                  std::lock_guard lock(mutex_);
                  if (auto it = states_.find(label); it != states_.end()) saved = it->second;
                }
                if (!saved) return nullptr;
                // Unlike window creation, this also hides a window saved as hidden when the
                // visibility bit is set.
                restore(*window, *saved, flags);
                if ((flags & STATE_VISIBLE) != 0) {
                  (void)(saved->visible ? window->show() : window->hide());
                }
                return nullptr;
              }),
  };
}

std::optional<std::string> WindowStateComponent::page_script() const {
  return ipc::component_page_script(name());
}

const acl::ManifestData* WindowStateComponent::manifest() const {
  return acl::find_framework_manifest(name());
}

// Writes a copy taken under the lock, so the file is written without holding it.
void WindowStateComponent::save() {
  if (!path_) return;
  std::map<std::string, SavedWindowState> snapshot;
  {
    std::lock_guard lock(mutex_);
    snapshot = states_;
  }
  if (!write_file(*path_, snapshot))
    log::warn("saving the window state to " + path_->string() + " failed");
}

// Each call raises the generation, and a task saves only if no later call followed. Moves at 0,
// 200 and 400 ms give generations 1 to 3, and only the third task saves, at 900 ms.
void WindowStateComponent::save_soon(App& app) {
  const uint64_t generation = ++save_generation_;
  app.async().spawn_after(std::chrono::milliseconds(500), [this, generation] {
    if (save_generation_.load() == generation) save();
  });
}

void WindowStateComponent::on_window_event(App& app, Window& window, const WindowEvent& event) {
  switch (event.kind) {
    case WindowEvent::Kind::Moved:
    case WindowEvent::Kind::Resized:
      remember(window);
      save_soon(app);
      break;
    case WindowEvent::Kind::CloseRequested:
      // The handler may have hidden the window instead of closing it.
      remember(window);
      // A prevented close saves nothing now, and later events or exit save instead. With no close
      // request attached, the state is saved.
      if (!event.close_request || !event.close_request->prevented()) save();
      break;
    default:
      break;
  }
}

// Records every open window with the default flags and writes the file once.
void WindowStateComponent::on_exit(App& app) {
  for (const auto& window : app.windows()) remember(*window);
  save();
}

}  // namespace fw
