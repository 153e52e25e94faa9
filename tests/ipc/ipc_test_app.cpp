#include "tests/ipc/ipc_test_app.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "framework/acl/framework_manifests.hpp"
#include "framework/acl/permission_table.hpp"
#include "framework/ipc/page_scripts.hpp"
#include "framework/ipc/router.hpp"

namespace fw::ipc::testing {
namespace {

// A registered component that knows one command and brings its page script.
class LaunchAtLogin final : public Component {
 public:
  // The vector is shared with `IpcTestApp::dispatched_`, so the component's entries land in the
  // same list as the application commands' entries.
  explicit LaunchAtLogin(std::shared_ptr<std::vector<std::string>> seen) : seen_(std::move(seen)) {}
  std::string_view name() const override { return "autostart"; }
  std::vector<Command> commands() override {
    // The entry is `invoke.command` prefixed with "autostart:". The handler returns false, so a
    // successful call answers with the JSON value false, which is what the router's "component
    // command" case expects.
    return {command("is_enabled", Runs::UiThread, [seen = seen_](Invoke& invoke) {
      seen->push_back("autostart:" + invoke.command);
      return false;
    })};
  }
  // This becomes the second frame script of every window, after the page API, as page_scripts_test
  // checks.
  std::optional<std::string> page_script() const override { return component_page_script(name()); }

 private:
  std::shared_ptr<std::vector<std::string>> seen_;
};

using Names = std::string_view[];

// The application's commands: `test_echo` has a body, `test_unbound` is allowed but has none.
constexpr Names app_commands = {"test_echo", "test_unbound"};
// Both names are allowed by the manifest, but the constructor binds a body only to `test_echo`, so
// an allowed `test_unbound` call ends in "Command test_unbound not found".
constexpr acl::ManifestData app_manifest{acl::kAppManifestKey, app_commands, std::nullopt};

constexpr Names main_window = {"main"};
constexpr Names remote_pages = {"https://example.com/*", "https://*.example.com/*"};
// The built-in commands the tests call, one command of the registered component and one of a
// component that is never registered; the component's whole default set, so a command it does
// not handle passes the check. `set_size` stays out, so it is refused.
constexpr Names granted = {
    "core:window:default",
    "core:window:allow-close",
    "core:window:allow-minimize",
    "core:window:allow-toggle-maximize",
    "core:app:default",
    "core:event:default",
    "core:tray:allow-new",
    "autostart:default",
    "allow-test-echo",
    "allow-test-unbound",
};
// The capability names only the "main" window, so every call from "other" is refused by the check.
constexpr std::array capabilities = {
    acl::CapabilityData{"test-main", main_window, {}, true, remote_pages, granted},
};

// If the table fails to compile, the failure message is recorded and the process aborts, because
// no test can run without a table.
std::shared_ptr<const acl::PermissionTable> test_table() {
  auto table = acl::build_permission_table(app_manifest, acl::framework_manifests(), capabilities);
  if (!table) {
    ADD_FAILURE() << table.error().message;
    std::abort();
  }
  return *table;
}

AppContext test_context() {
  AppContext context;
  context.config.identifier = "app.example.test";
  context.package_info.name = "Example";
  // The parse result is dereferenced without a check, so this literal has to stay a version that
  // parses.
  context.package_info.version = *SemVer::parse("0.2.7");
  context.permissions = test_table();
  return context;
}

}  // namespace

IpcTestApp::IpcTestApp() {
  mock::MockRuntimeOptions options;
  options.local_pages = {"app-test", "example.localhost"};
  auto runtime = std::make_unique<mock::MockRuntime>(options);
  // The raw pointer is taken before ownership moves into `App`; it stays usable only while `app_`
  // holds the runtime.
  runtime_ = runtime.get();
  std::vector<std::unique_ptr<Component>> components;
  components.push_back(std::make_unique<LaunchAtLogin>(dispatched_));
  // The application's commands: one, which echoes its arguments.
  std::vector<Command> commands;
  commands.push_back(command("test_echo", Runs::UiThread, [seen = dispatched_](Invoke& invoke) {
    seen->push_back(invoke.command);
    if (const auto* raw = std::get_if<RawBytes>(&invoke.body)) {
      return nlohmann::json{{"bytes", raw->size()}};
    }
    return nlohmann::json{{"echo", true}, {"args", std::get<nlohmann::json>(invoke.body)}};
  }));
  app_ = std::make_unique<App>(App::Parts{
      test_context(), std::move(runtime), std::move(components), {}, std::move(commands)});
  (void)runtime_->init(app_->context(), *app_);
  // "other" exists only so that calls can come from a window the capability does not cover.
  for (const char* label : {"main", "other"}) {
    WindowBuildRequest request;
    request.settings.label = label;
    (void)app_->build_window(std::move(request));
  }
}

CallOutcome IpcTestApp::call(PageCall page) {
  // The outcome is shared because both the resolver and the drop callback write into it, and
  // `call` reads it only after the runtime has drained.
  auto outcome = std::make_shared<CallOutcome>();
  IncomingCall call;
  call.window = app_->get_window(page.window);
  call.frame_url = page.frame_url;
  call.is_main_frame = page.is_main_frame;
  call.command = page.command;
  call.body = std::move(page.body);
  // With no key set, the call carries this run's own key; a set key is sent as it is, which is how
  // tests forge a wrong one.
  call.invocation_key = page.key.value_or(app_->invocation_key());
  call.part = std::move(page.part);
  call.resolver = InvokeResolver([outcome](bool ok, nlohmann::json payload) {
    outcome->reply = Reply{ok, std::move(payload)};
  });
  call.on_dropped = [outcome] { outcome->dropped = true; };
  route_invoke(*app_, std::move(call));
  // Draining lets work the route left on the runtime finish, so the outcome is filled in before it
  // is copied out.
  runtime_->drain();
  // If neither `reply` nor `dropped` is set, nothing answered the call.
  return *outcome;
}

}  // namespace fw::ipc::testing
