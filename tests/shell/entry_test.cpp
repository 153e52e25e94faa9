#include "src/main/entry.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "config/app_context.hpp"
#include "framework/mock/mock_runtime.hpp"
#include "src/setup.hpp"
#include "test_app.hpp"

namespace velmor {
namespace {

using fw::mock::MockRuntime;
using fw::mock::MockRuntimeOptions;

struct EntryRun {
  int code = 0;
  std::string log;  // what the start wrote to the log (standard error)
  bool runtime_created = false;
  std::shared_ptr<fw::mock::MockWindow> main_window;
};

EntryRun run(EntryOptions options, MockRuntimeOptions runtime_options = {}) {
  EntryRun result;
  MockRuntime* runtime = nullptr;
  options.make_runtime = [&] {
    result.runtime_created = true;
    auto mock = std::make_unique<MockRuntime>(runtime_options);
    runtime = mock.get();
    return mock;
  };
  if (!options.make_assets) options.make_assets = embedded_assets;
  if (!options.build_context) options.build_context = build_app_context;
  if (!options.setup) {
    auto arguments =
        options.arguments.empty() ? std::vector<std::string>{"velmor"} : options.arguments;
    options.setup = [&, arguments](fw::App& app) {
      auto ok = setup_app_with_arguments(app, arguments);
      if (runtime) result.main_window = runtime->window("main");
      return ok;
    };
  }
  ::testing::internal::CaptureStderr();
  result.code = run_entry(std::move(options));
  result.log = ::testing::internal::GetCapturedStderr();
  return result;
}

bool logged(const EntryRun& run, std::string_view text) {
  return run.log.find(text) != std::string::npos;
}

TEST(Entry, AssemblesInTheFixedOrder) {
  auto builder = assemble_app([](fw::App&) -> fw::Result<> { return {}; });
  std::vector<std::string> expected = {"permission-handler",
                                       "component:single-instance",
                                       "component:window-state",
                                       "component:opener",
                                       "component:notification",
                                       "component:deep-link",
                                       "component:updater",
                                       "component:process",
                                       "component:global-shortcut",
                                       "component:autostart",
                                       "state",
                                       "invoke-handler",
                                       "setup"};
  EXPECT_EQ(builder.steps(), expected);
}

TEST(Entry, StartsAndRunsTheSetupHookWithTheSharedStateInPlace) {
  testing::TemporaryHome home;
  bool state_seen = false;
  auto result = run({.setup = [&](fw::App& app) -> fw::Result<> {
    auto* shell = app.state<Shell>();
    state_seen = shell && !shell->in_call && shell->preferences.lock()->closeToTray &&
                 !shell->tray_items.lock()->has_value() &&
                 !shell->pending_update.lock()->has_value();
    return {};
  }});
  EXPECT_EQ(result.code, 0);
  EXPECT_TRUE(state_seen);
  EXPECT_FALSE(logged(result, "ERROR ")) << result.log;
}

TEST(Entry, ContextThreadThatCannotBeCreatedEndsWith101) {
  auto result = run({.context_stack_bytes = std::numeric_limits<size_t>::max() / 2});
  EXPECT_EQ(result.code, 101);
  EXPECT_TRUE(logged(result, "ERROR unable to create thread with 8MiB stack: ")) << result.log;
  EXPECT_FALSE(result.runtime_created);
}

TEST(Entry, FailedContextBuildEndsWith101BeforeAnyWindow) {
  for (bool throws : {false, true}) {
    auto result =
        run({.build_context =
                 [throws](std::unique_ptr<fw::AssetProvider>) -> fw::Result<fw::AppContext> {
          if (throws) throw std::runtime_error("boom");
          return fw::fail("bad version");
        }});
    EXPECT_EQ(result.code, 101);
    EXPECT_TRUE(
        logged(result, "ERROR the generated application context failed during its creation: "))
        << result.log;
    EXPECT_FALSE(result.runtime_created);
  }
}

TEST(Entry, RuntimeThatCannotStartReportsInPortuguese) {
  testing::TemporaryHome home;
  auto result = run({}, {.fail_init = "no display"});
  EXPECT_EQ(result.code, 101);
  EXPECT_TRUE(logged(result, "ERROR erro ao iniciar o Velmor: no display\n")) << result.log;
  EXPECT_EQ(result.main_window, nullptr);
}

TEST(Entry, FailedSetupHookEndsNonZeroWithoutAWindow) {
  testing::TemporaryHome home;
  auto result = run({}, {.fail_build_window = "no webview"});
  EXPECT_NE(result.code, 0);
  EXPECT_TRUE(logged(
      result, "ERROR Failed to setup app: error encountered during setup hook: no webview\n"))
      << result.log;
  EXPECT_EQ(result.main_window, nullptr);
}

TEST(Entry, AFirstStartWithALinkOpensItsRoute) {
  testing::TemporaryHome home;
  auto result = run({.arguments = {"velmor", "velmor://convite/abc123"}});
  EXPECT_EQ(result.code, 0) << result.log;
  ASSERT_NE(result.main_window, nullptr);
  auto state = result.main_window->snapshot();
  EXPECT_EQ(state.url, "https://velmor.app/convite/abc123");
  EXPECT_TRUE(state.visible);
}

}  // namespace
}  // namespace velmor
