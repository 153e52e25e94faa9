// Benchmarks of the URL toolkit. Inputs: every urltestdata.json entry that
// parses (input + base string, the base parsed anew each time, as
// `new URL(input, base)` does in JavaScript).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "framework/url/glob.hpp"
#include "framework/url/url.hpp"
#include "framework/url/url_pattern.hpp"
#include "tests/url/wpt_json.hpp"

namespace {

// has_base separates a JSON null base from any base string, so an empty base string is still
// passed to the two-argument parse.
struct Case {
  std::string input;
  std::string base;
  bool has_base;
};

// Cases are loaded once, on the first call. The environment list takes precedence, and the bundled
// test data is used only when FW_URL_BENCH_INPUTS is unset.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = [] {
    std::vector<Case> out;
    // The input list written by node_url_bench.mjs --write-inputs (the same
    // inputs Node is timed on), else every valid urltestdata.json entry.
    if (const char* list = std::getenv("FW_URL_BENCH_INPUTS")) {
      std::ifstream lf(list);
      const std::string text((std::istreambuf_iterator<char>(lf)), std::istreambuf_iterator<char>());
      for (const auto& e : nlohmann::json::parse(fw::url::testing::replace_lone_surrogates(text))) {
        Case c;
        // Each list entry is an array: element 0 is the input, and element 1 is the base or null.
        c.input = e[0].get<std::string>();
        c.has_base = !e[1].is_null();
        if (c.has_base) c.base = e[1].get<std::string>();
        out.push_back(std::move(c));
      }
      return out;
    }
    // FW_URL_TESTDATA_DIR is pasted in as a string literal, so the path is fixed at build time.
    std::ifstream f(FW_URL_TESTDATA_DIR "/urltestdata.json");
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto data = nlohmann::json::parse(fw::url::testing::replace_lone_surrogates(text));
    for (const auto& e : data) {
      // Non-object entries are skipped, and so are entries whose "failure" is true. A missing
      // "failure" key counts as false, so only inputs expected to parse remain.
      if (!e.is_object() || e.value("failure", false)) continue;
      Case c;
      c.input = e["input"].get<std::string>();
      c.has_base = !e["base"].is_null();
      if (c.has_base) c.base = e["base"].get<std::string>();
      out.push_back(std::move(c));
    }
    return out;
  }();
  return all;
}

void BM_ParseUrltestdata(benchmark::State& state) {
  const auto& cs = cases();
  std::size_t bytes = 0;
  // The byte count covers input strings only, not bases. Every case is parsed in each iteration,
  // and a base is parsed again each time it is used.
  for (const auto& c : cs) bytes += c.input.size();
  for (auto _ : state) {
    for (const auto& c : cs) {
      if (c.has_base) {
        auto u = fw::url::Url::parse(c.input, std::string_view(c.base));
        benchmark::DoNotOptimize(u);
      } else {
        auto u = fw::url::Url::parse(c.input);
        benchmark::DoNotOptimize(u);
      }
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * cs.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  // kIsRate divides the count by elapsed time, and kInvert turns that into time per URL. For
  // example, 1000 URLs in 100 µs gives 1e7 per second, inverted to 100 ns.
  state.counters["ns_per_url"] = benchmark::Counter(
      static_cast<double>(state.iterations() * cs.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseUrltestdata);

void BM_ParseTypicalPageUrl(benchmark::State& state) {
  const std::string_view in = "https://app.velmor.app/chat/room/4711?tab=members&sort=asc#latest";
  for (auto _ : state) {
    auto u = fw::url::Url::parse(in);
    benchmark::DoNotOptimize(u);
  }
}
BENCHMARK(BM_ParseTypicalPageUrl);

// The two URL patterns of the command access table against a
// typical page URL, parsed once (as the access check receives it).
void BM_PatternTestParsedUrl(benchmark::State& state) {
  // The pattern is compiled and the URL parsed outside the loop, so only test() is timed. The
  // result of the last iteration is checked after the loop.
  const auto pattern = *fw::url::UrlPattern::compile("https://*.velmor.app/*");
  const auto url = *fw::url::Url::parse(
      "https://app.velmor.app/chat/room/4711?tab=members&sort=asc#latest");
  bool ok = false;
  for (auto _ : state) {
    ok = pattern.test(url);
    benchmark::DoNotOptimize(ok);
  }
  if (!ok) state.SkipWithError("pattern did not match");
}
BENCHMARK(BM_PatternTestParsedUrl);

void BM_PatternTestOriginPattern(benchmark::State& state) {
  const auto pattern = *fw::url::UrlPattern::compile("https://velmor.app/*");
  const auto url = *fw::url::Url::parse("https://velmor.app/chat/room/4711?tab=members#latest");
  bool ok = false;
  for (auto _ : state) {
    ok = pattern.test(url);
    benchmark::DoNotOptimize(ok);
  }
  if (!ok) state.SkipWithError("pattern did not match");
}
BENCHMARK(BM_PatternTestOriginPattern);

void BM_PatternTestRefused(benchmark::State& state) {
  const auto pattern = *fw::url::UrlPattern::compile("https://*.velmor.app/*");
  // This case is expected not to match: the host ends in velmor.app but has no dot before it, so
  // it is no subdomain of velmor.app.
  const auto url = *fw::url::Url::parse("https://evilvelmor.app/chat/room/4711?tab=members");
  bool ok = true;
  for (auto _ : state) {
    ok = pattern.test(url);
    benchmark::DoNotOptimize(ok);
  }
  if (ok) state.SkipWithError("pattern matched");
}
BENCHMARK(BM_PatternTestRefused);

// test() with a string: includes parsing the URL.
void BM_PatternTestString(benchmark::State& state) {
  const auto pattern = *fw::url::UrlPattern::compile("https://*.velmor.app/*");
  const std::string_view in = "https://app.velmor.app/chat/room/4711?tab=members&sort=asc#latest";
  for (auto _ : state) {
    bool ok = pattern.test(in);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_PatternTestString);

void BM_PatternExecNamedGroups(benchmark::State& state) {
  // exec() has to fill the named groups :sub, :kind and :id, so its result is kept, not just a
  // boolean.
  const auto pattern = *fw::url::UrlPattern::compile("https://:sub.velmor.app/chat/:kind/:id");
  const auto url = *fw::url::Url::parse("https://app.velmor.app/chat/room/4711");
  for (auto _ : state) {
    auto r = pattern.exec(url);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_PatternExecNamedGroups);

void BM_PatternTestRegexpGroup(benchmark::State& state) {
  // The C++ escape gives the pattern the regexp group \d+, which restricts :id to digits, as in
  // 4711.
  const auto pattern = *fw::url::UrlPattern::compile("https://velmor.app/chat/:id(\\d+)");
  const auto url = *fw::url::Url::parse("https://velmor.app/chat/4711");
  for (auto _ : state) {
    bool ok = pattern.test(url);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_PatternTestRegexpGroup);

void BM_GlobLiteral(benchmark::State& state) {
  const auto g = *fw::url::Glob::compile("main");
  for (auto _ : state) {
    bool ok = g.matches("main");
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_GlobLiteral);

void BM_GlobWildcard(benchmark::State& state) {
  // This pattern combines a literal prefix, *, a bracket class and ?, matched against a name
  // shaped like a window label.
  const auto g = *fw::url::Glob::compile("popup-*/[a-z]?*");
  for (auto _ : state) {
    bool ok = g.matches("popup-42/settings");
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_GlobWildcard);

}  // namespace

BENCHMARK_MAIN();
