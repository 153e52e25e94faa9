/*
 * Serves test pages and records reports for the runtime that all tests in the binary share, and
 * turns the GLib default main context by hand. The shared runtime and its FakeHost are built
 * together on first use and live until release_shared_runtime. Each RuntimeTest checks that init
 * succeeded, starts with an empty host record, keeps every window it builds, and closes them all
 * in TearDown before pumping briefly.
 */
#include "tests/runtime_shared/runtime_test_support.hpp"

#include <glib.h>

#include <algorithm>
#include <thread>

namespace fw::runtime_testing {

// The meta charset makes the engine read the body as UTF-8. The document's bytes are copied into
// the response as text/html, along with any extra headers.
AssetResponse html_page(std::string body,
                        std::vector<std::pair<std::string, std::string>> headers) {
  std::string document =
      "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>" + body + "</body></html>";
  return {{document.begin(), document.end()}, "text/html", std::move(headers)};
}

void FakeHost::on_window_event(Window& window, const WindowEvent& event) {
  bool prevented = event.close_request && event.close_request->prevented();
  events.push_back({window.label(), event.kind, prevented});
}

std::optional<AssetResponse> FakeHost::serve_asset(std::string_view path) {
  requested_paths.emplace_back(path);
  constexpr std::string_view kReport = "/report/";
  // The report text arrives percent-encoded by encodeURIComponent and is decoded here. An empty
  // text/plain reply answers the request. A path that g_uri_unescape_string cannot decode is
  // recorded as an empty report.
  if (path.starts_with(kReport)) {
    std::string escaped(path.substr(kReport.size()));
    char* text = g_uri_unescape_string(escaped.c_str(), nullptr);
    reports.emplace_back(text ? text : "");
    g_free(text);
    return AssetResponse{{}, "text/plain", {}};
  }
  auto page = pages.find(std::string(path));
  // A path that has no entry in pages yields no asset.
  if (page == pages.end()) return std::nullopt;
  return page->second;
}

PermissionResponse FakeHost::on_permission_request(Window&, PermissionKind kind) {
  permission_requests.push_back(kind);
  return permission_answer;
}

bool FakeHost::reported(const std::string& text) const {
  return std::find(reports.begin(), reports.end(), text) != reports.end();
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Each pass drains every ready source without blocking and then sleeps 5 ms, so the loop does
    // not spin. done and the deadline are checked only between passes.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void pump_for(std::chrono::milliseconds duration) {
  auto end = std::chrono::steady_clock::now() + duration;
  // The limit is twice the duration, so the deadline never ends the wait early; for example, 50 ms
  // gets a 100 ms limit.
  pump_until([&] { return std::chrono::steady_clock::now() > end; }, duration * 2);
}

AppContext test_context(std::string identifier) {
  AppContext context;
  context.config.identifier = std::move(identifier);
  return context;
}

namespace {

struct SharedRuntime {
  FakeHost host;
  std::unique_ptr<Runtime> runtime = make_test_runtime();
  // Members are built in order, so host exists before init receives a reference to it. The result
  // is kept for SetUp to report.
  Result<> initialised = runtime->init(test_context("org.example.fwtest"), host);
};

std::unique_ptr<SharedRuntime>& shared_slot() {
  static std::unique_ptr<SharedRuntime> slot;
  return slot;
}

SharedRuntime& shared_runtime() {
  auto& slot = shared_slot();
  if (!slot) slot = std::make_unique<SharedRuntime>();
  return *slot;
}

}  // namespace

void release_shared_runtime() { shared_slot().reset(); }

void RuntimeTest::SetUp() {
  ASSERT_TRUE(shared_runtime().initialised) << shared_runtime().initialised.error().message;
  // Assigning a fresh FakeHost clears the last test's pages, reports, events and calls, while the
  // runtime keeps referring to the same object.
  host() = FakeHost{};
}

void RuntimeTest::TearDown() {
  for (auto& window : windows_) {
    // The handler is detached before closing, because handlers capture the finished test's locals
    // by reference.
    window->on_window_event(nullptr);
    (void)window->close();
  }
  windows_.clear();
  pump_for(std::chrono::milliseconds(50));
}

Runtime& RuntimeTest::runtime() { return *shared_runtime().runtime; }
FakeHost& RuntimeTest::host() { return shared_runtime().host; }

WindowBuildRequest RuntimeTest::request(std::string label, std::string url) {
  WindowBuildRequest request;
  request.settings.label = std::move(label);
  request.settings.url = std::move(url);
  request.settings.width = 400;
  request.settings.height = 300;
  return request;
}

std::shared_ptr<Window> RuntimeTest::build(WindowBuildRequest request) {
  auto window = runtime().build_window(std::move(request));
  EXPECT_TRUE(window) << window.error().message;
  if (!window) return nullptr;
  windows_.push_back(*window);
  return *window;
}

bool RuntimeTest::wait_for_report(const std::string& text) {
  return pump_until([&] { return host().reported(text); });
}

}  // namespace fw::runtime_testing
