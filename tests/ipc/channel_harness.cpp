// The command channel in the real runtime the build selected: a window on the program's access
// table and dispatcher, with a local page of the harness's own.
//   --check        the page's own call is answered, oversize and too-deep calls are refused,
//                  a page event reaches its listener, a forged key gets no answer and is logged
//   --bench R N    R alternating rounds of N sequential calls: a bare echo that skips the key,
//                  the access check and the dispatcher, and the full desktop_get_prefs call

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.hpp"
#include "config/constants.hpp"
#include "config/permissions.hpp"
#include "framework/app/app.hpp"
#include "framework/core/message_limit.hpp"
#include "framework/core/runtime_factory.hpp"
#include "framework/ipc/page_scripts.hpp"
#include "framework/ipc/router.hpp"
#include "src/commands/shell_commands.hpp"
#include "src/shell_state.hpp"

namespace fw::ipc::harness {
// The page script the harness serves at /harness.js. run copies it into the assets.
std::span<const uint8_t> page_script_js();
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A view of the literal's bytes without the terminating NUL. Callers copy it into a vector before
// returning it.
std::span<const uint8_t> bytes_of(const char* text) {
  return {reinterpret_cast<const uint8_t*>(text), std::char_traits<char>::length(text)};
}

// Every path gets an answer: /harness.js is the script, /frame.html is a plain frame, and any
// other path is the page that loads /harness.js. There is nothing to list and no CSP hashes.
class HarnessAssets final : public AssetProvider {
 public:
  explicit HarnessAssets(std::string script) : script_(std::move(script)) {}
  std::optional<std::vector<uint8_t>> get(std::string_view path) const override {
    if (path == "/harness.js") return std::vector<uint8_t>(script_.begin(), script_.end());
    if (path == "/frame.html") {
      auto frame = bytes_of("<!doctype html><html><body>frame</body></html>");
      return std::vector<uint8_t>(frame.begin(), frame.end());
    }
    auto page = bytes_of(
        "<!doctype html><html><body style='background:#123'><script src='/harness.js'>"
        "</script></body></html>");
    return std::vector<uint8_t>(page.begin(), page.end());
  }
  std::vector<std::pair<std::string_view, std::basic_string_view<uint8_t>>> iter() const override {
    return {};
  }
  std::vector<CspHash> csp_hashes(std::string_view) const override { return {}; }

 private:
  std::string script_;
};

// Stands between the runtime and the app: times every call's arrival, and answers the bare
// echo itself without the key, the check or the dispatcher.
class TimingHost final : public RuntimeHost {
 public:
  explicit TimingHost(App& app) : app_(app) {}
  void on_window_event(Window& window, const WindowEvent& event) override {
    app_.on_window_event(window, event);
  }
  std::optional<AssetResponse> serve_asset(std::string_view path) override {
    return app_.serve_asset(path);
  }
  PermissionResponse on_permission_request(Window& window, PermissionKind kind) override {
    return app_.on_permission_request(window, kind);
  }
  // The arrival time is recorded per command name before anything else, including for the echo
  // that is answered here. Both benchmark series are therefore measured at the same point.
  void on_incoming_call(IncomingCall call) override {
    const auto now = Clock::now();
    arrivals_[call.command].push_back(now);
    if (call.command == "harness_echo") {
      // Resolving here skips the key, the access check and the dispatcher, so the echo's round
      // trip is transport alone.
      call.resolver.resolve(nullptr);
      return;
    }
    app_.on_incoming_call(std::move(call));
  }
  std::map<std::string, std::vector<Clock::time_point>>& arrivals() { return arrivals_; }

 private:
  App& app_;
  std::map<std::string, std::vector<Clock::time_point>> arrivals_;
};

// Values are keyed by report name. complete() looks only at the awaited names, so extra values
// such as "long-text-value" are stored but never waited for.
struct Reports {
  std::map<std::string, json> values;
  std::vector<std::string> awaited;
  bool complete() const {
    return std::ranges::all_of(awaited, [&](const auto& name) { return values.contains(name); });
  }
};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // For an even count this takes the upper middle value: {1,2,3,4} gives index 2, which is 3. An
  // empty list gives 0.
  return values[values.size() / 2];
}

// Round trips: the gaps between consecutive arrivals of one run of sequential calls.
std::vector<double> round_trips_ms(const std::vector<Clock::time_point>& arrivals,
                                   std::size_t per_round) {
  std::vector<double> gaps;
  for (std::size_t i = 1; i < arrivals.size(); ++i) {
    // Rounds of the two commands alternate, so the gap before a round's first call spans the other
    // command's round. With per_round 3, six arrivals give the gaps at i = 1, 2, 4 and 5, and the
    // gap 2→3 is skipped.
    if (i % per_round == 0) continue;  // the first call of a round follows other work
    gaps.push_back(
        std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count());
  }
  return gaps;
}

// The key, the check and the dispatcher alone, without the transport, for the same call.
double in_process_route_us(App& app, const std::shared_ptr<Window>& window, int count) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    IncomingCall call;
    call.window = window;
    call.frame_url = "velmor-app://velmor.localhost/index.html";
    call.command = "desktop_get_prefs";
    call.body = JsonText{"{}"};
    // The app's real key, so each call passes the check and reaches the dispatcher the way a
    // genuine page call does.
    call.invocation_key = app.invocation_key();
    // The reply is discarded; only the time spent in route_invoke is measured.
    call.resolver = InvokeResolver([](bool, json) {});
    const auto start = Clock::now();
    route_invoke(app, std::move(call));
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return median(times);
}

// Standard error (file descriptor 2, where the log writes) captured into a temporary file.
class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) {
    // Flushing first sends any buffered text to the old standard error before descriptor 2 is
    // pointed at the temporary file.
    std::fflush(stderr);
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~StderrCapture() { (void)finish(); }
  // Restores descriptor 2 and reads the file back. saved_ set to -1 makes later calls return
  // empty, so the destructor's call after an explicit finish does nothing.
  std::string finish() {
    if (saved_ < 0) return {};
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
    std::string text;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(file_);
    return text;
  }

 private:
  std::FILE* file_;
  int saved_;
};

int run(int argc, char** argv) {
  const bool bench = argc >= 2 && std::string(argv[1]) == "--bench";
  // With --bench, missing counts are 0. A count that is not a number makes std::stoi throw.
  const int rounds = bench && argc >= 3 ? std::stoi(argv[2]) : 0;
  const int per_round = bench && argc >= 4 ? std::stoi(argv[3]) : 0;

  // Capturing starts before the runtime exists, so everything the log writes during the run,
  // including the forged-key message, lands in the file.
  StderrCapture captured_errors;

  AppContext context;
  context.config = velmor::build_app_config();
  context.config.identifier = "fw.channel.harness";
  context.package_info.name = "Harness";
  context.package_info.version = *SemVer::parse("1.0.0");
  context.permissions = *velmor::build_permission_table();
  auto script = page_script_js();
  context.assets = std::make_unique<HarnessAssets>(std::string(script.begin(), script.end()));
  // A frame script ahead of the page API keeps the native entry point, as a frame the
  // framework did not prepare would have it: without the key.
  context.global_scripts.push_back("window.__capturedPost = window.__shellPostInvoke;");

  auto runtime = make_runtime({.asset_scheme = std::string(velmor::LOCAL_ASSET_SCHEME),
                               .asset_host = std::string(velmor::LOCAL_ASSET_HOST)});
  Reports reports;
  // Check mode stops once all eleven named reports have arrived. Bench mode stops only on
  // "finished".
  reports.awaited =
      bench ? std::vector<std::string>{"finished"}
            : std::vector<std::string>{"own",        "oversize",  "oversize-raw", "long-text",
                                       "long-bytes", "surrogate", "kept",         "after-hash",
                                       "too-deep",   "event",     "forged"};
  // Set once the App exists. The report command below captures this pointer, but it has to be
  // built before the App.
  App* app_pointer = nullptr;
  // The program's commands, with desktop_media_hint taken over as the page's report channel.
  std::vector<Command> commands = velmor::shell_commands();
  // Both are removed first, so the replacements pushed below are the only commands with these
  // names.
  std::erase_if(commands, [](const Command& c) {
    return c.name == "desktop_media_hint" || c.name == "desktop_open_external";
  });
  // desktop_open_external, allowed to the local page, stands in for a command that takes bytes:
  // it answers their count and sum.
  commands.push_back(command("desktop_open_external", Runs::UiThread, [](Invoke& invoke) {
    // Only a bytes body counts. For example, bytes {1,2,3} answer {"bytes":3,"sum":6}, and a JSON
    // body answers "not bytes".
    const auto* bytes = std::get_if<RawBytes>(&invoke.body);
    if (!bytes) return json("not bytes");
    std::uint64_t sum = 0;
    for (const uint8_t byte : *bytes) sum += byte;
    return json{{"bytes", bytes->size()}, {"sum", sum}};
  }));
  commands.push_back(command("desktop_media_hint", Runs::UiThread, {"report", "value"},
                             [&](App&, std::string report, std::optional<json> value) {
                               // A missing value is stored as null. The report still counts toward
                               // complete().
                               reports.values[report] = value ? *value : json();
                               // "listening" means the page's listener is in place. The event sent
                               // now comes back from the page as the "event" report.
                               if (report == "listening") {
                                 (void)app_pointer->emit_to(
                                     "main", "harness-ping",
                                     json{{"text", "</script>\"'\u2028 é"}, {"n", 1}});
                               }
                               // exit(0) ends runtime().run once every awaited report is present.
                               if (reports.complete()) app_pointer->exit(0);
                             }));
  App app(App::Parts{std::move(context), std::move(runtime), {}, {}, std::move(commands)});
  app_pointer = &app;
  app.registry().emplace<velmor::Shell>();
  // The runtime is given this host rather than the app, so every call passes through TimingHost
  // first.
  TimingHost host(app);
  if (auto ok = app.runtime().init(app.context(), host); !ok) {
    (void)captured_errors.finish();
    std::cerr << "runtime: " << ok.error().message << std::endl;
    return 2;
  }

  std::shared_ptr<Window> window;
  double route_us = 0;
  app.runtime().run([&] {
    WindowBuildRequest request;
    request.settings.label = "main";
    request.settings.title = "channel harness";
    // In bench mode the fragment carries the counts to the page. For example, 50 rounds of 100
    // give "index.html#bench,50,100".
    request.settings.url =
        bench ? "index.html#bench," + std::to_string(rounds) + "," + std::to_string(per_round)
              : "index.html";
    auto built = app.build_window(std::move(request));
    if (!built) {
      app.exit(2);
      return;
    }
    window = *built;
    // A deadline for a web process that never comes.
    g_timeout_add_seconds(
        bench ? 900 : 180,
        [](gpointer data) -> gboolean {
          static_cast<App*>(data)->exit(3);
          return G_SOURCE_REMOVE;
        },
        &app);
  });
  // Runs after the loop has ended, on the window still held here.
  if (bench && window) route_us = in_process_route_us(app, window, 1000);
  const std::string errors = captured_errors.finish();

  if (bench) {
    // operator[] yields an empty vector for a command that never arrived, and the empty check
    // below catches that.
    auto bare = round_trips_ms(host.arrivals()["harness_echo"], per_round);
    auto full = round_trips_ms(host.arrivals()["desktop_get_prefs"], per_round);
    if (bare.empty() || full.empty()) {
      std::cout << "the benchmark did not finish" << std::endl;
      return 1;
    }
    const double bare_ms = median(bare), full_ms = median(full);
    std::printf("round trips measured: %zu bare, %zu full (gaps between sequential arrivals)\n",
                bare.size(), full.size());
    std::printf(
        "bare round trip (transport only, echo before key/check/dispatch): median %.3f ms\n",
        bare_ms);
    std::printf(
        "full round trip (key + access check + dispatcher, desktop_get_prefs): median %.3f ms\n",
        full_ms);
    // For example, bare 0.5 ms and full 0.6 ms print +0.100 ms (+20.0 %).
    std::printf("difference of medians: %+.3f ms (%+.1f %%)\n", full_ms - bare_ms,
                100.0 * (full_ms - bare_ms) / bare_ms);
    // Dividing route_us by 1000 turns microseconds into milliseconds. 25 us against a 0.5 ms bare
    // trip prints 5.00 %.
    std::printf(
        "key + check + dispatch in process (route_invoke, median of 1000): %.2f us = %.2f %% "
        "of the bare round trip\n",
        route_us, 100.0 * route_us / 1000.0 / bare_ms);
    return 0;
  }

  int failures = 0;
  // Prints one ok or FAIL line per check and counts the failures that decide the exit code.
  auto expect = [&](bool condition, const std::string& what) {
    std::cout << (condition ? "ok    " : "FAIL  ") << what << std::endl;
    if (!condition) ++failures;
  };
  auto& values = reports.values;
  std::cout << "reports: " << json(values).dump() << std::endl;
  expect(values["own"] == json({{"ok", true}, {"value", {{"closeToTray", true}}}}),
         "the local page's own command is answered by the dispatcher");
  // The expected error is sized as command name plus body text plus 9 MiB: 17 + 10 + 9437184 =
  // 9437211.
  const std::size_t nine_mib = 9 * 1024 * 1024;
  expect(
      values["oversize"] ==
          json({{"ok", false},
                {"value", message_too_large(std::string_view("desktop_set_prefs").size() +
                                            std::string_view(R"({"big":""})").size() + nine_mib)}}),
      "a 9 MiB text message is refused with the UI process's error");
  // Here the size is the command name plus 9 MiB: 21 + 9437184 = 9437205.
  expect(values["oversize-raw"] ==
             json({{"ok", false},
                   {"value", message_too_large(std::string_view("plugin:app|identifier").size() +
                                               nine_mib)}}),
         "a 9 MiB byte message is refused with the UI process's error");
  expect(!host.arrivals().contains("desktop_set_prefs") &&
             !host.arrivals().contains("plugin:app|identifier"),
         "the oversized messages never reach the UI process");
  // Matched by prefix, so a name that arrived shortened would still be caught.
  const bool name_arrived = std::ranges::any_of(host.arrivals(), [](const auto& entry) {
    return entry.first.starts_with("plugin:app|name");
  });
  // Longer than a request URL takes on Qt WebEngine: sent in parts and joined by the router.
  std::string long_text;
  // Must equal, character for character, the text the page reported under "long-text-value".
  for (int i = 0; i < 400000; ++i) long_text += "é€x%\"\n";
  expect(values["long-text"] == json({{"ok", true}, {"value", nullptr}}) &&
             values["long-text-value"] == long_text,
         "a 3.4 MB text argument arrives whole");
  std::uint64_t long_sum = 0;
  // The expected sum holds when byte i carries i % 251.
  for (std::size_t i = 0; i < 3 * 1024 * 1024 + 5; ++i) long_sum += i % 251;
  expect(values["long-bytes"] ==
             json({{"ok", true}, {"value", {{"bytes", 3 * 1024 * 1024 + 5}, {"sum", long_sum}}}}),
         "3 MiB of bytes arrive whole");
  expect(values["surrogate"]["ok"] == false &&
             values["surrogate"]["value"].get<std::string>().find("not valid Unicode") !=
                 std::string::npos &&
             !name_arrived,
         "a command name with a lone surrogate is refused, not shortened, and never sent");
  // "kept" holds three results: the first document's call, the call through the kept function, and
  // the fresh document's call.
  expect(values["kept"]["kept"]["ok"] == false &&
             values["kept"]["kept"]["value"].get<std::string>().find("no longer shown") !=
                 std::string::npos &&
             !host.arrivals().contains("plugin:app|version"),
         "a function kept from a replaced document is refused and nothing is sent");
  expect(values["kept"]["first"] == json({{"ok", true}, {"value", {{"closeToTray", true}}}}) &&
             values["kept"]["fresh"] == json({{"ok", true}, {"value", {{"closeToTray", true}}}}),
         "each document of a same-origin local frame calls with its own function");
  expect(values["after-hash"] == json({{"ok", true}, {"value", {{"closeToTray", true}}}}),
         "a fragment change keeps the document's function");
  expect(values["too-deep"]["ok"] == false &&
             values["too-deep"]["value"].get<std::string>().starts_with(
                 "IPC message nested too deeply"),
         "arguments nested 200 deep are refused with a clear error");
  expect(values["event"] == json({{"text", "</script>\"'\u2028 é"}, {"n", 1}}),
         "an event emitted to the window reaches the page's listener intact");
  // The function was captured by the global script before the page API ran, so it posts without
  // the key.
  expect(values["forged"] == json({{"captured", "function"}, {"answered", false}}),
         "a call with a forged key gets no answer");
  // The forged key's length must appear in the log and the real key must not.
  expect(errors.find("invalid invocation key: received a wrong key of 10 bytes") !=
                 std::string::npos &&
             errors.find(app.invocation_key()) == std::string::npos,
         "the forged key is logged by its length, and no key appears in the log");
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace fw::ipc::harness

int main(int argc, char** argv) { return fw::ipc::harness::run(argc, argv); }
