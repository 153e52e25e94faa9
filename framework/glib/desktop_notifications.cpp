/*
 * Talks to the freedesktop notification service over the session bus with blocking GDBus calls,
 * each capped at CALL_TIMEOUT_MS. The constructor gets the bus and subscribes to
 * NotificationClosed. That signal reaches closed(), which hands the id to every handler added with
 * on_closed. show sends Notify and returns the id the server assigns, which close and the closed
 * handlers use. Without a session bus the object still exists, but available answers false and
 * show and close fail.
 */
#include "framework/glib/desktop_notifications.hpp"

#include <gio/gio.h>

#include <mutex>
#include <vector>

#include "framework/glib/gerror_message.hpp"

namespace fw::glib {

namespace {

constexpr const char* SERVICE = "org.freedesktop.Notifications";
constexpr const char* PATH = "/org/freedesktop/Notifications";
// A service that has not answered by then is treated as absent; the caller's thread waits no
// longer than this.
constexpr int CALL_TIMEOUT_MS = 3000;
// Notify's "expire_timeout" argument: -1 lets the server decide.
constexpr int32_t SERVER_DEFAULT_TIMEOUT = -1;

// The rowstride width * 4 assumes tightly packed RGBA rows, which show checks before calling this.
GVariant* image_data(const RgbaImage& icon) {
  GVariant* pixels = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon.rgba.data(),
                                               icon.rgba.size(), sizeof(uint8_t));
  // (width, height, rowstride, has alpha, bits per sample, channels, data)
  return g_variant_new("(iiibii@ay)", static_cast<int32_t>(icon.width),
                       static_cast<int32_t>(icon.height), static_cast<int32_t>(icon.width * 4),
                       TRUE, 8, 4, pixels);
}

class DesktopNotifications final : public NotificationService {
 public:
  DesktopNotifications() {
    // Errors are dropped on purpose: a null bus is the 'no service' state every method checks.
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus_) return;
    // Filtered by sender, interface, member and path, so only the service's own close signals
    // arrive. GDBus runs the callback in the thread-default main context of the thread that
    // subscribes here.
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_, SERVICE, SERVICE, "NotificationClosed", PATH, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char*,
           GVariant* parameters, gpointer self) {
          // g_variant_get needs the exact type, so a signal with other arguments is ignored rather
          // than read.
          if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
          guint32 id = 0, reason = 0;
          g_variant_get(parameters, "(uu)", &id, &reason);
          // this is the user data given below; the destructor unsubscribes before the object goes
          // away.
          static_cast<DesktopNotifications*>(self)->closed(id);
        },
        this, nullptr);
  }
  ~DesktopNotifications() override {
    if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    if (bus_) g_object_unref(bus_);
  }

  bool available() override {
    if (!bus_) return false;
    // The bus daemon's NameHasOwner only says whether someone owns the name now; it doesn't start
    // an activatable service.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", SERVICE), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr, nullptr);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
  }

  Result<uint32_t> show(const NotificationRequest& request) override {
    if (!bus_) return fail(ErrorCode::Unavailable, "no session bus for notifications");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (!request.app_id.empty()) {
      g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                            g_variant_new_string(request.app_id.c_str()));
    }
    // The image is added only when the buffer length matches width * height * 4, computed in
    // size_t. A 16 by 16 icon needs exactly 1024 bytes; any other length sends the notification
    // without it.
    if (request.icon && !request.icon->rgba.empty() &&
        request.icon->rgba.size() == size_t{request.icon->width} * request.icon->height * 4) {
      g_variant_builder_add(&hints, "{sv}", "image-data", image_data(*request.icon));
    }
    // A null-terminated empty array, passed as ^as: the notification offers no actions.
    const char* no_actions[] = {nullptr};
    GError* error = nullptr;
    // Notify's arguments: application name, replaces id 0 for a new notification, no icon name,
    // summary, body, actions, hints and expiry. NO_AUTO_START makes the call fail rather than
    // start a service that is not running.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, SERVICE, PATH, SERVICE, "Notify",
        g_variant_new("(susss^as@a{sv}i)", request.app_name.c_str(), 0u, "", request.title.c_str(),
                      request.body.c_str(), no_actions, g_variant_builder_end(&hints),
                      SERVER_DEFAULT_TIMEOUT),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, CALL_TIMEOUT_MS, nullptr, &error);
    if (!reply) {
      return fail(ErrorCode::Unavailable,
                  "the notification was not shown: " + take_error_message(error));
    }
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    return id;
  }

  Result<> close(uint32_t id) override {
    if (!bus_) return fail(ErrorCode::Unavailable, "no session bus for notifications");
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, SERVICE, PATH, SERVICE, "CloseNotification", g_variant_new("(u)", id), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, CALL_TIMEOUT_MS, nullptr, &error);
    // A null reply type accepts whatever the service answers; only a failed call counts as an
    // error.
    if (!reply) return fail("closing notification failed: " + take_error_message(error));
    g_variant_unref(reply);
    return {};
  }

  void on_closed(std::function<void(uint32_t)> handler) override {
    std::lock_guard lock(mutex_);
    handlers_.push_back(std::move(handler));
  }

 private:
  void closed(uint32_t id) {
    std::vector<std::function<void(uint32_t)>> handlers;
    {
      std::lock_guard lock(mutex_);
      handlers = handlers_;
    }
    // The copy taken under the lock lets a handler call on_closed without locking the mutex again.
    for (const auto& handler : handlers) handler(id);
  }

  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
  std::mutex mutex_;
  std::vector<std::function<void(uint32_t)>> handlers_;
};

}  // namespace

std::shared_ptr<NotificationService> make_desktop_notification_service() {
  return std::make_shared<DesktopNotifications>();
}

}  // namespace fw::glib
