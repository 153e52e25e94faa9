#pragma once
// A runtime host that serves test pages and records what the runtime reports, and a way to run
// the runtime's loop on the test's own thread until something happened. Each real runtime's suite
// compiles these with its own make_test_runtime; both loops run on the GLib main context.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/context.hpp"
#include "framework/core/runtime.hpp"

namespace fw::runtime_testing {

inline constexpr const char* kScheme = "fwtest-app";
inline constexpr const char* kHost = "fwtest.localhost";

// Pages call report(text): it reaches FakeHost::reports. A request rather than fetch, which Qt
// WebEngine 6.4 refuses for custom schemes.
inline constexpr const char* kReportFunction =
    "function report(text) { const r = new XMLHttpRequest();"
    " r.open('GET', '/report/' + encodeURIComponent(text)); r.send(); }";

AssetResponse html_page(std::string body,
                        std::vector<std::pair<std::string, std::string>> headers = {});

class FakeHost final : public RuntimeHost {
 public:
  struct Event {
    std::string label;
    WindowEvent::Kind kind;
    bool prevented;
  };

  void on_window_event(Window& window, const WindowEvent& event) override;
  std::optional<AssetResponse> serve_asset(std::string_view path) override;
  PermissionResponse on_permission_request(Window& window, PermissionKind kind) override;
  // Kept for the test to look at and answer.
  void on_incoming_call(ipc::IncomingCall call) override { calls.push_back(std::move(call)); }

  bool reported(const std::string& text) const;

  std::map<std::string, AssetResponse> pages;  // by path, "/index.html"
  std::vector<std::string> requested_paths;
  std::vector<std::string> reports;
  std::vector<Event> events;
  PermissionResponse permission_answer = PermissionResponse::Default;
  std::vector<PermissionKind> permission_requests;
  std::vector<ipc::IncomingCall> calls;
};

// Runs the default main context on this thread until `done` holds; false on timeout.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));
void pump_for(std::chrono::milliseconds duration);

AppContext test_context(std::string identifier);

// Defined by each runtime's suite: its runtime, and how many of its top-level windows are shown
// or hidden but not destroyed.
std::unique_ptr<Runtime> make_test_runtime();
size_t open_window_count();
// Delivers what the window manager's close button sends to the window titled `title`, as the
// toolkit receives it; false when no such window exists.
bool press_close_button(const std::string& title);
// What a page reports for a missing embedded file: WebKit answers 404, while Qt WebEngine 6.4's
// scheme replies have no status, so the request fails.
extern const char* const kMissingPageReport;
// What a page reports for an allowed position request that finds no position: WebKit answers
// "unavailable" (code 2) at once, Qt WebEngine without a position source lets it time out (code 3).
extern const char* const kGeolocationAllowedReport;
// Why the runtime's window move does not follow the pointer yet, or null when it does.
extern const char* const kDragMoveKnownBroken;

// Ends the runtime the tests share, before main returns as the program's runtime does: Qt
// WebEngine starts Chromium with the first window and Chromium's exit handlers then run before a
// runtime left to static destruction, which crashes it.
void release_shared_runtime();

// One runtime for the whole binary (each runtime starts its own web processes); each test gets
// a fresh host record and its windows closed afterwards.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  Runtime& runtime();
  FakeHost& host();
  WindowBuildRequest request(std::string label, std::string url = "index.html");
  std::shared_ptr<Window> build(WindowBuildRequest request);
  // Waits until the current page called report(text).
  bool wait_for_report(const std::string& text);

 private:
  std::vector<std::shared_ptr<Window>> windows_;
};

}  // namespace fw::runtime_testing
