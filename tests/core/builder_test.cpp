/*
 * Checks Builder against the mock runtime. steps() lists each builder call in the order it was
 * made, and run initializes components in that order, then calls the setup hook, which sees
 * managed state. A component that fails ends run with an error before the later components and the
 * hook. A failing setup hook instead yields kSetupFailedExitCode and an error line on stderr.
 * Without a runtime, run fails.
 */
#include "framework/app/builder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/mock/mock_runtime.hpp"

namespace fw {
namespace {

using Journal = std::shared_ptr<std::vector<std::string>>;

// A component that appends "initialize <name>" to a shared journal, and fails after appending when
// asked to. A failed component is therefore still visible as reached.
class Recording final : public Component {
 public:
  Recording(std::string name, Journal journal, bool fails = false)
      : name_(std::move(name)), journal_(std::move(journal)), fails_(fails) {}
  std::string_view name() const override { return name_; }
  Result<> initialize(App&) override {
    journal_->push_back("initialize " + name_);
    if (fails_) return fail("no session bus");
    return {};
  }

 private:
  std::string name_;
  Journal journal_;
  bool fails_;
};

struct Counter {
  int value = 0;
};

AppContext small_context() {
  AppContext context;
  context.config.identifier = "org.example.core-test";
  return context;
}

TEST(Builder, InstallsAndStartsInTheOrderItWasGiven) {
  auto journal = std::make_shared<std::vector<std::string>>();
  Builder builder;
  builder.on_webview_permission_request(
      [](Window&, PermissionKind) { return PermissionResponse::Default; });
  builder.component(std::make_unique<Recording>("first", journal));
  builder.manage(Counter{7});
  builder.component(std::make_unique<Recording>("second", journal));
  builder.invoke_handler({});
  builder.setup([journal](App& app) -> Result<> {
    auto* counter = app.state<Counter>();
    // app.state returns a pointer; -1 in the journal would mean the Counter was not found.
    journal->push_back("setup sees state " + std::to_string(counter ? counter->value : -1));
    return {};
  });
  // Each call appears once, in order. manage shows as "state", and a component shows by its name.
  EXPECT_EQ(builder.steps(),
            (std::vector<std::string>{"permission-handler", "component:first", "state",
                                      "component:second", "invoke-handler", "setup"}));

  ::testing::internal::CaptureStderr();
  auto code = builder.run(small_context(), std::make_unique<mock::MockRuntime>());
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(code) << code.error().message;
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(*journal, (std::vector<std::string>{"initialize first", "initialize second",
                                                "setup sees state 7"}));
  // stderr is captured so a successful run can be shown to have logged no error.
  EXPECT_EQ(log.find("ERROR "), std::string::npos) << log;
}

TEST(Builder, AComponentThatFailsStopsTheStartBeforeLaterOnesAndTheSetupHook) {
  auto journal = std::make_shared<std::vector<std::string>>();
  Builder builder;
  builder.component(std::make_unique<Recording>("tray", journal, true));
  builder.component(std::make_unique<Recording>("later", journal));
  builder.setup([journal](App&) -> Result<> {
    journal->push_back("setup");
    return {};
  });
  auto code = builder.run(small_context(), std::make_unique<mock::MockRuntime>());
  ASSERT_FALSE(code);
  // The component's error is wrapped with its name in backquotes.
  EXPECT_EQ(code.error().message, "failed to initialize component `tray`: no session bus");
  // Neither "later" nor the setup hook ran.
  EXPECT_EQ(*journal, std::vector<std::string>{"initialize tray"});
}

TEST(Builder, AFailingSetupHookEndsTheRunWithItsCodeAndReportsIt) {
  Builder builder;
  builder.setup([](App& app) -> Result<> {
    (void)app.build_window({.settings = {.label = "main"}, .visible = true});
    return fail("no webview");
  });
  ::testing::internal::CaptureStderr();
  auto code = builder.run(small_context(), std::make_unique<mock::MockRuntime>());
  const std::string log = ::testing::internal::GetCapturedStderr();
  // A failing hook does not make run fail; run succeeds with kSetupFailedExitCode as its value.
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, kSetupFailedExitCode);
  EXPECT_NE(
      log.find("ERROR Failed to setup app: error encountered during setup hook: no webview\n"),
      std::string::npos)
      << log;
}

TEST(Builder, RefusesToRunWithoutARuntime) {
  // A null runtime is refused as an error, not as an exit code.
  EXPECT_FALSE(Builder().run(small_context(), nullptr));
}

}  // namespace
}  // namespace fw
