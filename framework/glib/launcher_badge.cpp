/*
 * Sends the launcher-entry Update signal that docks read for an application's badge. The object
 * path comes from a hash of the application URI. An absent count is sent as count 0 with
 * count-visible false, which hides the badge.
 */
#include "framework/glib/launcher_badge.hpp"

#include <gio/gio.h>

#include <string>

#include "framework/glib/gerror_message.hpp"

namespace fw::glib {

Result<> send_launcher_badge(std::string_view identifier, std::optional<int64_t> count) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return fail("no session bus: " + take_error_message(error));

  const std::string app_uri = "application://" + std::string(identifier) + ".desktop";
  const std::string object_path =
      "/com/canonical/unity/launcherentry/" + std::to_string(g_str_hash(app_uri.c_str()));
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  // Both keys always go together, so a shown badge of 5 is sent as count 5 and count-visible true.
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
  g_variant_builder_add(&properties, "{sv}", "count-visible",
                        g_variant_new_boolean(count.has_value()));
  gboolean sent = g_dbus_connection_emit_signal(
      bus, nullptr, object_path.c_str(), "com.canonical.Unity.LauncherEntry", "Update",
      g_variant_new("(sa{sv})", app_uri.c_str(), &properties), &error);
  // Queued on the shared connection, whose own thread sends it: waiting for the write would
  // hold the UI thread for nothing.
  g_object_unref(bus);
  if (!sent) return fail("failed to send the badge count: " + take_error_message(error));
  return {};
}

}  // namespace fw::glib
