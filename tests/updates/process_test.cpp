// The process component: a page's restart ends the loop with 0 and, once the application is torn
// down, starts the program again from its path with its arguments.

#include "framework/components/process.hpp"

#include <gtest/gtest.h>

#include <future>

#include "tests/updates/update_test_app.hpp"

namespace velmor::testing {
namespace {

using nlohmann::json;

// Records the relaunch callback's arguments and how often it ran, plus whether the runtime had
// been destroyed at that moment.
struct Relaunched {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  int count = 0;
  bool runtime_destroyed = false;
  bool runtime_destroyed_before_relaunch = false;
};

// Builds an application with the mock runtime and only the process component, whose relaunch
// callback writes into relaunched. relaunched must outlive the returned app, and runtime points
// into the app, so it is valid only while the app lives.
std::unique_ptr<fw::App> app_with_process(fw::mock::MockRuntime*& runtime, Relaunched& relaunched) {
  auto context = build_app_context(embedded_assets());
  auto mock = std::make_unique<fw::mock::MockRuntime>(fw::mock::MockRuntimeOptions{
      .on_destroyed = [&relaunched] { relaunched.runtime_destroyed = true; }});
  runtime = mock.get();
  std::vector<std::unique_ptr<fw::Component>> components;
  components.push_back(std::make_unique<fw::ProcessComponent>(
      [&relaunched](const std::filesystem::path& program, const std::vector<std::string>& args) {
        relaunched.program = program;
        relaunched.arguments = args;
        // Taken at relaunch time, so the test can see whether teardown came first.
        relaunched.runtime_destroyed_before_relaunch = relaunched.runtime_destroyed;
        ++relaunched.count;
      }));
  auto app = std::make_unique<fw::App>(
      fw::App::Parts{std::move(*context), std::move(mock), std::move(components), {}, {}});
  (void)runtime->init(app->context(), *app);
  for (const auto& component : app->components()) (void)component->initialize(*app);
  return app;
}

json call(fw::App& app, const std::string& key, json body) {
  std::promise<json> answered;
  auto future = answered.get_future();
  fw::ipc::Invoke invoke{.app = &app,
                         .command = key,
                         .body = std::move(body),
                         .window = nullptr,
                         .resolver = fw::ipc::InvokeResolver([&](bool ok, json payload) {
                           // Failures come back as an object with an error key, so they differ
                           // from null successes.
                           answered.set_value(ok ? payload : json{{"error", payload}});
                         })};
  app.find_command(key)->run(invoke);
  // Waits for the resolver; a command that never resolves would block here.
  return future.get();
}

TEST(ProcessComponent, RestartStartsTheSameProgramAgainOnlyAfterTeardown) {
  Relaunched relaunched;
  fw::mock::MockRuntime* runtime = nullptr;
  auto app = app_with_process(runtime, relaunched);
  // restart answers null and sets exit code 0.
  EXPECT_EQ(call(*app, "plugin:process|restart", json::object()), json(nullptr));
  EXPECT_EQ(runtime->exit_code(), 0);
  EXPECT_EQ(relaunched.count, 0);  // not while the application still exists
  // Destroying the app is what runs the relaunch, exactly once.
  app.reset();
  EXPECT_EQ(relaunched.count, 1);
  // The engine saves its profile when the runtime goes: the new run starts only after that.
  EXPECT_TRUE(relaunched.runtime_destroyed_before_relaunch);
  EXPECT_EQ(relaunched.program, fw::ProcessComponent::current_program());
  EXPECT_EQ(relaunched.arguments, fw::ProcessComponent::current_arguments());
  ASSERT_FALSE(relaunched.arguments.empty());
  // The arguments start with this test binary's own path.
  EXPECT_NE(relaunched.arguments[0].find("velmor_update_tests"), std::string::npos);
}

TEST(ProcessComponent, ExitEndsWithTheGivenCodeAndStartsNothing) {
  Relaunched relaunched;
  fw::mock::MockRuntime* runtime = nullptr;
  auto app = app_with_process(runtime, relaunched);
  // A non-numeric code is rejected and sets no exit code.
  EXPECT_TRUE(call(*app, "plugin:process|exit", {{"code", "x"}}).contains("error"));
  EXPECT_EQ(runtime->exit_code(), std::nullopt);
  EXPECT_EQ(call(*app, "plugin:process|exit", {{"code", 3}}), json(nullptr));
  EXPECT_EQ(runtime->exit_code(), 3);
  app.reset();
  EXPECT_EQ(relaunched.count, 0);
}

}  // namespace
}  // namespace velmor::testing
