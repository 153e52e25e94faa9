// The compiled table holds exactly the grants the two capabilities stand for.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/capabilities.hpp"
#include "config/permissions.hpp"
#include "framework/acl/capability_resolution.hpp"
#include "framework/acl/framework_manifests.hpp"
#include "tests/permissions/velmor_table.hpp"

namespace {

using fw::acl::CommandGrant;
using fw::acl::LocalContext;
using fw::acl::RemoteContext;
using velmor::SERVICE_ORIGIN_PATTERN;
using velmor::SERVICE_SUBDOMAIN_PATTERN;
using velmor::testing::velmor_table;

// L = Local, O = SERVICE_ORIGIN_PATTERN, S = SERVICE_SUBDOMAIN_PATTERN, in entry order.
std::string contexts_of(const std::vector<CommandGrant>& grants) {
  // Produces one letter per grant in the key's grant order, so a key granted locally, then for the
  // service origin, then for its subdomains yields "LOS"; the expected strings therefore check
  // order as well as counts.
  std::string out;
  for (const auto& grant : grants) {
    if (std::holds_alternative<LocalContext>(grant.context)) {
      out += 'L';
    } else {
      // Remote grants are told apart by their source pattern text; a source equal to neither
      // service pattern becomes '?', which no expected string contains, so such a grant fails the
      // map comparison instead of going unnoticed.
      const auto& source = std::get<RemoteContext>(grant.context).source;
      out += source == SERVICE_ORIGIN_PATTERN      ? 'O'
             : source == SERVICE_SUBDOMAIN_PATTERN ? 'S'
                                                   : '?';
    }
  }
  return out;
}

// Takes the list by value and prefixes each name in place, e.g. "plugin:path|" with "join" gives
// "plugin:path|join".
std::vector<std::string> with_prefix(const std::string& prefix, std::vector<std::string> names) {
  for (auto& name : names) name = prefix + name;
  return names;
}

// Appends without removing repeats; a repeated key would collapse into one map entry later, and
// the 138-key assertion in the first test would then catch it.
void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// The keys by how often each capability grants them, as the access table lists them.
std::map<std::string, std::string> expected_contexts() {
  // Keys with one local, one origin and one subdomain grant, expected as "LOS"; the twelve
  // desktop_ keys plus the plugin lists appended below make 97.
  std::vector<std::string> once = {
      "desktop_cache_clear",    "desktop_cache_load",
      "desktop_cache_put",      "desktop_check_update",
      "desktop_get_prefs",      "desktop_install_update",
      "desktop_media_hint",     "desktop_open_mic_privacy",
      "desktop_pending_update", "desktop_reset_media_permission",
      "desktop_set_prefs",      "desktop_set_state",
  };
  append(once, with_prefix("plugin:app|",
                           {"bundle_type", "identifier", "name", "register_listener",
                            "remove_listener", "supports_multiple_windows", "toolkit_version"}));
  append(once, with_prefix("plugin:autostart|", {"disable", "enable", "is_enabled"}));
  append(once, with_prefix("plugin:global-shortcut|", {"is_registered", "register", "unregister"}));
  append(once, with_prefix("plugin:image|", {"from_bytes", "from_path", "new", "rgba", "size"}));
  append(once, with_prefix("plugin:menu|", {"append",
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
                                            "text"}));
  append(once, with_prefix("plugin:notification|",
                           {"batch", "cancel", "check_permissions", "create_channel",
                            "delete_channel", "get_active", "get_pending", "list_channels",
                            "permission_state", "register_action_types", "register_listener",
                            "remove_active", "remove_listener", "show"}));
  append(once, {"plugin:opener|open_url"});
  append(once, with_prefix("plugin:path|", {"basename", "dirname", "extname", "is_absolute", "join",
                                            "normalize", "resolve", "resolve_directory"}));
  append(once, {"plugin:process|restart", "plugin:resources|close"});
  append(once, with_prefix("plugin:tray|",
                           {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                            "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                            "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}));
  append(once,
         with_prefix("plugin:updater|", {"check", "download", "download_and_install", "install"}));
  append(once, with_prefix("plugin:webview|", {"get_all_webviews", "internal_toggle_devtools",
                                               "webview_position", "webview_size"}));

  // Keys that also get a trailing local grant, "LOSL"; the two named here plus 30 window commands
  // make 32, all of which the local-splash test expects among its keys.
  std::vector<std::string> with_splash = {"desktop_open_external", "plugin:app|version"};
  append(with_splash, with_prefix("plugin:window|", {"activity_name",
                                                     "available_monitors",
                                                     "close",
                                                     "current_monitor",
                                                     "cursor_position",
                                                     "get_all_windows",
                                                     "inner_position",
                                                     "inner_size",
                                                     "is_always_on_top",
                                                     "is_closable",
                                                     "is_decorated",
                                                     "is_enabled",
                                                     "is_focused",
                                                     "is_fullscreen",
                                                     "is_maximizable",
                                                     "is_minimizable",
                                                     "is_minimized",
                                                     "is_resizable",
                                                     "is_visible",
                                                     "minimize",
                                                     "monitor_from_point",
                                                     "outer_position",
                                                     "outer_size",
                                                     "primary_monitor",
                                                     "scale_factor",
                                                     "scene_identifier",
                                                     "start_dragging",
                                                     "theme",
                                                     "title",
                                                     "toggle_maximize"}));

  // Keys whose three grants appear twice, "LOSLOS": 4 event and 3 notification commands.
  std::vector<std::string> twice =
      with_prefix("plugin:event|", {"emit", "emit_to", "listen", "unlisten"});
  append(twice, with_prefix("plugin:notification|",
                            {"is_permission_granted", "notify", "request_permission"}));

  // A later assignment overwrites an earlier one, so a key placed in two lists keeps the last
  // string; the two hand-set keys below are written last.
  std::map<std::string, std::string> expected;
  for (const auto& key : once) expected[key] = "LOS";
  for (const auto& key : with_splash) expected[key] = "LOSL";
  for (const auto& key : twice) expected[key] = "LOSLOS";
  // These two are the only keys with more than six grants, 7 and 8; the second ends in two local
  // grants, which the local-splash test counts as 2.
  expected["plugin:window|is_maximized"] = "LOSLOSL";
  expected["plugin:window|internal_toggle_maximize"] = "LOSLOSLL";
  return expected;
}

TEST(PermissionTable, EveryKeyHasExactlyItsGrantsInOrder) {
  const auto expected = expected_contexts();
  // 138 = 97 once + 32 with splash + 7 twice + the 2 set by hand.
  ASSERT_EQ(expected.size(), 138u);  // the listing itself has no duplicates

  std::map<std::string, std::string> actual;
  // Rebuilding the table's map as letter strings and comparing whole maps catches missing keys,
  // extra keys, wrong grant kinds and wrong order in one check.
  for (const auto& [key, grants] : velmor_table().allowed_commands()) {
    actual[key] = contexts_of(grants);
  }
  EXPECT_EQ(actual, expected);
}

TEST(PermissionTable, Counts) {
  const auto& table = velmor_table();
  // Each letter is one grant: 476 = 97×3 + 32×4 + 7×6 + 7 + 8; local 182 = 97 + 32×2 + 7×2 + 3 +
  // 4; origin and subdomain each 147 = 97 + 32 + 7×2 + 2.
  std::size_t entries = 0, local = 0, origin = 0, subdomain = 0;
  for (const auto& [key, grants] : table.allowed_commands()) {
    for (char c : contexts_of(grants)) {
      ++entries;
      local += c == 'L';
      origin += c == 'O';
      subdomain += c == 'S';
    }
  }
  EXPECT_EQ(table.allowed_commands().size(), 138u);
  EXPECT_EQ(entries, 476u);
  EXPECT_EQ(local, 182u);
  EXPECT_EQ(origin, 147u);
  EXPECT_EQ(subdomain, 147u);

  std::size_t permissions = 0;
  // Sums permissions over all 19 manifests; 439 equals the total of the per-manifest counts
  // expected in the manifest test below.
  for (const auto& [key, manifest] : table.manifests()) permissions += manifest.permissions.size();
  EXPECT_EQ(table.manifests().size(), 19u);
  EXPECT_EQ(permissions, 439u);
}

TEST(PermissionTable, EveryEntryIsForTheMainWindowOnlyAndOwnsItsPatterns) {
  const auto& table = velmor_table();
  // Compares addresses, not text: every remote grant must hold its own pattern object, so the set
  // grows once per remote grant, and a shared object would leave it smaller than remote.
  std::set<const void*> url_patterns;
  std::size_t remote = 0;
  for (const auto& [key, grants] : table.allowed_commands()) {
    for (const auto& grant : grants) {
      // ASSERT, so index 0 below is only read when exactly one window pattern exists.
      ASSERT_EQ(grant.window_patterns.size(), 1u) << key;
      EXPECT_EQ(grant.window_patterns[0].pattern(), "main") << key;
      EXPECT_TRUE(grant.webview_patterns.empty()) << key;
      EXPECT_FALSE(grant.scope_id) << key;
      if (const auto* context = std::get_if<RemoteContext>(&grant.context)) {
        ++remote;
        url_patterns.insert(&context->pattern);
      }
    }
  }
  EXPECT_EQ(url_patterns.size(), remote);
  EXPECT_TRUE(table.denied_commands().empty());
  EXPECT_TRUE(table.command_scopes().empty());
  EXPECT_TRUE(table.global_scopes().empty());
  EXPECT_TRUE(table.has_own_manifest());
}

struct ManifestShape {
  std::size_t permissions;
  // Count of permissions in the default set, which must also be identified "default" with an empty
  // description.
  std::optional<std::size_t> default_set;  // none: no default set
};

TEST(PermissionTable, ManifestsHaveTheirPermissionsAndDefaultSets) {
  // One entry per manifest key; the permission counts sum to 439, and "core" has no permissions of
  // its own, only a 9-entry default set.
  const std::map<std::string, ManifestShape> expected = {
      {"__app-acl__", {26, std::nullopt}},
      {"autostart", {6, 3}},
      {"core", {0, 9}},
      {"core:app", {32, 8}},
      {"core:event", {8, 4}},
      {"core:image", {10, 5}},
      {"core:menu", {44, 22}},
      {"core:path", {16, 8}},
      {"core:resources", {2, 1}},
      {"core:tray", {24, 12}},
      {"core:webview", {36, 4}},
      {"core:window", {158, 28}},
      {"deep-link", {8, 1}},
      {"global-shortcut", {10, 0}},
      {"notification", {34, 17}},
      {"opener", {7, 3}},
      {"process", {4, 2}},
      {"updater", {8, 4}},
      {"window-state", {6, 3}},
  };
  const auto& manifests = velmor_table().manifests();
  // Equal sizes plus a successful find for every expected key mean the key sets match exactly.
  ASSERT_EQ(manifests.size(), expected.size());
  for (const auto& [key, shape] : expected) {
    SCOPED_TRACE(key);
    auto manifest = manifests.find(key);
    ASSERT_NE(manifest, manifests.end());
    EXPECT_EQ(manifest->second.permissions.size(), shape.permissions);
    // ASSERT first, so default_set is only dereferenced when both sides have one.
    ASSERT_EQ(manifest->second.default_set.has_value(), shape.default_set.has_value());
    if (shape.default_set) {
      EXPECT_EQ(manifest->second.default_set->identifier, "default");
      EXPECT_EQ(manifest->second.default_set->description, "");
      EXPECT_EQ(manifest->second.default_set->permissions.size(), *shape.default_set);
    }
    EXPECT_TRUE(manifest->second.permission_sets.empty());
    EXPECT_FALSE(manifest->second.global_scope_schema);
    // The map key must match the stored identifier for each permission.
    for (const auto& [identifier, permission] : manifest->second.permissions) {
      EXPECT_EQ(identifier, permission.identifier);
      EXPECT_FALSE(permission.description);
      EXPECT_FALSE(permission.platforms);
      EXPECT_FALSE(permission.version);
    }
  }
}

TEST(PermissionTable, AppManifestPairsAnAllowAndADenyPermissionPerCommand) {
  // The 26 permissions expected for this manifest equal two per desktop_ key: the 12 in the once
  // list plus desktop_open_external.
  const auto& manifest = velmor_table().manifests().at("__app-acl__");
  const auto& allow = manifest.permissions.at("allow-desktop-reset-media-permission");
  EXPECT_EQ(allow.commands.allow, std::vector<std::string>{"desktop_reset_media_permission"});
  EXPECT_TRUE(allow.commands.deny.empty());
  const auto& deny = manifest.permissions.at("deny-desktop-set-state");
  EXPECT_TRUE(deny.commands.allow.empty());
  EXPECT_EQ(deny.commands.deny, std::vector<std::string>{"desktop_set_state"});
  // Identifier order puts every allow- before every deny-.
  EXPECT_EQ(manifest.permissions.begin()->first, "allow-desktop-cache-clear");
  // Only the ends are checked: since 'a' sorts before 'd', the smallest allow- identifier sits at
  // begin and the largest deny- identifier at rbegin.
  EXPECT_EQ(manifest.permissions.rbegin()->first, "deny-desktop-set-state");
}

TEST(PermissionTable, OnlyTheOpenersDefaultUrlsCarryAScope) {
  for (const auto& [key, manifest] : velmor_table().manifests()) {
    for (const auto& [identifier, permission] : manifest.permissions) {
      // Skips exactly the one scoped permission; every other permission in every manifest must
      // have neither an allow nor a deny scope.
      if (key == "opener" && identifier == "allow-default-urls") continue;
      EXPECT_FALSE(permission.scope.allow || permission.scope.deny) << key << " " << identifier;
    }
  }
  const auto& scoped = velmor_table().manifests().at("opener").permissions.at("allow-default-urls");
  // The scoped permission names no commands; it only supplies URL scope entries.
  EXPECT_TRUE(scoped.commands.allow.empty() && scoped.commands.deny.empty());
  ASSERT_TRUE(scoped.scope.allow);
  // Compared as JSON values, so the raw string's line break and spacing do not matter, while the
  // order of the four entries does.
  EXPECT_EQ(nlohmann::json(*scoped.scope.allow),
            nlohmann::json::parse(R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},
                                      {"url":"https://*"}])"));
  EXPECT_FALSE(scoped.scope.deny);
}

// The start page keeps its commands without `default`; the web application then has none.
TEST(PermissionTable, LocalSplashAloneGrantsTheStartPagesThirtyFourKeysLocally) {
  // A copy of the shared table's manifests is what gets resolved, so the static table itself is
  // not handed to resolve_capabilities.
  fw::acl::ManifestMap manifests = velmor_table().manifests();
  // subspan(1, 1) keeps only the second capability, which is checked to be local-splash before it
  // is resolved alone.
  const auto splash_only = velmor::capabilities().subspan(1, 1);
  ASSERT_EQ(splash_only[0].identifier, "local-splash");
  auto resolved = fw::acl::resolve_capabilities(manifests, splash_only);
  ASSERT_TRUE(resolved) << resolved.error().message;

  const auto all = expected_contexts();
  std::set<std::string> expected;
  for (const auto& [key, contexts] : all) {
    // Keys whose last grant is local: the 32 with-splash keys plus is_maximized and
    // internal_toggle_maximize, 34 in all.
    if (contexts.ends_with('L') && contexts != "LOS") expected.insert(key);
  }
  std::set<std::string> actual;
  for (const auto& [key, grants] : resolved->allowed) {
    actual.insert(key);
    for (const auto& grant : grants) EXPECT_FALSE(grant.remote_url) << key;
    // internal_toggle_maximize ends in "LL", so local-splash gives it two local grants; every
    // other key ends in a single L and gets one.
    EXPECT_EQ(grants.size(), key == "plugin:window|internal_toggle_maximize" ? 2u : 1u) << key;
  }
  EXPECT_EQ(actual.size(), 34u);
  EXPECT_EQ(actual, expected);
  EXPECT_TRUE(resolved->denied.empty());
}

}  // namespace
