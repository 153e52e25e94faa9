#pragma once
// An application on the mock runtime with a small access table of its own, two windows ("main"
// and "other"), a component and two application commands, and a way to send calls as a page
// would. Its own pages are app-test://example.localhost; the table admits https://example.com
// and its subdomains in "main" (see ipc_test_app.cpp for what it grants).

#include <memory>
#include <optional>
#include <string>

#include "framework/app/app.hpp"
#include "framework/core/incoming_call.hpp"
#include "framework/mock/mock_runtime.hpp"

namespace fw::ipc::testing {

inline constexpr char kLocalPage[] = "app-test://example.localhost/index.html";

struct Reply {
  bool ok;
  nlohmann::json payload;
};

struct CallOutcome {
  std::optional<Reply> reply;
  bool dropped = false;
};

struct PageCall {
  std::string command;
  CallBody body = JsonText{"{}"};
  std::string window = "main";
  std::string frame_url = kLocalPage;
  bool is_main_frame = true;
  std::optional<std::string> key;  // none: this run's key
  std::optional<MessagePart> part;
};

class IpcTestApp {
 public:
  IpcTestApp();
  App& app() { return *app_; }
  mock::MockWindow& window(std::string_view label) { return *runtime_->window(label); }
  CallOutcome call(PageCall call);
  // What the dispatcher and the component saw, in order.
  const std::vector<std::string>& dispatched() const { return *dispatched_; }

 private:
  std::shared_ptr<std::vector<std::string>> dispatched_ =
      std::make_shared<std::vector<std::string>>();
  mock::MockRuntime* runtime_ = nullptr;
  std::unique_ptr<App> app_;
};

}  // namespace fw::ipc::testing
