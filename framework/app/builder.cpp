/*
 * Records each installation step as the builder is configured, then turns the collected parts into
 * an App in run. Components may end the run before the runtime exists. Otherwise the runtime is
 * initialized, components are initialized in registration order, queued state is registered, and
 * the setup hook runs inside the event loop. run moves the components, commands, handler and hook
 * out of the builder, so its parts are consumed by one run.
 */
#include "framework/app/builder.hpp"

#include "framework/core/log.hpp"

namespace fw {

Builder& Builder::on_webview_permission_request(PermissionRequestHandler handler) {
  permission_handler_ = std::move(handler);
  steps_.push_back("permission-handler");
  return *this;
}

Builder& Builder::component(std::unique_ptr<Component> component) {
  steps_.push_back("component:" + std::string(component->name()));
  components_.push_back(std::move(component));
  return *this;
}

Builder& Builder::invoke_handler(std::vector<ipc::Command> commands) {
  commands_ = std::move(commands);
  steps_.push_back("invoke-handler");
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  steps_.push_back("setup");
  return *this;
}

Result<int> Builder::run(AppContext context, std::unique_ptr<Runtime> runtime) {
  if (!runtime) return fail("no runtime");
  // Before anything of the runtime starts: a component may finish this process's run here.
  for (const auto& component : components_) {
    // An error stops the build. A value holding an exit code ends the run with that code, so no
    // later component's before_runtime is called and no App is made.
    auto claimed = component->before_runtime(context);
    if (!claimed) return fail(std::string(component->name()) + ": " + claimed.error().message);
    if (*claimed) return **claimed;
  }
  auto app = std::make_unique<App>(
      App::Parts{std::move(context), std::move(runtime), std::move(components_),
                 std::move(permission_handler_), std::move(commands_)});
  if (auto ok = app->runtime().init(app->context(), *app); !ok) return std::unexpected(ok.error());
  for (const auto& component : app->components()) {
    if (auto ok = component->initialize(*app); !ok) {
      return fail("failed to initialize component `" + std::string(component->name()) +
                  "`: " + ok.error().message);
    }
  }
  // State is registered after every component has initialized and before setup, so the setup hook
  // can already reach it through App::state.
  for (auto& register_state : state_) register_state(*app);

  auto setup = std::move(setup_);
  int code = app->runtime().run([&] {
    if (!setup) return;
    if (auto ok = setup(*app); !ok) {
      log::error("Failed to setup app: error encountered during setup hook: " + ok.error().message);
      // Leave no window behind: the process ends here, so a window that will not hide is moot.
      for (const auto& window : app->windows()) (void)window->hide();
      app->runtime().exit(kSetupFailedExitCode);
    }
  });
  // Runs after the loop has returned but while the App still exists, so pending asynchronous work
  // ends before the App and its runtime are destroyed.
  app->async().shutdown();
  return code;
}

}  // namespace fw
