// Calls from the program's pages held against its compiled table; how the check itself behaves
// is tested on a small table in tests/acl.

#include "framework/acl/access_check.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/acl/table_checks.hpp"
#include "tests/permissions/velmor_table.hpp"

namespace {

using fw::acl::classify_caller;
using fw::acl::resolve_command_access;
using fw::acl::testing::Call;
using fw::acl::testing::expect_decision;
using velmor::testing::velmor_local_origin;
using velmor::testing::velmor_table;

// The start page, on the local scheme and host that `velmor_local_origin` describes.
constexpr std::string_view kStartPage = "velmor-app://velmor.localhost/index.html";

// Each `Call` holds a command, a frame URL, a window label and a number. In these cases the number
// counts the matching table entries, and 0 means the call is refused.
class CheckTable : public ::testing::TestWithParam<Call> {};

// Every case is held against the program's compiled table and its local origin.
TEST_P(CheckTable, AllowsOrRefuses) {
  expect_decision(velmor_table(), velmor_local_origin(), GetParam());
}

// On https, the host velmor.app and its subdomains are admitted, on the default port whether
// written or not. Host case does not matter and userinfo is ignored. Port 8443, other schemes,
// look-alike hosts, the name appearing only in a query, any window label except exact "main", and
// empty or unparsable URLs are all refused.
INSTANTIATE_TEST_SUITE_P(
    ServicePages, CheckTable,
    ::testing::Values(
        Call{"desktop_set_state", "https://velmor.app/", "main", 1},
        Call{"desktop_set_state", "https://velmor.app/channels/7?x=1#top", "main", 1},
        Call{"desktop_set_state", "https://velmor.app:443/", "main", 1},
        Call{"desktop_set_state", "https://VELMOR.App/", "main", 1},
        Call{"desktop_set_state", "https://api.velmor.app/", "main", 1},
        Call{"desktop_set_state", "https://a.b.velmor.app/x", "main", 1},
        Call{"desktop_set_state", "https://user:pw@velmor.app/", "main", 1},
        Call{"desktop_set_state", "https://velmor.app:8443/", "main", 0},
        Call{"desktop_set_state", "http://velmor.app/", "main", 0},
        Call{"desktop_set_state", "wss://velmor.app/", "main", 0},
        Call{"desktop_set_state", "https://evilvelmor.app/", "main", 0},
        Call{"desktop_set_state", "https://velmor.app.evil.example/", "main", 0},
        Call{"desktop_set_state", "https://velmor.application/", "main", 0},
        Call{"desktop_set_state", "https://example.com/?velmor.app", "main", 0},
        Call{"desktop_set_state", "https://velmor.app/", "Main", 0},
        Call{"desktop_set_state", "https://velmor.app/", "main2", 0},
        Call{"desktop_set_state", "https://velmor.app/", "", 0},
        Call{"desktop_set_state", "not a url", "main", 0}, Call{"desktop_set_state", "", "main", 0},
        // Events are granted twice by `default`: both matching entries travel with the call.
        Call{"plugin:event|listen", "https://velmor.app/", "main", 2},
        Call{"plugin:notification|notify", "https://x.velmor.app/", "main", 2},
        Call{"plugin:window|internal_toggle_maximize", "https://velmor.app/", "main", 2},
        // The start page's own commands are for local pages only in `local-splash`.
        Call{"desktop_open_external", "https://velmor.app/", "main", 1},
        Call{"plugin:window|set_size", "https://velmor.app/", "main", 0}));

// Only the velmor-app scheme on velmor.localhost with no port counts as local, so an http dev
// server on the same name is refused. A local page can match more entries than a service page: 3
// for `is_maximized` and 4 for `internal_toggle_maximize`.
INSTANTIATE_TEST_SUITE_P(
    LocalPages, CheckTable,
    ::testing::Values(Call{"desktop_open_external", std::string(kStartPage), "main", 2},
                      Call{"plugin:app|version", std::string(kStartPage), "main", 2},
                      Call{"plugin:window|start_dragging", std::string(kStartPage), "main", 2},
                      Call{"plugin:window|is_maximized", std::string(kStartPage), "main", 3},
                      Call{"plugin:window|internal_toggle_maximize", std::string(kStartPage),
                           "main", 4},
                      Call{"desktop_set_state", std::string(kStartPage), "main", 1},
                      Call{"plugin:event|emit", std::string(kStartPage), "main", 2},
                      Call{"desktop_set_state", "velmor-app://velmor.localhost/", "main", 1},
                      Call{"desktop_set_state", "http://velmor.localhost:5173/", "main", 0},
                      Call{"desktop_set_state", "https://velmor-app.localhost/", "main", 0},
                      Call{"desktop_set_state", "velmor-app://velmor.localhost:81/", "main", 0},
                      Call{"desktop_set_state", "velmor-app://other.localhost/", "main", 0},
                      Call{"desktop_set_state", "http://evil.localhost/", "main", 0},
                      Call{"desktop_set_state", std::string(kStartPage), "settings", 0},
                      Call{"plugin:window|set_size", std::string(kStartPage), "main", 0}));

// Names are compared byte for byte: a near miss is refused by the check, never answered by a
// dispatcher as unknown.
INSTANTIATE_TEST_SUITE_P(
    CommandNames, CheckTable,
    ::testing::Values(
        Call{"Desktop_set_state", std::string(kStartPage), "main", 0},
        Call{"desktop_set_stat", std::string(kStartPage), "main", 0},
        Call{"desktop_set_state ", std::string(kStartPage), "main", 0},
        Call{"desktop-set-state", std::string(kStartPage), "main", 0},
        Call{"plugin:Window|close", std::string(kStartPage), "main", 0},
        Call{"plugin:window|close|x", std::string(kStartPage), "main", 0},
        Call{"plugin:window close", std::string(kStartPage), "main", 0},
        Call{"plugin:app|exit", std::string(kStartPage), "main", 0},
        Call{"plugin:webview|create_webview_window", std::string(kStartPage), "main", 0},
        Call{"plugin:opener|open_path", std::string(kStartPage), "main", 0},
        Call{"plugin:deep-link|get_current", std::string(kStartPage), "main", 0},
        Call{"plugin:window-state|filename", std::string(kStartPage), "main", 0},
        Call{"plugin:process|exit", std::string(kStartPage), "main", 0},
        Call{"plugin:global-shortcut|unregister_all", std::string(kStartPage), "main", 0},
        Call{"", std::string(kStartPage), "main", 0}));

// The matched entries must point into the table's own grant list for the command, in the order
// that list holds them.
TEST(AccessCheck, MatchedEntriesComeInTableOrder) {
  // The start page is classified against the local origin, just as a routed call would be.
  const auto start_page = classify_caller(kStartPage, velmor_local_origin());
  const auto& grants = velmor_table().allowed_commands().at("plugin:window|is_maximized");
  const auto matched = resolve_command_access(velmor_table(), "plugin:window|is_maximized", "main",
                                              "main", start_page);
  ASSERT_TRUE(matched);
  // Local entries sit at 0 and 3 (the two grants of `default`) and 6 (`local-splash`).
  EXPECT_EQ(*matched, (fw::acl::MatchedGrants{&grants[0], &grants[3], &grants[6]}));
}

}  // namespace
