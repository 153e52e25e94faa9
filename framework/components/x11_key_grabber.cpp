#include "framework/components/x11_key_grabber.hpp"

#include <X11/keysym.h>
#include <glib-unix.h>
#include <glib.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/core/log.hpp"

// In C: the XKB header names a field `explicit`, which C++ cannot compile.
extern "C" int fw_xcb_detectable_auto_repeat(xcb_connection_t* connection);

namespace fw {
namespace {

constexpr uint8_t kBadAccess = 10;

template <class T>
struct FreeReply {
  void operator()(T* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply<T>>;

bool is_wayland_session() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (type && std::string_view(type) == "wayland") || (wayland && *wayland);
}

class X11KeyGrabber final : public KeyGrabber {
 public:
  X11KeyGrabber(xcb_connection_t* connection, xcb_window_t root, Handler handler)
      : connection_(connection), root_(root), handler_(std::move(handler)) {}

  ~X11KeyGrabber() override {
    if (idle_) g_source_remove(idle_);
    if (watch_) g_source_remove(watch_);
    xcb_disconnect(connection_);
  }

  Result<> start() {
    // Detectable auto-repeat: a held key sends presses and one release at the end, instead of
    // a release and a press for every repeat.
    const bool detectable = fw_xcb_detectable_auto_repeat(connection_) != 0;
    if (!detectable) {
      log::warn(
          "the X server reports a held key as repeated presses and releases: so will a held "
          "shortcut");
    }
    read_keyboard_mapping();
    watch_ = g_unix_fd_add(xcb_get_file_descriptor(connection_), G_IO_IN, &X11KeyGrabber::readable,
                           this);
    return {};
  }

  Result<> grab(const Accelerator& accelerator) override {
    auto keycode = keycode_of(accelerator.keysym);
    if (!keycode) return fail(ErrorCode::Unavailable, "no key of this keyboard makes it");
    const uint16_t modifiers = mask_of(accelerator.modifiers);
    std::vector<xcb_void_cookie_t> cookies;
    for (uint16_t variant : lock_variants()) {
      cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, modifiers | variant, *keycode,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    // Each grab is checked before this returns: a combination another client holds answers
    // BadAccess, and then none of its variants stays grabbed.
    std::optional<uint8_t> refused;
    for (auto cookie : cookies) {
      if (Reply<xcb_generic_error_t> error{xcb_request_check(connection_, cookie)}) {
        refused = refused.value_or(error->error_code);
      }
    }
    schedule_drain();
    if (refused) {
      ungrab_key(*keycode, modifiers);
      xcb_flush(connection_);
      if (*refused == kBadAccess) {
        return fail(ErrorCode::NotAllowed, "another program holds this key combination");
      }
      return fail(ErrorCode::Failed,
                  "the X server refused the grab (error " + std::to_string(*refused) + ")");
    }
    grabbed_[{*keycode, modifiers}] = accelerator;
    return {};
  }

  void ungrab(const Accelerator& accelerator) override {
    auto keycode = keycode_of(accelerator.keysym);
    if (!keycode) return;
    const uint16_t modifiers = mask_of(accelerator.modifiers);
    ungrab_key(*keycode, modifiers);
    grabbed_.erase({*keycode, modifiers});
    std::erase_if(held_, [&](const auto& entry) { return entry.second == accelerator; });
    xcb_flush(connection_);
  }

 private:
  static gboolean readable(gint, GIOCondition, gpointer self) {
    return static_cast<X11KeyGrabber*>(self)->drain() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }

  // Events a reply brought along wait in the connection's queue, where the descriptor no longer
  // shows them: read them from the loop soon after each request.
  void schedule_drain() {
    if (idle_) return;
    idle_ = g_idle_add(
        [](gpointer self) -> gboolean {
          auto* grabber = static_cast<X11KeyGrabber*>(self);
          grabber->idle_ = 0;
          grabber->drain();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  // Reads every waiting event; false once the connection is lost.
  bool drain() {
    while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
      Reply<xcb_generic_event_t> event(raw);
      const uint8_t type = event->response_type & 0x7f;
      if (type == XCB_KEY_PRESS) {
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(raw);
        auto found = grabbed_.find({key->detail, uint16_t(key->state & kModifierMask)});
        if (found == grabbed_.end()) continue;
        held_[key->detail] = found->second;
        handler_(found->second, KeyState::Pressed);
      } else if (type == XCB_KEY_RELEASE) {
        // By key alone: the modifiers may have been let go first.
        auto* key = reinterpret_cast<xcb_key_release_event_t*>(raw);
        auto found = held_.find(key->detail);
        if (found == held_.end()) continue;
        const Accelerator accelerator = found->second;
        held_.erase(found);
        handler_(accelerator, KeyState::Released);
      } else if (type == XCB_MAPPING_NOTIFY) {
        read_keyboard_mapping();
      }
    }
    if (xcb_connection_has_error(connection_)) {
      log::warn("the X connection of the global shortcuts was lost");
      // Removed here, not only by returning false: reached from the idle read, the watch would
      // otherwise stay registered and could fire after this grabber is gone.
      if (watch_) g_source_remove(std::exchange(watch_, 0));
      return false;
    }
    return true;
  }

  void ungrab_key(xcb_keycode_t keycode, uint16_t modifiers) {
    for (uint16_t variant : lock_variants()) {
      xcb_ungrab_key(connection_, keycode, root_, modifiers | variant);
    }
  }

  // The combination as it is pressed with Caps Lock, Num Lock or both on, too.
  std::array<uint16_t, 4> lock_variants() const {
    return {0, XCB_MOD_MASK_LOCK, num_lock_mask_, uint16_t(XCB_MOD_MASK_LOCK | num_lock_mask_)};
  }

  static uint16_t mask_of(uint32_t modifiers) {
    uint16_t mask = 0;
    if (modifiers & MODIFIER_SHIFT) mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & MODIFIER_CONTROL) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & MODIFIER_ALT) mask |= XCB_MOD_MASK_1;
    if (modifiers & MODIFIER_SUPER) mask |= XCB_MOD_MASK_4;
    return mask;
  }

  std::optional<xcb_keycode_t> keycode_of(uint32_t keysym) const {
    for (size_t i = 0; i < keysyms_.size(); ++i) {
      if (keysyms_[i] == keysym) return xcb_keycode_t(min_keycode_ + i / keysyms_per_keycode_);
    }
    return std::nullopt;
  }

  void read_keyboard_mapping() {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    min_keycode_ = setup->min_keycode;
    const uint8_t count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, min_keycode_, count), nullptr));
    keysyms_.clear();
    if (mapping) {
      keysyms_per_keycode_ = mapping->keysyms_per_keycode ? mapping->keysyms_per_keycode : 1;
      const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
      keysyms_.assign(keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
    }
    // Num Lock is whichever modifier its key is mapped to (Mod2 on most keyboards).
    num_lock_mask_ = XCB_MOD_MASK_2;
    auto num_lock = keycode_of(XK_Num_Lock);
    Reply<xcb_get_modifier_mapping_reply_t> modifiers(xcb_get_modifier_mapping_reply(
        connection_, xcb_get_modifier_mapping(connection_), nullptr));
    if (num_lock && modifiers) {
      const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(modifiers.get());
      for (int i = 0; i < 8 * modifiers->keycodes_per_modifier; ++i) {
        if (keycodes[i] == *num_lock)
          num_lock_mask_ = uint16_t(1u << (i / modifiers->keycodes_per_modifier));
      }
    }
  }

  static constexpr uint16_t kModifierMask =
      XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

  xcb_connection_t* connection_;
  xcb_window_t root_;
  Handler handler_;
  guint watch_ = 0;
  guint idle_ = 0;
  xcb_keycode_t min_keycode_ = 8;
  uint8_t keysyms_per_keycode_ = 1;
  std::vector<xcb_keysym_t> keysyms_;
  uint16_t num_lock_mask_ = XCB_MOD_MASK_2;
  // (keycode, modifier mask) -> the combination grabbed for it.
  std::map<std::pair<xcb_keycode_t, uint16_t>, Accelerator> grabbed_;
  // Keys whose press was reported and whose release was not yet, by keycode.
  std::map<xcb_keycode_t, Accelerator> held_;
};

}  // namespace

Result<std::unique_ptr<KeyGrabber>> open_x11_key_grabber(KeyGrabber::Handler handler) {
  if (is_wayland_session()) {
    return fail(ErrorCode::Unavailable,
                "global shortcuts are not available in a Wayland session: it does not let "
                "programs grab keys");
  }
  int screen_number = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return fail(ErrorCode::Unavailable, "global shortcuts need an X11 display, and none answers");
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) {
    xcb_disconnect(connection);
    return fail(ErrorCode::Unavailable,
                "the X display has no screen " + std::to_string(screen_number));
  }
  auto grabber =
      std::make_unique<X11KeyGrabber>(connection, screens.data->root, std::move(handler));
  FW_TRY(grabber->start());
  return std::unique_ptr<KeyGrabber>(std::move(grabber));
}

}  // namespace fw
