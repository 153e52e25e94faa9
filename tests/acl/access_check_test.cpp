// Calls from pages held against a small table of the tests' own (tests/acl/example_table.hpp).

#include "framework/acl/access_check.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/acl/example_table.hpp"
#include "tests/acl/table_checks.hpp"

namespace {

using fw::acl::authorize_command;
using fw::acl::classify_caller;
using fw::acl::Refusal;
using fw::acl::resolve_command_access;
using fw::acl::testing::Call;
using fw::acl::testing::example_local_origin;
using fw::acl::testing::example_table;
using fw::acl::testing::expect_decision;

// The start page lies on the example local origin (app-test scheme, host example.localhost, no
// port), so it is classified as a local caller. It is a string_view, so each Call below wraps it
// in std::string.
constexpr std::string_view kStartPage = "app-test://example.localhost/index.html";

// Each parameter is one Call. The single test below runs once per value of every suite
// instantiated on this fixture.
class CheckTable : public ::testing::TestWithParam<Call> {};

TEST_P(CheckTable, AllowsOrRefuses) {
  // The call's window name is also passed as the webview label. A refusal must carry the exact
  // not-allowed text, and an allowance must carry exactly call.matched entries.
  expect_decision(example_table(), example_local_origin(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    RemotePages, CheckTable,
    ::testing::Values(Call{"set_state", "https://example.com/", "main", 1},
                      Call{"set_state", "https://example.com/channels/7?x=1#top", "main", 1},
                      Call{"set_state", "https://example.com:443/", "main", 1},
                      Call{"set_state", "https://EXAMPLE.Com/", "main", 1},
                      Call{"set_state", "https://api.example.com/", "main", 1},
                      Call{"set_state", "https://a.b.example.com/x", "main", 1},
                      Call{"set_state", "https://user:pw@example.com/", "main", 1},
                      Call{"set_state", "https://example.com:8443/", "main", 0},
                      Call{"set_state", "http://example.com/", "main", 0},
                      Call{"set_state", "wss://example.com/", "main", 0},
                      Call{"set_state", "https://evilexample.com/", "main", 0},
                      Call{"set_state", "https://example.com.evil.example/", "main", 0},
                      Call{"set_state", "https://example.community/", "main", 0},
                      Call{"set_state", "https://other.test/?example.com", "main", 0},
                      Call{"set_state", "https://example.com/", "Main", 0},
                      Call{"set_state", "https://example.com/", "main2", 0},
                      Call{"set_state", "https://example.com/", "", 0},
                      Call{"set_state", "not a url", "main", 0}, Call{"set_state", "", "main", 0},
                      // Granted twice: both matching entries travel with the call.
                      Call{"plugin:event|listen", "https://example.com/", "main", 2},
                      Call{"plugin:event|listen", "https://x.example.com/", "main", 2},
                      Call{"plugin:window|is_maximized", "https://example.com/", "main", 2},
                      // A capability for own pages only adds nothing for remote ones.
                      Call{"open_link", "https://example.com/", "main", 1},
                      Call{"plugin:window|start_dragging", "https://example.com/", "main", 0},
                      Call{"plugin:window|set_size", "https://example.com/", "main", 0}));

// Local pages match every L entry of a key, so the counts are the number of L's in
// example_table.hpp: is_maximized has LOSLOSL, which gives 3. The :5173 port is local because any
// port on the asset host counts. "settings" matches no window pattern, and set_size has no entry
// at all.
INSTANTIATE_TEST_SUITE_P(
    LocalPages, CheckTable,
    ::testing::Values(Call{"open_link", std::string(kStartPage), "main", 2},
                      Call{"plugin:window|start_dragging", std::string(kStartPage), "main", 1},
                      Call{"plugin:window|is_maximized", std::string(kStartPage), "main", 3},
                      Call{"set_state", std::string(kStartPage), "main", 1},
                      Call{"plugin:event|listen", std::string(kStartPage), "main", 2},
                      Call{"plugin:event|emit", std::string(kStartPage), "main", 1},
                      Call{"set_state", "app-test://example.localhost/", "main", 1},
                      Call{"set_state", "http://example.localhost:5173/", "main", 1},
                      Call{"set_state", "https://app-test.localhost/", "main", 1},
                      Call{"set_state", "app-test://example.localhost:81/", "main", 0},
                      Call{"set_state", "app-test://other.localhost/", "main", 0},
                      Call{"set_state", "http://evil.localhost/", "main", 0},
                      Call{"set_state", "http://example.localhost.evil.example/", "main", 0},
                      Call{"set_state", std::string(kStartPage), "settings", 0},
                      Call{"plugin:window|set_size", std::string(kStartPage), "main", 0}));

// Names are compared byte for byte: a near miss is refused by the check, never answered by a
// dispatcher as unknown.
INSTANTIATE_TEST_SUITE_P(
    CommandNames, CheckTable,
    ::testing::Values(Call{"Set_state", std::string(kStartPage), "main", 0},
                      Call{"set_stat", std::string(kStartPage), "main", 0},
                      Call{"set_state ", std::string(kStartPage), "main", 0},
                      Call{"set-state", std::string(kStartPage), "main", 0},
                      Call{"plugin:Window|close", std::string(kStartPage), "main", 0},
                      Call{"plugin:window|close|x", std::string(kStartPage), "main", 0},
                      Call{"plugin:window close", std::string(kStartPage), "main", 0},
                      Call{"plugin:event|unlisten", std::string(kStartPage), "main", 0},
                      Call{"plugin:app|exit", std::string(kStartPage), "main", 0},
                      Call{"", std::string(kStartPage), "main", 0}));

// A direct call to resolve_command_access exposes which rule refused, which authorize_command
// reduces to one message.
TEST(AccessCheck, RefusalsSayWhy) {
  const auto start_page = classify_caller(kStartPage, example_local_origin());
  // "set_stat" has no key in the allowed map, which gives kNotInTable.
  EXPECT_EQ(resolve_command_access(example_table(), "set_stat", "main", "main", start_page).error(),
            Refusal::kNotInTable);
  // set_state has entries, but every one requires window "main", which gives kNoMatch.
  EXPECT_EQ(
      resolve_command_access(example_table(), "set_state", "other", "other", start_page).error(),
      Refusal::kNoMatch);
}

TEST(AccessCheck, MatchedEntriesComeInTableOrder) {
  const auto start_page = classify_caller(kStartPage, example_local_origin());
  // The table's own vector for the key holds seven entries, matching the LOSLOSL layout.
  const auto& grants = example_table().allowed_commands().at("plugin:window|is_maximized");
  ASSERT_EQ(grants.size(), 7u);
  const auto matched = resolve_command_access(example_table(), "plugin:window|is_maximized", "main",
                                              "main", start_page);
  // Matched entries are pointers into that vector, so the comparison checks both which entries
  // matched and that their order follows the table.
  ASSERT_TRUE(matched);
  // Local entries sit at 0 and 3 (the two grants of `everywhere`) and 6 (`own-pages`).
  EXPECT_EQ(*matched, (fw::acl::MatchedGrants{&grants[0], &grants[3], &grants[6]}));
}

// The caller is a remote page that no pattern admits, and the window and webview are unknown.
TEST(AccessCheck, ChannelDataCommandIsNeverRefused) {
  const auto stranger = classify_caller("https://evil.example/", example_local_origin());
  auto decision =
      authorize_command(example_table(), fw::acl::kChannelDataCommand, "any", "any", stranger);
  // Authorization succeeds without matching any table entry, so the list of matched grants is
  // empty.
  ASSERT_TRUE(decision);
  EXPECT_TRUE(decision->empty());
  // Only the exact string is exempt.
  EXPECT_FALSE(authorize_command(example_table(), "plugin:__shell|fetch_channel_data ", "main",
                                 "main", stranger));
}

}  // namespace
