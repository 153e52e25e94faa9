/*
 * Holds the built-in permission catalogues as constant tables and hands them out. Each part has a
 * sorted list of command names and a default set of permission identifiers in the
 * "allow-<command>" form that build_manifest generates. The lists are joined under their keys in
 * one ManifestData array kept in key order. framework_manifests returns that whole array, and
 * find_framework_manifest scans it for an exact key. Everything lives in static storage, so the
 * spans, pointers and views handed out stay valid for the whole run.
 */
#include "framework/acl/framework_manifests.hpp"

#include <array>
#include <string_view>

namespace fw::acl {
namespace {

using Names = std::string_view[];

// Commands are listed in identifier order; default-set members in their stored order.

constexpr Names autostart_commands = {"disable", "enable", "is_enabled"};
// Each member names a permission that build_manifest generates from a command above: "allow-"
// followed by the command with "_" written as "-". The order here is the default set's stored
// order, not the command order.
constexpr Names autostart_default = {"allow-enable", "allow-disable", "allow-is-enabled"};

// The "core" manifest declares no commands. Its default set only refers to the default sets of the
// nine core parts, in the "<manifest key>:<identifier>" form. For example, "core:path:default"
// means identifier "default" in manifest "core:path".
constexpr Names core_default = {
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default",
};

// Pages call these as "plugin:app|<name>", because command_key drops the "core:" prefix of
// "core:app".
constexpr Names app_commands = {
    "app_hide",
    "app_show",
    "bundle_type",
    "default_window_icon",
    "exit",
    "fetch_data_store_identifiers",
    "identifier",
    "name",
    "register_listener",
    "remove_data_store",
    "remove_listener",
    "set_app_theme",
    "set_dock_visibility",
    "supports_multiple_windows",
    "toolkit_version",
    "version",
};
// Eight of the sixteen commands. app_hide, app_show, default_window_icon, exit, the data-store
// commands, set_app_theme and set_dock_visibility are not in the default set.
constexpr Names app_default = {
    "allow-version",         "allow-name",
    "allow-toolkit-version", "allow-identifier",
    "allow-bundle-type",     "allow-register-listener",
    "allow-remove-listener", "allow-supports-multiple-windows",
};

constexpr Names event_commands = {"emit", "emit_to", "listen", "unlisten"};
// All four event commands are default members.
constexpr Names event_default = {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"};

constexpr Names image_commands = {"from_bytes", "from_path", "new", "rgba", "size"};
// All five image commands are default members.
constexpr Names image_default = {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba",
                                 "allow-size"};

constexpr Names menu_commands = {
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
};
// All twenty-two menu commands are in the default set, in a different order.
constexpr Names menu_default = {
    "allow-new",
    "allow-append",
    "allow-prepend",
    "allow-insert",
    "allow-remove",
    "allow-remove-at",
    "allow-items",
    "allow-get",
    "allow-popup",
    "allow-create-default",
    "allow-set-as-app-menu",
    "allow-set-as-window-menu",
    "allow-text",
    "allow-set-text",
    "allow-is-enabled",
    "allow-set-enabled",
    "allow-set-accelerator",
    "allow-set-as-windows-menu-for-nsapp",
    "allow-set-as-help-menu-for-nsapp",
    "allow-is-checked",
    "allow-set-checked",
    "allow-set-icon",
};

constexpr Names path_commands = {"basename", "dirname",   "extname", "is_absolute",
                                 "join",     "normalize", "resolve", "resolve_directory"};
// All eight path commands are default members.
constexpr Names path_default = {
    "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
    "allow-dirname",           "allow-extname", "allow-basename",  "allow-is-absolute",
};

constexpr Names resources_commands = {"close"};
constexpr Names resources_default = {"allow-close"};

constexpr Names tray_commands = {
    "get_by_id",
    "new",
    "remove_by_id",
    "set_icon",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_menu",
    "set_show_menu_on_left_click",
    "set_temp_dir_path",
    "set_title",
    "set_tooltip",
    "set_visible",
};
// All twelve tray commands are default members.
constexpr Names tray_default = {
    "allow-new",
    "allow-get-by-id",
    "allow-remove-by-id",
    "allow-set-icon",
    "allow-set-menu",
    "allow-set-tooltip",
    "allow-set-title",
    "allow-set-visible",
    "allow-set-temp-dir-path",
    "allow-set-icon-as-template",
    "allow-set-icon-with-as-template",
    "allow-set-show-menu-on-left-click",
};

// permission_suffix turns "create_webview_window" into "create-webview-window", so this command
// yields "allow-create-webview-window" and "deny-create-webview-window".
constexpr Names webview_commands = {
    "clear_all_browsing_data",
    "create_webview",
    "create_webview_window",
    "get_all_webviews",
    "internal_toggle_devtools",
    "print",
    "reparent",
    "set_webview_auto_resize",
    "set_webview_background_color",
    "set_webview_focus",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "webview_close",
    "webview_hide",
    "webview_position",
    "webview_show",
    "webview_size",
};
// The queries and the developer-tools toggle only.
constexpr Names webview_default = {"allow-get-all-webviews", "allow-webview-position",
                                   "allow-webview-size", "allow-internal-toggle-devtools"};

// "internal_toggle_maximize" yields "allow-internal-toggle-maximize", which is the identifier
// window_default lists.
constexpr Names window_commands = {
    "activity_name",
    "available_monitors",
    "center",
    "close",
    "create",
    "current_monitor",
    "cursor_position",
    "destroy",
    "get_all_windows",
    "hide",
    "inner_position",
    "inner_size",
    "internal_toggle_maximize",
    "is_always_on_top",
    "is_closable",
    "is_decorated",
    "is_enabled",
    "is_focused",
    "is_fullscreen",
    "is_maximizable",
    "is_maximized",
    "is_minimizable",
    "is_minimized",
    "is_resizable",
    "is_visible",
    "maximize",
    "minimize",
    "monitor_from_point",
    "outer_position",
    "outer_size",
    "primary_monitor",
    "request_user_attention",
    "scale_factor",
    "scene_identifier",
    "set_always_on_bottom",
    "set_always_on_top",
    "set_background_color",
    "set_badge_count",
    "set_badge_label",
    "set_closable",
    "set_content_protected",
    "set_cursor_grab",
    "set_cursor_icon",
    "set_cursor_position",
    "set_cursor_visible",
    "set_decorations",
    "set_effects",
    "set_enabled",
    "set_focus",
    "set_focusable",
    "set_fullscreen",
    "set_fullscreen_on_monitor",
    "set_icon",
    "set_ignore_cursor_events",
    "set_max_size",
    "set_maximizable",
    "set_min_size",
    "set_minimizable",
    "set_overlay_icon",
    "set_position",
    "set_progress_bar",
    "set_resizable",
    "set_shadow",
    "set_simple_fullscreen",
    "set_size",
    "set_size_constraints",
    "set_skip_taskbar",
    "set_theme",
    "set_title",
    "set_title_bar_style",
    "set_visible_on_all_workspaces",
    "show",
    "start_dragging",
    "start_resize_dragging",
    "theme",
    "title",
    "toggle_maximize",
    "unmaximize",
    "unminimize",
};
// The read-only queries and the maximise toggle of the drag region.
constexpr Names window_default = {
    "allow-get-all-windows",    "allow-scale-factor",
    "allow-inner-position",     "allow-outer-position",
    "allow-inner-size",         "allow-outer-size",
    "allow-is-fullscreen",      "allow-is-minimized",
    "allow-is-maximized",       "allow-is-focused",
    "allow-is-decorated",       "allow-is-resizable",
    "allow-is-maximizable",     "allow-is-minimizable",
    "allow-is-closable",        "allow-is-visible",
    "allow-is-enabled",         "allow-title",
    "allow-current-monitor",    "allow-primary-monitor",
    "allow-monitor-from-point", "allow-available-monitors",
    "allow-cursor-position",    "allow-theme",
    "allow-is-always-on-top",   "allow-activity-name",
    "allow-scene-identifier",   "allow-internal-toggle-maximize",
};

constexpr Names deep_link_commands = {"get_current", "is_registered", "register", "unregister"};
// Only the query is default. register and unregister are left out of the default set.
constexpr Names deep_link_default = {"allow-get-current"};

constexpr Names global_shortcut_commands = {"is_registered", "register", "register_all",
                                            "unregister", "unregister_all"};
// Written as an empty span, not omitted, so the manifest has a default set with no members instead
// of none. An array of unknown bound with empty braces would have zero length, which the language
// rejects.
constexpr std::span<const std::string_view> global_shortcut_default = {};

constexpr Names notification_commands = {
    "batch",
    "cancel",
    "check_permissions",
    "create_channel",
    "delete_channel",
    "get_active",
    "get_pending",
    "is_permission_granted",
    "list_channels",
    "notify",
    "permission_state",
    "register_action_types",
    "register_listener",
    "remove_active",
    "remove_listener",
    "request_permission",
    "show",
};
constexpr Names notification_default = {
    "allow-is-permission-granted",
    "allow-request-permission",
    "allow-notify",
    "allow-register-action-types",
    "allow-register-listener",
    "allow-remove-listener",
    "allow-cancel",
    "allow-get-pending",
    "allow-remove-active",
    "allow-get-active",
    "allow-check-permissions",
    "allow-show",
    "allow-batch",
    "allow-list-channels",
    "allow-delete-channel",
    "allow-create-channel",
    "allow-permission-state",
};

constexpr Names opener_commands = {"open_path", "open_url", "reveal_item_in_dir"};
// open_path is left out of the default set. "allow-default-urls" is not generated from a command;
// it is the scoped permission defined below.
constexpr Names opener_default = {"allow-open-url", "allow-reveal-item-in-dir",
                                  "allow-default-urls"};
// Each entry becomes one JSON object, such as {"url": "mailto:*"}, in the scope allow list of
// "allow-default-urls".
constexpr ScopeEntryData opener_default_urls[] = {
    {"url", "mailto:*"},
    {"url", "tel:*"},
    {"url", "http://*"},
    {"url", "https://*"},
};
// The identifier matches the default-set member above, and the permission carries scope values
// only, with no command.
constexpr ScopedPermissionData opener_scoped[] = {{"allow-default-urls", opener_default_urls}};

constexpr Names process_commands = {"exit", "restart"};
constexpr Names process_default = {"allow-exit", "allow-restart"};

constexpr Names updater_commands = {"check", "download", "download_and_install", "install"};
constexpr Names updater_default = {"allow-check", "allow-download", "allow-install",
                                   "allow-download-and-install"};

constexpr Names window_state_commands = {"filename", "restore_state", "save_window_state"};
constexpr Names window_state_default = {"allow-filename", "allow-restore-state",
                                        "allow-save-window-state"};

// In key order, as framework_manifests promises. "core" has an empty command span, so it gets no
// allow or deny permissions. Only opener passes scoped permissions; the other entries keep the
// member's empty default. Each default array converts to a span, which engages the optional
// default_set.
constexpr std::array manifests = {
    ManifestData{"autostart", autostart_commands, autostart_default},
    ManifestData{"core", {}, core_default},
    ManifestData{"core:app", app_commands, app_default},
    ManifestData{"core:event", event_commands, event_default},
    ManifestData{"core:image", image_commands, image_default},
    ManifestData{"core:menu", menu_commands, menu_default},
    ManifestData{"core:path", path_commands, path_default},
    ManifestData{"core:resources", resources_commands, resources_default},
    ManifestData{"core:tray", tray_commands, tray_default},
    ManifestData{"core:webview", webview_commands, webview_default},
    ManifestData{"core:window", window_commands, window_default},
    ManifestData{"deep-link", deep_link_commands, deep_link_default},
    ManifestData{"global-shortcut", global_shortcut_commands, global_shortcut_default},
    ManifestData{"notification", notification_commands, notification_default},
    ManifestData{"opener", opener_commands, opener_default, opener_scoped},
    ManifestData{"process", process_commands, process_default},
    ManifestData{"updater", updater_commands, updater_default},
    ManifestData{"window-state", window_state_commands, window_state_default},
};

}  // namespace

// A view over the static array: it copies nothing and stays valid for the program's life.
std::span<const ManifestData> framework_manifests() { return manifests; }

const ManifestData* find_framework_manifest(std::string_view key) {
  // Linear scan with exact comparison, so "window" does not find "core:window".
  for (const auto& manifest : manifests) {
    if (manifest.key == key) return &manifest;
  }
  return nullptr;
}

}  // namespace fw::acl
