#pragma once
// The program's context and access table on the mock runtime, with the components under test
// in place of the program's, and a way to call commands as the start page in `main` would.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/app_context.hpp"
#include "config/constants.hpp"
#include "framework/app/app.hpp"
#include "framework/core/incoming_call.hpp"
#include "framework/ipc/router.hpp"
#include "framework/mock/mock_runtime.hpp"

namespace velmor::testing {

struct Reply {
  bool ok = false;
  nlohmann::json payload;
};

class ComponentApp {
 public:
  explicit ComponentApp(std::vector<std::unique_ptr<fw::Component>> components) {
    auto context = build_app_context(embedded_assets());
    auto mock = std::make_unique<fw::mock::MockRuntime>(fw::mock::MockRuntimeOptions{
        .local_pages = {std::string(LOCAL_ASSET_SCHEME), std::string(LOCAL_ASSET_HOST)}});
    runtime = mock.get();
    app = std::make_unique<fw::App>(
        fw::App::Parts{std::move(*context), std::move(mock), std::move(components), {}, {}});
    (void)runtime->init(app->context(), *app);
    for (const auto& component : app->components()) (void)component->initialize(*app);
    fw::WindowBuildRequest request;
    request.settings.label = "main";
    (void)app->build_window(std::move(request));
  }

  // The call as the start page sends it; its reply, none when it never came.
  std::optional<Reply> call(std::string command,
                            nlohmann::json arguments = nlohmann::json::object(),
                            std::string frame_url = "velmor-app://velmor.localhost/index.html") {
    auto reply = std::make_shared<std::optional<Reply>>();
    fw::ipc::IncomingCall call;
    call.window = app->get_window("main");
    call.frame_url = std::move(frame_url);
    call.is_main_frame = true;
    call.command = std::move(command);
    call.body = fw::ipc::JsonText{arguments.dump()};
    call.invocation_key = app->invocation_key();
    call.resolver = fw::ipc::InvokeResolver([reply](bool ok, nlohmann::json payload) {
      *reply = Reply{ok, std::move(payload)};
    });
    fw::ipc::route_invoke(*app, std::move(call));
    runtime->drain();
    return *reply;
  }

  // The scripts evaluated in `main` so far (page events are delivered this way).
  std::vector<std::string> evaluated() const {
    return runtime->window("main")->snapshot().evaluated_scripts;
  }

  fw::mock::MockRuntime* runtime = nullptr;
  std::unique_ptr<fw::App> app;
};

}  // namespace velmor::testing
