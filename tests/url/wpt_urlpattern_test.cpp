// Data-driven conformance test over WPT urlpattern/resources/
// urlpatterntestdata.json (see data/SOURCE.md), run the way WPT's
// urlpatterntests.js runs it: constructor arguments, the compiled component
// pattern strings, test() and exec() with inputs and groups.
//
// kExpectedFailures lists the entries this implementation does not pass, each
// with its reason; an unlisted failure and a listed entry that passes both
// fail the test.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "framework/url/url_pattern.hpp"
#include "tests/url/wpt_json.hpp"

namespace {

using fw::url::Url;
using fw::url::UrlPattern;
using fw::url::UrlPatternInit;
using fw::url::UrlPatternOptions;
using fw::url::UrlPatternResult;
using nlohmann::json;

// key (pattern JSON + " " + inputs JSON) -> reason
const std::map<std::string, std::string>& expected_failures() {
  // The table is empty, so any entry that fails is reported by run_wpt_entries; a key must match
  // key_of in the test below exactly, including the JSON spacing produced by dump().
  static const std::map<std::string, std::string> table = {};
  return table;
}

// Fixed order in which components are checked, both for the compiled pattern strings and for
// exec() results; the first mismatch in this order is the one reported.
const char* const kComponents[] = {"protocol", "username", "password", "hostname",
                                   "port",     "pathname", "search",   "hash"};

// Unknown keys give nullptr so to_init ignores them; "baseURL" maps to base_url but is not in
// kComponents, so the exec().inputs comparison never looks at it.
std::optional<std::string>* init_field(UrlPatternInit& init, std::string_view name) {
  if (name == "protocol") return &init.protocol;
  if (name == "username") return &init.username;
  if (name == "password") return &init.password;
  if (name == "hostname") return &init.hostname;
  if (name == "port") return &init.port;
  if (name == "pathname") return &init.pathname;
  if (name == "search") return &init.search;
  if (name == "hash") return &init.hash;
  if (name == "baseURL") return &init.base_url;
  return nullptr;
}

// Only string values are copied; a known key with a non-string value leaves its field unset, the
// same as an absent key.
UrlPatternInit to_init(const json& obj) {
  UrlPatternInit init;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    auto* f = init_field(init, it.key());
    if (f && it.value().is_string()) *f = it.value().get<std::string>();
  }
  return init;
}

// Any name other than the first seven falls through to hash, so callers pass only names from
// kComponents.
const std::string& pattern_component(const UrlPattern& p, std::string_view name) {
  if (name == "protocol") return p.protocol();
  if (name == "username") return p.username();
  if (name == "password") return p.password();
  if (name == "hostname") return p.hostname();
  if (name == "port") return p.port();
  if (name == "pathname") return p.pathname();
  if (name == "search") return p.search();
  return p.hash();
}

// Same fallback to hash as pattern_component for unrecognised names.
const fw::url::UrlPatternComponentResult& result_component(const UrlPatternResult& r,
                                                           std::string_view name) {
  if (name == "protocol") return r.protocol;
  if (name == "username") return r.username;
  if (name == "password") return r.password;
  if (name == "hostname") return r.hostname;
  if (name == "port") return r.port;
  if (name == "pathname") return r.pathname;
  if (name == "search") return r.search;
  return r.hash;
}

// The URL getter value used by the WPT harness for a component of the base.
std::string base_component(const Url& u, std::string_view c) {
  // scheme() is used rather than a protocol getter, so the value has no trailing colon, matching a
  // pattern's protocol string.
  if (c == "protocol") return std::string(u.scheme());
  if (c == "hostname") return std::string(u.hostname());
  if (c == "port") return std::string(u.port());
  if (c == "pathname") return std::string(u.pathname());
  // The getters keep their leading "?" or "#", which pattern strings lack: "?a=1" becomes "a=1",
  // and an empty getter stays empty.
  if (c == "search") return std::string(u.search().empty() ? "" : u.search().substr(1));
  if (c == "hash") return std::string(u.hash().empty() ? "" : u.hash().substr(1));
  // username and password are never asked for (run_entry excludes them), so they get an empty
  // string.
  return {};
}

// A missing JSON key reaches here as null and yields false, so an absent
// "exactly_empty_components" means no component is listed.
bool contains(const json& arr, std::string_view s) {
  if (!arr.is_array()) return false;
  for (const json& x : arr)
    if (x.is_string() && x.get<std::string>() == s) return true;
  return false;
}

// Constructs the pattern as `new URLPattern(...entry.pattern)` would.
fw::Result<UrlPattern> construct(const json& args) {
  using R = fw::Result<UrlPattern>;
  // Compile errors of any result type are rewrapped as InvalidArgument carrying only their
  // message.
  auto fail = [](std::string m) -> R {
    return fw::fail(fw::ErrorCode::InvalidArgument, std::move(m));
  };
  auto wrap = [&](auto&& e) -> R {
    if (!e) return fail(e.error().message);
    return std::move(*e);
  };
  if (args.empty()) return wrap(UrlPattern::compile(UrlPatternInit{}));
  const json& a0 = args[0];
  UrlPatternOptions options;
  std::optional<std::string> base;
  // The second argument is a base URL when it is a string (then an optional third must be an
  // options object), or options when it is an object (then a third argument is rejected).
  if (args.size() >= 2) {
    if (args[1].is_string()) {
      base = args[1].get<std::string>();
      if (args.size() >= 3) {
        if (!args[2].is_object()) return fail("options not a dictionary");
        options.ignore_case = args[2].value("ignoreCase", false);
      }
    } else if (args[1].is_object()) {
      if (args.size() >= 3) return fail("third argument makes the second a base URL string");
      options.ignore_case = args[1].value("ignoreCase", false);
    }
  }
  if (a0.is_string()) {
    const std::string s = a0.get<std::string>();
    return wrap(UrlPattern::compile(s, base ? std::optional<std::string_view>(*base) : std::nullopt,
                                    options));
  }
  // A dictionary pattern combined with a base string is rejected.
  if (base) return fail("base URL with a dictionary");
  return wrap(UrlPattern::compile(to_init(a0), options));
}

std::string run_entry(const json& e) {
  auto pattern = construct(e["pattern"]);
  // Entries with expected_obj "error" only check that construction fails; no component or match
  // checks run for them.
  const bool expect_error = e.contains("expected_obj") && e["expected_obj"] == "error";
  if (expect_error) return pattern ? "constructed but an error was expected" : "";
  if (!pattern) return "constructor failed: " + pattern.error().message;

  const json expected_obj = e.contains("expected_obj") ? e["expected_obj"] : json::object();
  const json& args = e["pattern"];
  std::optional<Url> base;
  // The base comes from the dictionary's baseURL or the second string argument; if it fails to
  // parse, base stays empty and unspecified components expect "*".
  if (!args.empty() && args[0].is_object() && args[0].contains("baseURL")) {
    auto b = Url::parse(args[0]["baseURL"].get<std::string>());
    if (b) base = std::move(*b);
  } else if (args.size() > 1 && args[1].is_string()) {
    auto b = Url::parse(args[1].get<std::string>());
    if (b) base = std::move(*b);
  }
  // For each component, the components that precede it; if the dictionary sets any of them, an
  // unspecified component expects "*" instead of inheriting the base. For example, a dictionary
  // with only protocol set makes hostname, port, pathname, search and hash expect "*".
  static const std::map<std::string, std::vector<std::string>> kEarlier = {
      {"protocol", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"username", {}},
      {"password", {}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
  };
  // Expected value, in order of precedence: expected_obj, "" if listed as exactly empty, a
  // non-empty dictionary value verbatim, "*" after an earlier component, the base's value, and
  // otherwise "*".
  for (const char* c : kComponents) {
    std::string expected;
    if (expected_obj.contains(c)) {
      expected = expected_obj[c].get<std::string>();
    } else if (contains(e.value("exactly_empty_components", json()), c)) {
      expected = "";
    } else if (!args.empty() && args[0].is_object() && args[0].contains(c) &&
               !args[0][c].get<std::string>().empty()) {
      expected = args[0][c].get<std::string>();
    } else if (!args.empty() && args[0].is_object() &&
               std::any_of(kEarlier.at(c).begin(), kEarlier.at(c).end(),
                           [&](const std::string& k) { return args[0].contains(k); })) {
      expected = "*";
    } else if (base && std::string_view(c) != "username" && std::string_view(c) != "password") {
      expected = base_component(*base, c);
    } else {
      expected = "*";
    }
    const std::string& got = pattern_component(*pattern, c);
    if (got != expected)
      return std::string("pattern.") + c + ": got \"" + got + "\" want \"" + expected + "\"";
  }

  // Entries without inputs only test construction and the compiled component strings.
  if (!e.contains("inputs")) return "";
  const json inputs = e["inputs"];
  const json expected_match = e.contains("expected_match") ? e["expected_match"] : json();

  // exec with the entry's inputs
  bool errored = false;
  std::optional<UrlPatternResult> result;
  // Dictionary inputs (or none) go through exec/test overloads that can return an error; string
  // inputs go through overloads returning the match directly, so errored stays false on that path.
  if (inputs.empty() || inputs[0].is_object()) {
    const UrlPatternInit in = inputs.empty() ? UrlPatternInit{} : to_init(inputs[0]);
    std::optional<std::string> b;
    if (inputs.size() > 1 && inputs[1].is_string()) b = inputs[1].get<std::string>();
    auto r = pattern->exec(in, b ? std::optional<std::string_view>(*b) : std::nullopt);
    auto t = pattern->test(in, b ? std::optional<std::string_view>(*b) : std::nullopt);
    // An error from either call marks the entry as errored, and the match result is left empty.
    if (!r || !t)
      errored = true;
    else {
      result = std::move(*r);
      // test() must report a match exactly when exec() returns one.
      if (*t != result.has_value()) return "test() and exec() disagree";
    }
  } else {
    const std::string s = inputs[0].get<std::string>();
    std::optional<std::string> b;
    if (inputs.size() > 1 && inputs[1].is_string()) b = inputs[1].get<std::string>();
    const auto bv = b ? std::optional<std::string_view>(*b) : std::nullopt;
    result = pattern->exec(s, bv);
    if (pattern->test(s, bv) != result.has_value()) return "test() and exec() disagree";
  }
  // Entries expecting "error" pass only if a dictionary-input call failed; a string input can
  // never satisfy them.
  if (expected_match.is_string() && expected_match == "error")
    return errored ? "" : "test()/exec() did not fail";
  if (errored) return "test()/exec() failed";
  // A null or absent expected_match means no match is expected.
  if (!expected_match.is_object()) return result ? "matched but no match was expected" : "";
  if (!result) return "no match but a match was expected";

  // inputs
  const json expected_inputs =
      expected_match.contains("inputs") ? expected_match["inputs"] : inputs;
  // When expected_match has no inputs, exec() must echo the entry's own inputs.
  if (expected_inputs.size() != result->inputs.size()) return "exec().inputs.length differs";
  for (std::size_t i = 0; i < result->inputs.size(); ++i) {
    const auto& got = result->inputs[i];
    const json& want = expected_inputs[i];
    if (std::holds_alternative<std::string>(got)) {
      if (!want.is_string() || want.get<std::string>() != std::get<std::string>(got))
        return "exec().inputs[" + std::to_string(i) + "] differs";
    } else {
      // Dictionary inputs are compared per kComponents field; the const_cast only lets init_field
      // take the address, and w is not modified.
      const UrlPatternInit w = want.is_object() ? to_init(want) : UrlPatternInit{};
      UrlPatternInit g = std::get<UrlPatternInit>(got);
      for (const char* c : kComponents)
        if (*init_field(g, c) != *init_field(const_cast<UrlPatternInit&>(w), c))
          return "exec().inputs[" + std::to_string(i) + "]." + c + " differs";
    }
  }
  // components
  for (const char* c : kComponents) {
    json want;
    if (expected_match.contains(c)) {
      want = expected_match[c];
    } else {
      // Default for a component absent from expected_match: empty input with one group "0" equal
      // to "", or no groups when the component is listed as exactly empty.
      want = {{"input", ""}, {"groups", json::object()}};
      if (!contains(e.value("exactly_empty_components", json()), c)) want["groups"]["0"] = "";
    }
    const auto& got = result_component(*result, c);
    if (got.input != want["input"].get<std::string>())
      return std::string("exec().") + c + ".input: got \"" + got.input + "\" want " +
             want["input"].dump();
    const json& wg = want["groups"];
    // Counts are compared first, so checking every group in got against wg also covers every
    // expected name.
    if (wg.size() != got.groups.size())
      return std::string("exec().") + c + ".groups: count differs";
    for (const auto& [name, value] : got.groups) {
      if (!wg.contains(name)) return std::string("exec().") + c + ".groups: unexpected " + name;
      const json& wv = wg[name];
      // JSON null stands for an undefined group; a mismatch is reported when only one side is
      // undefined, or when both are strings that differ.
      if (wv.is_null() != !value.has_value() || (value && wv.get<std::string>() != *value))
        return std::string("exec().") + c + ".groups[" + name + "]: got " +
               (value ? "\"" + *value + "\"" : "undefined") + " want " + wv.dump();
    }
  }
  return "";
}

TEST(WptUrlPattern, UrlPatternTestData) {
  const json data = fw::url::testing::load_wpt_data("urlpatterntestdata.json");
  ASSERT_TRUE(data.is_array()) << "missing urlpatterntestdata.json";
  // Inputs absent from the entry are keyed as "null", so entries with equal patterns but no inputs
  // still get distinct keys from those with inputs.
  auto key_of = [](const json& e) {
    return e["pattern"].dump() + " " + (e.contains("inputs") ? e["inputs"].dump() : "null");
  };
  const auto tally =
      fw::url::testing::run_wpt_entries(data, expected_failures(), key_of, run_entry);
  // The total must match the data file exactly; passed is checked against a minimum in addition to
  // the per-entry failures.
  EXPECT_EQ(tally.total, 369);
  EXPECT_GE(tally.passed, 355);
  std::printf("urlpatterntestdata: %d of %d entries pass, %zu expected failures\n", tally.passed,
              tally.total, expected_failures().size());
}

}  // namespace
