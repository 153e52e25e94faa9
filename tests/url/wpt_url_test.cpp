// Data-driven conformance test over WPT url/resources/urltestdata.json (see
// data/SOURCE.md). Every entry is run as WPT's url-constructor.any.js does:
// new URL(input, base) must throw exactly for entries with "failure", and
// otherwise every getter (and origin, and searchParams when given) must equal
// the expected value.
//
// kExpectedFailures lists the entries this implementation does not pass, each
// with its reason. An entry that fails without being listed, and an entry that
// is listed but passes, both fail the test, so the table is always exact.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "framework/url/form_urlencoded.hpp"
#include "framework/url/url.hpp"
#include "tests/url/wpt_json.hpp"

namespace {

using fw::url::Url;
using nlohmann::json;

// input (as UTF-8) + " @ " + base  ->  reason
const std::map<std::string, std::string>& expected_failures() {
  static const std::map<std::string, std::string> table = {};
  return table;
}

std::string key_of(const json& e) {
  std::string k = e["input"].get<std::string>();
  k += " @ ";
  k += e["base"].is_null() ? std::string("null") : e["base"].get<std::string>();
  return k;
}

// Returns "" when the entry passes, else a description of the first mismatch.
std::string run_entry(const json& e) {
  const std::string input = e["input"].get<std::string>();
  std::optional<Url> base;
  if (!e["base"].is_null()) {
    auto b = Url::parse(e["base"].get<std::string>());
    if (!b) {
      // WPT: a base that fails to parse makes new URL() throw.
      return e.value("failure", false) ? "" : "base failed to parse";
    }
    base = std::move(*b);
  }
  auto u = Url::parse(input, base ? &*base : nullptr);
  if (e.value("failure", false)) {
    if (u) return "parsed but failure expected: href=" + std::string(u->href());
    return "";
  }
  if (!u) return "failed to parse: " + u.error().message;
  std::string diff;
  auto check = [&](const char* name, std::string_view got) {
    const std::string want = e[name].get<std::string>();
    if (got != want && diff.empty())
      diff = std::string(name) + ": got \"" + std::string(got) + "\" want \"" + want + "\"";
  };
  check("href", u->href());
  check("protocol", u->protocol());
  check("username", u->username());
  check("password", u->password());
  check("host", u->host());
  check("hostname", u->hostname());
  check("port", u->port());
  check("pathname", u->pathname());
  check("search", u->search());
  check("hash", u->hash());
  if (e.contains("origin")) check("origin", u->origin().ascii_serialization());
  if (e.contains("searchParams")) {
    const auto pairs = fw::url::parse_form_urlencoded(u->query().value_or(""));
    check("searchParams", fw::url::serialize_form_urlencoded(pairs));
  }
  if (diff.empty()) {
    // Round trip: the serialization parses to itself.
    auto again = Url::parse(u->href());
    if (!again)
      diff = "href does not re-parse";
    else if (again->href() != u->href())
      diff = "href re-parses to " + std::string(again->href());
  }
  return diff;
}

void run_file(const json& data, int expected_total) {
  const auto tally =
      fw::url::testing::run_wpt_entries(data, expected_failures(), key_of, run_entry);
  EXPECT_EQ(tally.total, expected_total);
  std::printf("%d of %d entries pass, %zu expected failures listed\n", tally.passed, tally.total,
              expected_failures().size());
}

TEST(WptUrl, UrlTestData) {
  const json data = fw::url::testing::load_wpt_data("urltestdata.json");
  ASSERT_TRUE(data.is_array()) << "missing urltestdata.json";
  std::printf("urltestdata.json: ");
  run_file(data, 891);
}

// The one entry whose input has lone surrogates (JavaScript turns them into
// U+FFFD; so does the loader here).
TEST(WptUrl, UrlTestDataJavascriptOnly) {
  const json data = fw::url::testing::load_wpt_data("urltestdata-javascript-only.json");
  ASSERT_TRUE(data.is_array()) << "missing urltestdata-javascript-only.json";
  std::printf("urltestdata-javascript-only.json: ");
  run_file(data, 1);
}

}  // namespace
