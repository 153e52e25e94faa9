/*
 * Publishes the tray icon as a D-Bus object on the session bus, using the interface described in
 * ITEM_XML at ITEM_PATH and a libdbusmenu menu at MENU_PATH. build_status_notifier_item puts the
 * item in a shared_ptr and then calls start. start checks that a watcher owns its name, exports
 * the object and the menu, claims a per-process well-known name and registers that name with the
 * watcher. It then watches the watcher name so it can register again with each new owner. Hosts
 * read state through on_get_property and send clicks through on_method, both forwarded to member
 * functions. The setters change tooltip_ and icon_ and emit change signals so hosts read the
 * properties again. Menu clicks return through on_item_activated with one MenuEntry per item.
 */
#include "framework/glib/status_notifier_item.hpp"

#include <gio/gio.h>
#include <libdbusmenu-glib/dbusmenu-glib.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/core/log.hpp"
#include "framework/glib/gerror_message.hpp"

namespace fw::glib {

namespace {

// The watcher's well-known name also serves as its interface name in the
// RegisterStatusNotifierItem calls below.
constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";
constexpr const char* ITEM_PATH = "/StatusNotifierItem";
// The object path of menu_server_; the Menu property points hosts here only when the request has a
// menu.
constexpr const char* MENU_PATH = "/MenuBar";
// A tray host that does not answer within this time is treated as absent.
constexpr int WATCHER_CALL_TIMEOUT_MS = 2000;

// Introspection data for the single exported interface. start registers interfaces[0] of this
// node, so this interface must stay first. The vtable has no set_property, so every property is
// read-only in practice.
constexpr const char* ITEM_XML = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// An a(iiay) pixmap list: StatusNotifierItem's IconPixmap is ARGB32 in network byte order.
GVariant* pixmaps(const std::optional<RgbaImage>& image) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  // Computed in size_t; without an image the count is zero.
  const size_t pixels = image ? size_t{image->width} * image->height : 0;
  // An empty image, or an rgba buffer shorter than four bytes per pixel, yields an empty list
  // instead of reading past the buffer; a 2x2 image, for example, needs at least 16 bytes.
  if (image && pixels > 0 && image->rgba.size() >= pixels * 4) {
    std::vector<uint8_t> argb(pixels * 4);
    // Each pixel moves from R,G,B,A order to A,R,G,B: the stored bytes (10,20,30,255) become
    // (255,10,20,30).
    for (size_t i = 0; i < pixels; ++i) {
      argb[i * 4] = image->rgba[i * 4 + 3];
      argb[i * 4 + 1] = image->rgba[i * 4];
      argb[i * 4 + 2] = image->rgba[i * 4 + 1];
      argb[i * 4 + 3] = image->rgba[i * 4 + 2];
    }
    // The bytes are copied into the variant, so argb may go out of scope; the floating variant is
    // consumed by the builder through @ay.
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), sizeof(uint8_t));
    g_variant_builder_add(&list, "(ii@ay)", static_cast<int32_t>(image->width),
                          static_cast<int32_t>(image->height), bytes);
  }
  // Always returns a well-formed a(iiay), possibly empty, so callers can embed it directly in
  // replies.
  return g_variant_builder_end(&list);
}

// Keeps the bus-facing name legal: letters, digits and underscores only.
std::string bus_name_element(const std::string& id) {
  // Each input byte maps to exactly one output byte, so the length is kept: "my-app.1" becomes
  // "my_app_1", and a two-byte UTF-8 letter becomes "__". An empty id gives an empty element.
  std::string element;
  for (char c : id) {
    const bool legal =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    element += legal ? c : '_';
  }
  return element;
}

// Writes a MenuItemState onto an exported item; it runs once at export time and again on the main
// context after each observed change.
void apply_state(DbusmenuMenuitem* item, const MenuItemState& state) {
  if (state.kind == MenuItemKind::Separator) {
    dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE,
                                   DBUSMENU_CLIENT_TYPES_SEPARATOR);
    // A separator gets only its type; its label, enabled and toggle properties are left unset.
    return;
  }
  dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, state.text.c_str());
  dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, state.enabled);
  // Only Check items get toggle properties.
  if (state.kind == MenuItemKind::Check) {
    dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE,
                                   DBUSMENU_MENUITEM_TOGGLE_CHECK);
    dbusmenu_menuitem_property_set_int(item, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                       state.checked ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED
                                                     : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
  }
}

// Owns every bus resource the tray icon uses. enable_shared_from_this is needed because
// export_menu captures weak_from_this in menu observers, and that pointer is only non-empty once a
// shared_ptr owns the object.
class StatusNotifierItem final : public TrayBackend,
                                 public std::enable_shared_from_this<StatusNotifierItem> {
 public:
  // tooltip_ and icon_ copy from request_ after the request has been moved in, which works only
  // because request_ is declared before them.
  explicit StatusNotifierItem(TrayRequest request)
      : request_(std::move(request)), tooltip_(request_.tooltip), icon_(request_.icon) {}
  ~StatusNotifierItem() override;

  Result<> start();
  Result<> set_tooltip(const std::string& tooltip) override;
  Result<> set_icon(const std::optional<RgbaImage>& icon) override;

 private:
  // One entry per exported menu item. It is heap-allocated so its address, passed as signal user
  // data, stays fixed when entries_ grows.
  struct MenuEntry {
    StatusNotifierItem* owner;
    MenuItem item;
    DbusmenuMenuitem* exported;
  };

  void export_menu();
  void emit_signal(const char* name);
  GVariant* property(const char* name) const;
  void method(const char* name, GVariant* parameters, GDBusMethodInvocation* invocation);
  void watcher_appeared(const char* owner);
  void register_with_watcher_async();

  static void on_method(GDBusConnection*, const char*, const char*, const char*,
                        const char* method_name, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                   const char* property_name, GError**, gpointer self);
  static void on_item_activated(DbusmenuMenuitem*, guint, gpointer entry);

  TrayRequest request_;
  std::string tooltip_;
  std::optional<RgbaImage> icon_;
  // The well-known name claimed in start. It is empty unless the claim succeeded, which tells the
  // destructor whether to release it.
  std::string bus_name_;
  // The watcher's unique name the item is registered with; empty while the watcher is away.
  std::string registered_owner_;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* introspection_ = nullptr;
  // Zero until the object is registered; the destructor unregisters only a nonzero id.
  guint object_id_ = 0;
  // Zero until start has finished registering; the destructor unwatches only a nonzero id.
  guint watch_id_ = 0;
  DbusmenuServer* menu_server_ = nullptr;
  DbusmenuMenuitem* menu_root_ = nullptr;
  std::vector<std::unique_ptr<MenuEntry>> entries_;
};

// Tears down roughly in reverse order of start. Watching stops first so no watcher callback
// reaches this object. Activation handlers whose data points into entries_ are disconnected next,
// then the menu is dropped, the object is unexported, the name is released and the bus is dropped.
StatusNotifierItem::~StatusNotifierItem() {
  if (watch_id_) g_bus_unwatch_name(watch_id_);
  for (auto& entry : entries_) {
    // Disconnects by the entry pointer used as user data, so a later activation cannot reach a
    // freed MenuEntry.
    g_signal_handlers_disconnect_by_data(entry->exported, entry.get());
  }
  if (menu_root_) g_object_unref(menu_root_);
  if (menu_server_) g_object_unref(menu_server_);
  if (bus_ && object_id_) g_dbus_connection_unregister_object(bus_, object_id_);
  if (bus_ && !bus_name_.empty()) {
    // There is no callback and no reply type, so the destructor does not wait for the bus to
    // answer.
    g_dbus_connection_call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "ReleaseName",
                           g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           -1, nullptr, nullptr, nullptr);
  }
  if (introspection_) g_dbus_node_info_unref(introspection_);
  if (bus_) g_object_unref(bus_);
}

Result<> StatusNotifierItem::start() {
  GError* error = nullptr;
  // Blocking call; on failure take_error_message consumes error.
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus_) {
    return fail(ErrorCode::Unavailable,
                "no session bus for the tray: " + take_error_message(error));
  }

  // No watcher, no tray host: an icon registered nowhere would leave the program unreachable.
  GVariant* owner = g_dbus_connection_call_sync(
      bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", WATCHER_NAME), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
      WATCHER_CALL_TIMEOUT_MS, nullptr, &error);
  // Any failure ends here, including a name with no owner and the timeout.
  if (!owner) {
    g_clear_error(&error);
    return fail(ErrorCode::Unavailable,
                "no StatusNotifierWatcher on the session bus, so no tray host can show the icon");
  }
  const char* owner_name = nullptr;
  // &s borrows the string from the variant, so it is copied into watcher_owner before the variant
  // is released.
  g_variant_get(owner, "(&s)", &owner_name);
  std::string watcher_owner = owner_name;
  g_variant_unref(owner);

  introspection_ = g_dbus_node_info_new_for_xml(ITEM_XML, &error);
  if (!introspection_) return fail("tray interface description: " + take_error_message(error));
  // Static so the vtable outlives the registration; this is passed as user data, and the static
  // callbacks cast it back.
  static const GDBusInterfaceVTable vtable = {on_method, on_get_property, nullptr, {}};
  object_id_ = g_dbus_connection_register_object(bus_, ITEM_PATH, introspection_->interfaces[0],
                                                 &vtable, this, nullptr, &error);
  // On any early return the destructor still frees introspection_ and the bus, since their fields
  // are already set.
  if (!object_id_) return fail("exporting the tray icon: " + take_error_message(error));

  // Exported before the name is claimed, so the menu path already exists when a host can first
  // reach the item.
  export_menu();

  // The well-known name StatusNotifierItem hosts expect: org.kde.StatusNotifierItem-<pid>-<id>.
  bus_name_ = std::string(ITEM_INTERFACE) + "-" + std::to_string(getpid()) + "-" +
              bus_name_element(request_.id);
  // With pid 4242 and id "my.app", the name is "org.kde.StatusNotifierItem-4242-my_app".
  GVariant* requested = g_dbus_connection_call_sync(
      bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", bus_name_.c_str(), 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, WATCHER_CALL_TIMEOUT_MS, nullptr, &error);
  guint32 reply = 0;
  if (requested) {
    g_variant_get(requested, "(u)", &reply);
    g_variant_unref(requested);
  }
  // reply stays 0 when the call itself failed, so a bus error and a non-primary answer both land
  // here. Clearing bus_name_ stops the destructor from releasing a name this process does not own.
  if (reply != 1 /* primary owner */) {
    std::string why = requested ? "the name is taken" : take_error_message(error);
    bus_name_.clear();
    return fail("owning the tray icon's bus name: " + why);
  }

  // Synchronous, so the item is registered before start returns; it passes the well-known name
  // just claimed.
  GVariant* registered = g_dbus_connection_call_sync(
      bus_, WATCHER_NAME, WATCHER_PATH, WATCHER_NAME, "RegisterStatusNotifierItem",
      g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
      WATCHER_CALL_TIMEOUT_MS, nullptr, &error);
  if (!registered) {
    return fail(ErrorCode::Unavailable,
                "the StatusNotifierWatcher refused the tray icon: " + take_error_message(error));
  }
  g_variant_unref(registered);
  // Recorded so watcher_appeared skips the owner start has already registered with when GDBus
  // reports it.
  registered_owner_ = watcher_owner;

  // A panel restart replaces the watcher: register again with each new one.
  watch_id_ = g_bus_watch_name_on_connection(
      bus_, WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char* owner, gpointer self) {
        // GDBus reports the current owner and every later one here.
        static_cast<StatusNotifierItem*>(self)->watcher_appeared(owner);
      },
      [](GDBusConnection*, const char*, gpointer self) {
        // Clearing it lets watcher_appeared register with whichever owner comes next.
        static_cast<StatusNotifierItem*>(self)->registered_owner_.clear();
      },
      this, nullptr);
  return {};
}

// Builds a flat menu under menu_root_, one child per request item, and hands the root to
// menu_server_. With no menu in the request the root has no children.
void StatusNotifierItem::export_menu() {
  menu_server_ = dbusmenu_server_new(MENU_PATH);
  menu_root_ = dbusmenu_menuitem_new();
  if (request_.menu) {
    // Empty unless this object is already owned by a shared_ptr; in that case observed changes are
    // never applied.
    std::weak_ptr<StatusNotifierItem> weak = weak_from_this();
    for (auto& item : request_.menu->items) {
      DbusmenuMenuitem* exported = dbusmenu_menuitem_new();
      apply_state(exported, item.state());
      dbusmenu_menuitem_child_append(menu_root_, exported);
      auto entry = std::make_unique<MenuEntry>(MenuEntry{this, item, exported});
      // entry.get() stays valid after the move into entries_, and the destructor disconnects this
      // handler before entries_ is freed.
      g_signal_connect(exported, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                       G_CALLBACK(on_item_activated), entry.get());
      // Item changes may come from any thread; the exported menu lives on the UI thread. The
      // root keeps `exported` alive while the item is.
      item.observe([weak, exported](const MenuItemState& state) {
        // Carries a copy of the state to the main context, so the change can run later on another
        // thread.
        struct Change {
          std::weak_ptr<StatusNotifierItem> owner;
          DbusmenuMenuitem* item;
          MenuItemState state;
        };
        // nullptr targets the default main context. The task runs at once if this thread can own
        // that context and is queued otherwise; the destroy notify frees Change in both cases.
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
              auto* change = static_cast<Change*>(data);
              // If the item has been destroyed the change is dropped, since menu_root_ and its
              // children may already be gone.
              if (change->owner.lock()) apply_state(change->item, change->state);
              return G_SOURCE_REMOVE;
            },
            new Change{weak, exported, state},
            [](gpointer data) { delete static_cast<Change*>(data); });
      });
      g_object_unref(exported);  // the root holds it
      entries_.push_back(std::move(entry));
    }
  }
  dbusmenu_server_set_root(menu_server_, menu_root_);
}

// Reads the item's state at click time rather than the state that was exported.
void StatusNotifierItem::on_item_activated(DbusmenuMenuitem*, guint, gpointer data) {
  auto* entry = static_cast<MenuEntry*>(data);
  const MenuItemState state = entry->item.state();
  // A host may send a click for an item the menu shows disabled; a disabled item is not a choice.
  if (state.kind == MenuItemKind::Separator || !state.enabled) return;
  // Reports the item's id; nothing happens when the request has no menu handler.
  if (entry->owner->request_.on_menu_event) entry->owner->request_.on_menu_event(state.id);
}

void StatusNotifierItem::watcher_appeared(const char* owner) {
  // A null owner is ignored, and so is the owner already registered with, for example the one
  // start used.
  if (!owner || registered_owner_ == owner) return;
  // Set before the async call completes, so a failed registration is only logged and is not
  // retried until the owner changes again.
  registered_owner_ = owner;
  register_with_watcher_async();
}

// Asynchronous so a slow watcher does not block the main context. The callback gets no user data
// and never touches this object, which may be gone by the time it runs.
void StatusNotifierItem::register_with_watcher_async() {
  g_dbus_connection_call(
      bus_, WATCHER_NAME, WATCHER_PATH, WATCHER_NAME, "RegisterStatusNotifierItem",
      g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
      WATCHER_CALL_TIMEOUT_MS, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) {
          g_variant_unref(reply);
        } else {
          log::warn("registering the tray icon again failed: " + take_error_message(error));
        }
      },
      nullptr);
}

Result<> StatusNotifierItem::set_tooltip(const std::string& tooltip) {
  // Hosts repaint on every signal: an unchanged tooltip sends none.
  if (tooltip == tooltip_) return {};
  tooltip_ = tooltip;
  emit_signal("NewToolTip");
  return {};
}

// Emits NewIcon on every call, even with the same image; hosts then read IconPixmap again through
// property.
Result<> StatusNotifierItem::set_icon(const std::optional<RgbaImage>& icon) {
  icon_ = icon;
  emit_signal("NewIcon");
  return {};
}

// Broadcast to no fixed destination from ITEM_PATH. Failures are only logged, so the setters
// always return success.
void StatusNotifierItem::emit_signal(const char* name) {
  GError* error = nullptr;
  if (!g_dbus_connection_emit_signal(bus_, nullptr, ITEM_PATH, ITEM_INTERFACE, name, nullptr,
                                     &error)) {
    log::warn(std::string("tray signal ") + name + " failed: " + take_error_message(error));
  }
}

// Builds a new floating variant for each read. Names not matched below fall through to an empty
// string, which covers IconThemePath and the icon and movie names.
GVariant* StatusNotifierItem::property(const char* name) const {
  const std::string_view property = name;
  if (property == "Category") return g_variant_new_string("ApplicationStatus");
  // Falls back to request_.id when no application id is set.
  if (property == "Id") {
    return g_variant_new_string(
        (request_.application_id.empty() ? request_.id : request_.application_id).c_str());
  }
  if (property == "Title") return g_variant_new_string(request_.title.c_str());
  if (property == "Status") return g_variant_new_string("Active");
  if (property == "WindowId") return g_variant_new_int32(0);
  if (property == "IconPixmap") return pixmaps(icon_);
  if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") {
    return pixmaps(std::nullopt);
  }
  if (property == "ToolTip") {
    // The tooltip struct is icon name, icon pixmaps, title and description; only the title slot
    // carries tooltip_.
    return g_variant_new("(s@a(iiay)ss)", "", pixmaps(std::nullopt), tooltip_.c_str(), "");
  }
  // ItemIsMenu asks the host to open the menu on a left click instead of calling Activate.
  if (property == "ItemIsMenu") return g_variant_new_boolean(request_.menu_on_left_click);
  // "/" is the path given when there is no menu.
  if (property == "Menu") return g_variant_new_object_path(request_.menu ? MENU_PATH : "/");
  return g_variant_new_string("");  // the icon, theme and movie names: none
}

void StatusNotifierItem::method(const char* name, GVariant* parameters,
                                GDBusMethodInvocation* invocation) {
  const std::string_view method = name;
  // Answer first: the handler may take a while (showing a window), the host need not wait.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // Scroll carries (is) rather than (ii), so it must return before the unpacking below; it is
  // answered but otherwise ignored.
  if (method == "Scroll" || !request_.on_icon_event) return;
  int32_t x = 0, y = 0;
  // ContextMenu, Activate and SecondaryActivate all take (ii), and GDBus checks incoming arguments
  // against ITEM_XML before this runs.
  g_variant_get(parameters, "(ii)", &x, &y);
  TrayIconEvent event;
  event.id = request_.id;
  event.position = {x, y};
  // Activate is a left click, SecondaryActivate a middle one, ContextMenu a right one; hosts
  // call them when the button is released.
  event.button = method == "Activate"            ? MouseButton::Left
                 : method == "SecondaryActivate" ? MouseButton::Middle
                                                 : MouseButton::Right;
  event.button_state = MouseButtonState::Up;
  // Runs synchronously, after the host has already had its reply.
  request_.on_icon_event(event);
}

void StatusNotifierItem::on_method(GDBusConnection*, const char*, const char*, const char*,
                                   const char* method_name, GVariant* parameters,
                                   GDBusMethodInvocation* invocation, gpointer self) {
  static_cast<StatusNotifierItem*>(self)->method(method_name, parameters, invocation);
}

GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const char*, const char*,
                                              const char*, const char* property_name, GError**,
                                              gpointer self) {
  return static_cast<const StatusNotifierItem*>(self)->property(property_name);
}

}  // namespace

// make_shared must come before start, because export_menu uses weak_from_this. If start fails,
// item is released here and the destructor undoes whatever start had done.
Result<std::shared_ptr<TrayBackend>> build_status_notifier_item(TrayRequest request) {
  auto item = std::make_shared<StatusNotifierItem>(std::move(request));
  FW_TRY(item->start());
  return std::shared_ptr<TrayBackend>(std::move(item));
}

}  // namespace fw::glib
