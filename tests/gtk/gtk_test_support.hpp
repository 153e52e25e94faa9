#pragma once
// A runtime host that serves test pages and records what the runtime reports, and a way to run
// the GTK loop on the test's own thread until something happened.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/context.hpp"
#include "framework/core/runtime.hpp"

namespace fw::gtk::testing {

inline constexpr const char* kScheme = "fwtest-app";
inline constexpr const char* kHost = "fwtest.localhost";

// Pages call report(text): it reaches FakeHost::reports.
inline constexpr const char* kReportFunction =
    "function report(text) { fetch('/report/' + encodeURIComponent(text)); }";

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

  bool reported(const std::string& text) const;

  std::map<std::string, AssetResponse> pages;  // by path, "/index.html"
  std::vector<std::string> requested_paths;
  std::vector<std::string> reports;
  std::vector<Event> events;
  PermissionResponse permission_answer = PermissionResponse::Default;
  std::vector<PermissionKind> permission_requests;
};

// Runs the default main context on this thread until `done` holds; false on timeout.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));
void pump_for(std::chrono::milliseconds duration);

AppContext test_context(std::string identifier);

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

}  // namespace fw::gtk::testing
