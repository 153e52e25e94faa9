#pragma once
// Global shortcuts: key combinations the program hears while another program has the focus. A
// page registers its own ("CommandOrControl+Shift+M" for push-to-talk) and hears each one's
// presses and releases as the page event "global-shortcut://event", which the component's page
// script hands to the handler given at registration.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app/component.hpp"
#include "framework/components/accelerator.hpp"

namespace fw {

inline constexpr std::string_view GLOBAL_SHORTCUT_EVENT = "global-shortcut://event";

enum class KeyState { Pressed, Released };

// What listens to the keyboard for the whole session: the desktop's keys are grabbed by
// combination, and what the keyboard does with them is reported to the handler on the UI thread.
class KeyGrabber {
 public:
  using Handler = std::function<void(const Accelerator&, KeyState)>;
  virtual ~KeyGrabber() = default;
  // An error when the combination cannot be grabbed (another program holds it).
  virtual Result<> grab(const Accelerator& accelerator) = 0;
  virtual void ungrab(const Accelerator& accelerator) = 0;
};

// Opens the session's keyboard for grabbing; an error when the session does not let programs
// grab keys. Called at the first registration, not at start.
using KeyGrabberFactory =
    std::function<Result<std::unique_ptr<KeyGrabber>>(KeyGrabber::Handler handler)>;

class GlobalShortcutComponent final : public Component {
 public:
  explicit GlobalShortcutComponent(KeyGrabberFactory open_grabber);
  ~GlobalShortcutComponent() override;

  std::string_view name() const override { return "global-shortcut"; }
  // "register" {shortcuts}, "unregister" {shortcuts} and "is_registered" {shortcut}. A call that
  // fails for one shortcut changes nothing.
  std::vector<ipc::Command> commands() override;
  std::optional<std::string> page_script() const override;
  const acl::ManifestData* manifest() const override;
  void on_exit(App& app) override;

  Result<> register_shortcuts(App& app, const std::vector<std::string>& shortcuts);
  Result<> unregister_shortcuts(const std::vector<std::string>& shortcuts);
  Result<bool> is_registered(std::string_view shortcut) const;

 private:
  struct Registered {
    std::string text;  // as the page wrote it: the page's handler is found by it
    uint64_t id = 0;
    bool down = false;
  };
  // From the grabber, on the UI thread: one Pressed while the key is down (the keyboard repeats
  // presses while a key is held), then one Released.
  void on_key(App& app, const Accelerator& accelerator, KeyState state);

  KeyGrabberFactory open_grabber_;
  mutable std::mutex mutex_;
  std::unique_ptr<KeyGrabber> grabber_;
  std::map<Accelerator, Registered> registered_;
  uint64_t next_id_ = 1;
};

}  // namespace fw
