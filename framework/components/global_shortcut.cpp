/*
 * Lets pages claim key combinations system-wide and hear their presses and releases. The page
 * commands pass their strings to register_shortcuts and unregister_shortcuts. Both parse the
 * strings and check the whole call against registered_ before touching the grabber or the map, so
 * a failing call leaves both as they were. The grabber is opened through the factory at the first
 * registration and calls back into on_key, which ignores repeated key states and emits one page
 * event for each change. mutex_ guards grabber_, registered_ and next_id_; on_exit releases every
 * grab and drops the grabber.
 */
#include "framework/components/global_shortcut.hpp"

#include <utility>

#include "framework/acl/framework_manifests.hpp"
#include "framework/app/app.hpp"
#include "framework/core/log.hpp"
#include "framework/ipc/page_scripts.hpp"

namespace fw {
namespace {

// The `shortcuts` of a call: one string or a list of them.
struct ShortcutList {
  std::vector<std::string> texts;
};

}  // namespace

namespace ipc {
template <>
struct ArgumentReader<ShortcutList> {
  // A lone string such as "CommandOrControl+Shift+M" becomes a one-item list. An array must hold
  // only strings, and an empty array gives an empty list. Any other value, such as a number or an
  // object, is refused with the message the page sees.
  static std::expected<ShortcutList, std::string> read(const nlohmann::json& value) {
    ShortcutList list;
    if (value.is_string()) {
      list.texts.push_back(value.get<std::string>());
      return list;
    }
    if (!value.is_array()) return std::unexpected("expected a shortcut or a list of shortcuts");
    for (const auto& item : value) {
      if (!item.is_string()) return std::unexpected("expected a list of shortcut strings");
      list.texts.push_back(item.get<std::string>());
    }
    return list;
  }
};
}  // namespace ipc

namespace {

// Each text parsed, and no combination named twice (in the list or as two spellings of one).
Result<std::vector<std::pair<Accelerator, std::string>>> parse_all(
    const std::vector<std::string>& texts) {
  std::vector<std::pair<Accelerator, std::string>> parsed;
  for (const auto& text : texts) {
    // A text that does not parse ends the whole call with the parser's error. Duplicates are found
    // by comparing parsed accelerators, so two different texts for one combination are caught as
    // well.
    FW_TRY_ASSIGN(accelerator, parse_accelerator(text));
    for (const auto& [earlier, earlier_text] : parsed) {
      if (earlier == accelerator) {
        return fail(ErrorCode::InvalidArgument, "the shortcut `" + text + "` is given twice");
      }
    }
    // The text is kept beside its accelerator so errors and events can quote the page's own
    // spelling.
    parsed.emplace_back(accelerator, text);
  }
  return parsed;
}

// Turns an outcome into a page reply: null on success, otherwise only the error's message.
ipc::CommandReply reply(const Result<>& done) {
  if (!done) return std::unexpected(done.error().message);
  return nullptr;
}

}  // namespace

GlobalShortcutComponent::GlobalShortcutComponent(KeyGrabberFactory open_grabber)
    : open_grabber_(std::move(open_grabber)) {}

GlobalShortcutComponent::~GlobalShortcutComponent() = default;

Result<> GlobalShortcutComponent::register_shortcuts(App& app,
                                                     const std::vector<std::string>& shortcuts) {
  // Parsing happens before the lock is taken, so bad input is refused without waiting for mutex_.
  FW_TRY_ASSIGN(parsed, parse_all(shortcuts));
  std::lock_guard lock(mutex_);
  for (const auto& [accelerator, text] : parsed) {
    // Every combination is checked before anything is grabbed; one that is already registered
    // refuses the whole call.
    if (registered_.contains(accelerator)) {
      return fail(ErrorCode::InvalidArgument, "the shortcut `" + text + "` is already registered");
    }
  }
  // An empty list passes the checks above and still reaches this point, so it can open the grabber
  // while registering nothing.
  if (!grabber_) {
    if (!open_grabber_) return fail(ErrorCode::Unavailable, "global shortcuts are not available");
    // The handler keeps `this` and a reference to `app`. The grabber calls it for key events on
    // the combinations it holds.
    auto opened = open_grabber_([this, &app](const Accelerator& accelerator, KeyState state) {
      on_key(app, accelerator, state);
    });
    if (!opened) return fail(opened.error());
    grabber_ = std::move(*opened);
  }
  // All or nothing: a combination another program holds releases what this call grabbed.
  for (size_t i = 0; i < parsed.size(); ++i) {
    // Example: with three shortcuts where only the third is held elsewhere, i is 2, so entries 0
    // and 1 are ungrabbed before the third's text is reported.
    if (auto grabbed = grabber_->grab(parsed[i].first); !grabbed) {
      for (size_t k = 0; k < i; ++k) grabber_->ungrab(parsed[k].first);
      return fail(grabbed.error().code, "the shortcut `" + parsed[i].second +
                                            "` cannot be registered: " + grabbed.error().message);
    }
  }
  // Map entries are written only after every grab succeeded. Each entry gets a new id from
  // next_id_, which is never reset, so registering a combination again gives it a different id.
  for (auto& [accelerator, text] : parsed) {
    registered_.emplace(accelerator, Registered{std::move(text), next_id_++});
  }
  return {};
}

// Mirrors register_shortcuts: every text must be registered before any is released, so one unknown
// text leaves all the others registered.
Result<> GlobalShortcutComponent::unregister_shortcuts(const std::vector<std::string>& shortcuts) {
  FW_TRY_ASSIGN(parsed, parse_all(shortcuts));
  std::lock_guard lock(mutex_);
  for (const auto& [accelerator, text] : parsed) {
    if (!registered_.contains(accelerator)) {
      return fail(ErrorCode::NotFound, "the shortcut `" + text + "` is not registered");
    }
  }
  for (const auto& [accelerator, text] : parsed) {
    // The grab is released before the entry is dropped; without a grabber, only the map entry is
    // removed.
    if (grabber_) grabber_->ungrab(accelerator);
    registered_.erase(accelerator);
  }
  return {};
}

// Parses outside the lock; a text that fails to parse is an error, not false.
Result<bool> GlobalShortcutComponent::is_registered(std::string_view shortcut) const {
  FW_TRY_ASSIGN(accelerator, parse_accelerator(shortcut));
  std::lock_guard lock(mutex_);
  return registered_.contains(accelerator);
}

void GlobalShortcutComponent::on_key(App& app, const Accelerator& accelerator, KeyState state) {
  nlohmann::json payload;
  {
    std::lock_guard lock(mutex_);
    auto found = registered_.find(accelerator);
    // Events for combinations that are no longer registered are dropped.
    if (found == registered_.end()) return;
    const bool pressed = state == KeyState::Pressed;
    // Keyboard repeat sends Pressed again while a key is held; because down is already true, the
    // repeat does nothing. A Released without an earlier Pressed is dropped the same way, so each
    // change of state emits one event.
    if (found->second.down == pressed) return;
    found->second.down = pressed;
    // The page's handler is looked up by this text; the id tells apart different registrations of
    // the same text.
    payload = {{"shortcut", found->second.text},
               {"id", found->second.id},
               {"state", pressed ? "Pressed" : "Released"}};
  }
  // The event is emitted after the lock's scope ends, so emit_to_all runs without holding mutex_.
  app.emit_to_all(GLOBAL_SHORTCUT_EVENT, payload);
}

// Afterwards registered_ is empty, and a later registration opens a new grabber through the
// factory.
void GlobalShortcutComponent::on_exit(App&) {
  std::lock_guard lock(mutex_);
  if (grabber_) {
    for (const auto& [accelerator, registered] : registered_) grabber_->ungrab(accelerator);
  }
  registered_.clear();
  grabber_.reset();
}

std::vector<ipc::Command> GlobalShortcutComponent::commands() {
  using ipc::command;
  using ipc::CommandReply;
  using ipc::Runs;
  return {
      command("register", Runs::UiThread, {"shortcuts"},
              [this](App& app, ShortcutList list) -> CommandReply {
                return reply(register_shortcuts(app, list.texts));
              }),
      command("unregister", Runs::UiThread, {"shortcuts"},
              [this](App&, ShortcutList list) -> CommandReply {
                return reply(unregister_shortcuts(list.texts));
              }),
      command("is_registered", Runs::UiThread, {"shortcut"},
              [this](App&, std::string shortcut) -> CommandReply {
                // A parse error becomes the reply's error; otherwise the reply is a JSON boolean.
                auto registered = is_registered(shortcut);
                if (!registered) return std::unexpected(registered.error().message);
                return *registered;
              }),
  };
}

// The page script and the manifest are both looked up by name(), which is "global-shortcut".
std::optional<std::string> GlobalShortcutComponent::page_script() const {
  return ipc::component_page_script(name());
}

const acl::ManifestData* GlobalShortcutComponent::manifest() const {
  return acl::find_framework_manifest(name());
}

}  // namespace fw
