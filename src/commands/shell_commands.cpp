#include "src/commands/shell_commands.hpp"

#include "framework/app/app.hpp"
#include "src/cache/cache_commands.hpp"
#include "src/commands/link_commands.hpp"
#include "src/prefs_io.hpp"
#include "src/shell_state.hpp"
#include "src/tray.hpp"
#include "src/update_checks.hpp"

namespace velmor {

using fw::ipc::command;
using fw::ipc::Runs;
using nlohmann::json;

std::vector<fw::ipc::Command> shell_commands() {
  return {
      // The preferences in memory; the default when the lock was left by a failed holder.
      command("desktop_get_prefs", Runs::UiThread,
              [](fw::App& app) {
                auto* shell = app.state<Shell>();
                if (!shell) return Prefs{}.to_json_value();
                auto stored = shell->preferences.lock();
                return stored.poisoned() ? Prefs{}.to_json_value() : stored->to_json_value();
              }),
      // Stored in memory (unless the lock was left by a failed holder), then prefs.json is
      // written with the given value after the lock is released; write failures are dropped.
      command("desktop_set_prefs", Runs::UiThread, {"prefs"},
              [](fw::App& app, Prefs prefs) {
                if (auto* shell = app.state<Shell>()) {
                  auto stored = shell->preferences.lock();
                  if (!stored.poisoned()) stored->closeToTray = prefs.closeToTray;
                }
                write_prefs_file(app, prefs);
              }),
      // Updates: the pending version, installing it, and a check that answers after the whole
      // routine (download and any install or deferral included).
      command("desktop_pending_update", Runs::UiThread, desktop_pending_update),
      command("desktop_install_update", Runs::UiThread, desktop_install_update),
      command("desktop_check_update", Runs::Task, desktop_check_update),
      // Opening waits for the system's handler, so these two run as tasks: a handler that
      // hangs holds a worker thread, never the UI thread.
      command("desktop_open_external", Runs::Task, {"url"},
              [](fw::App& app, std::string url) { return open_external_reply(app, url); }),
      command("desktop_open_mic_privacy", Runs::Task,
              [](fw::App& app) { return open_mic_privacy_reply(app); }),
      command("desktop_reset_media_permission", Runs::UiThread,
              [](fw::App& app) { return reset_media_permission_reply(app); }),
      // Reads nothing: whatever the page sends, the answer is null.
      command("desktop_media_hint", Runs::UiThread, [](fw::App&) {}),
      // Without a registered store the cache commands answer as a store without connection does.
      command("desktop_cache_load", Runs::Task, {"userId"},
              [](fw::App& app, std::string user_id) {
                auto* cache = app.state<Cache>();
                return cache ? cache_load_reply(*cache, user_id) : json::array();
              }),
      command("desktop_cache_put", Runs::Task, {"userId", "key", "value"},
              [](fw::App& app, std::string user_id, std::string key, std::string value) {
                auto* cache = app.state<Cache>();
                return cache ? cache_put_reply(*cache, user_id, key, value) : json(false);
              }),
      command("desktop_cache_clear", Runs::Task,
              [](fw::App& app) {
                auto* cache = app.state<Cache>();
                return cache ? cache_clear_reply(*cache) : json(nullptr);
              }),
      // The call state the web application reports; the tray, the tooltip and the badge follow.
      command("desktop_set_state", Runs::UiThread, {"inCall", "muted", "deafened", "unread"},
              [](fw::App& app, bool in_call, bool muted, bool deafened, uint32_t unread) {
                desktop_set_state(app, in_call, muted, deafened, unread);
              }),
  };
}

}  // namespace velmor
