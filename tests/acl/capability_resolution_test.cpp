// Resolution and the check on small tables of their own, for what the program's table
// does not exercise: deny entries, webview patterns, wildcards, unknown names.

#include "framework/acl/capability_resolution.hpp"

#include <gtest/gtest.h>

#include "framework/acl/access_check.hpp"
#include "framework/acl/permission_table.hpp"

namespace {

using fw::acl::CapabilityData;
using fw::acl::GrantRule;
using fw::acl::LocalCaller;
using fw::acl::ManifestData;
using fw::acl::RemoteCaller;
using Names = std::string_view[];

// Grants for the app's own commands are written as allow-<command> with underscores turned into
// hyphens: allow-do-thing grants do_thing.
constexpr Names app_commands = {"do_thing", "other_thing"};
// This manifest must be keyed "__app-acl__"; see AppManifestMustUseTheAppKey below.
constexpr ManifestData app{"__app-acl__", app_commands, std::nullopt};

constexpr Names clock_commands = {"now", "set"};
constexpr Names clock_default = {"allow-now"};
// bundle has no commands of its own. Its default set names permissions of another component as
// "component:permission", so bundle:default expands into clock's default set and clock:allow-set.
constexpr Names bundle_default = {"clock:default", "clock:allow-set"};
constexpr std::array components = {
    ManifestData{"bundle", {}, bundle_default},
    ManifestData{"clock", clock_commands, clock_default},
};

constexpr Names main_only = {"main"};
constexpr Names any_window = {"*"};
// A trailing "*" lets one capability cover every window whose name starts with "panel-".
constexpr Names panels = {"panel-*"};
constexpr Names service = {"https://example.com/*"};

// The parse result is dereferenced unchecked, so this helper is only for URLs that parse.
fw::acl::Caller remote(std::string_view url) { return RemoteCaller{*fw::url::Url::parse(url)}; }

// The capability has one remote URL, so each appearance of a command yields two entries, one local
// and one remote. "now" appears twice (via bundle:default→clock:default and via clock:allow-now),
// which gives 2×2 = 4. Component commands are keyed "plugin:<component>|<command>". other_thing is
// granted by nothing, so it gets no key.
TEST(ResolveCapabilities, SetsExpandInOrderAndRepeatsGrantAgain) {
  constexpr Names granted = {"bundle:default", "clock:allow-now", "allow-do-thing"};
  const CapabilityData capability{"cap", main_only, {}, true, service, granted};
  auto table = fw::acl::build_permission_table(app, components, std::span(&capability, 1));
  ASSERT_TRUE(table) << table.error().message;

  const auto& allowed = (*table)->allowed_commands();
  ASSERT_EQ(allowed.size(), 3u);
  EXPECT_EQ(allowed.at("do_thing").size(), 2u);
  EXPECT_EQ(allowed.at("plugin:clock|set").size(), 2u);
  // clock:default (through bundle) and clock:allow-now both reach "now".
  EXPECT_EQ(allowed.at("plugin:clock|now").size(), 4u);
  EXPECT_FALSE(allowed.contains("other_thing"));
}

// deny-<command> names fill the denied map. The capability lists no remote URLs, so each denied
// entry is local only, and only clock:default's "now" stays in allowed.
TEST(ResolveCapabilities, DenyPermissionsFillTheDeniedTable) {
  constexpr Names granted = {"clock:default", "clock:deny-now", "deny-do-thing"};
  const CapabilityData capability{"cap", main_only, {}, true, {}, granted};
  fw::acl::ManifestMap manifests;
  manifests.emplace("__app-acl__", fw::acl::build_manifest(app));
  manifests.emplace("clock", fw::acl::build_manifest(components[1]));
  auto resolved = fw::acl::resolve_capabilities(manifests, std::span(&capability, 1));
  ASSERT_TRUE(resolved) << resolved.error().message;
  EXPECT_EQ(resolved->allowed.size(), 1u);
  const GrantRule local{.remote_url = std::nullopt, .window_patterns = {"main"}};
  EXPECT_EQ(resolved->denied,
            (fw::acl::GrantRules{{"do_thing", {local}}, {"plugin:clock|now", {local}}}));
}

// The names cover an unknown permission of a known component, an unknown component, an unknown app
// permission, and a component "clock:nope" that no manifest defines. Each makes the whole build
// fail.
TEST(ResolveCapabilities, UnknownNamesAreErrors) {
  for (std::string_view name :
       {"clock:allow-later", "nowhere:default", "allow-nothing", "clock:nope:default"}) {
    const std::string_view granted[] = {name};
    const CapabilityData capability{"cap", main_only, {}, true, {}, granted};
    EXPECT_FALSE(fw::acl::build_permission_table(app, components, std::span(&capability, 1)))
        << name;
  }
}

TEST(AccessCheck, DeniedEntriesWinOverAllowedOnes) {
  constexpr Names allow = {"clock:default", "allow-do-thing"};
  constexpr Names deny = {"clock:deny-now"};
  const std::array capabilities = {
      CapabilityData{"everyone", any_window, {}, true, service, allow},
      CapabilityData{"no-clock-for-panels", panels, {}, true, {}, deny},
  };
  auto table = fw::acl::build_permission_table(app, components, capabilities);
  ASSERT_TRUE(table) << table.error().message;
  const auto& t = **table;

  // panel-1 matches "panel-*" and the caller is local, so the deny entry refuses with kDenied even
  // though "everyone" allows the command for any window.
  EXPECT_EQ(resolve_command_access(t, "plugin:clock|now", "panel-1", "", LocalCaller{}).error(),
            fw::acl::Refusal::kDenied);
  // The deny entry is Local only: a remote page in a panel is not denied.
  EXPECT_TRUE(
      resolve_command_access(t, "plugin:clock|now", "panel-1", "", remote("https://example.com/")));
  // "main" does not match "panel-*", so the allow entry from "everyone" applies.
  EXPECT_TRUE(resolve_command_access(t, "plugin:clock|now", "main", "", LocalCaller{}));
  // The deny capability only names "now", so do_thing still passes in a panel.
  EXPECT_TRUE(resolve_command_access(t, "do_thing", "panel-1", "", LocalCaller{}));
}

// The window name is tested against window patterns and the webview label against webview
// patterns, and a match on either admits the call.
TEST(AccessCheck, WebviewPatternsAdmitBesideWindowPatterns) {
  constexpr Names granted = {"allow-do-thing"};
  constexpr Names webviews = {"devtools"};
  const CapabilityData capability{"cap", main_only, webviews, true, {}, granted};
  auto table = fw::acl::build_permission_table(app, components, std::span(&capability, 1));
  ASSERT_TRUE(table);
  const auto& t = **table;
  EXPECT_TRUE(resolve_command_access(t, "do_thing", "main", "anything", LocalCaller{}));
  EXPECT_TRUE(resolve_command_access(t, "do_thing", "other", "devtools", LocalCaller{}));
  EXPECT_FALSE(resolve_command_access(t, "do_thing", "other", "other", LocalCaller{}));
}

// These tables are built directly with empty maps. Only the has_own_manifest flag differs between
// them.
TEST(AccessCheck, OwnCommandsPassUncheckedOnlyWithoutAnOwnManifest) {
  fw::acl::PermissionTable without_own({}, {}, {}, {}, {}, /*has_own_manifest=*/false);
  // Without an own manifest, any name that does not route to a component passes, while component
  // commands still need an entry.
  EXPECT_TRUE(authorize_command(without_own, "anything", "x", "x", LocalCaller{}));
  EXPECT_FALSE(authorize_command(without_own, "plugin:clock|now", "x", "x", LocalCaller{}));

  fw::acl::PermissionTable with_own({}, {}, {}, {}, {}, /*has_own_manifest=*/true);
  auto refused = authorize_command(with_own, "anything", "x", "x", LocalCaller{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Command anything not allowed by ACL");
}

TEST(BuildPermissionTable, AppManifestMustUseTheAppKey) {
  const ManifestData misnamed{"my-app", app_commands, std::nullopt};
  EXPECT_FALSE(fw::acl::build_permission_table(misnamed, components, {}));
}

}  // namespace
