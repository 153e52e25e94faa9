// The runtime's own loop, on a runtime of its own (the other tests drive the loop by hand). A Qt
// application cannot be made twice in one process, so the Qt suite runs each test alone.

#include <thread>

#include "tests/runtime_shared/runtime_test_support.hpp"

namespace fw::runtime_testing {
namespace {

TEST(RunLoop, RunsReadyThenLoopsUntilExitFromAnyThread) {
  FakeHost host;
  auto runtime = make_test_runtime();
  ASSERT_TRUE(runtime->init(test_context("org.example.fwtest.loop"), host));
  EXPECT_TRUE(runtime->on_ui_thread());

  bool ready_on_ui_thread = false;
  bool task_on_ui_thread = false;
  std::thread worker;
  int code = runtime->run([&] {
    ready_on_ui_thread = runtime->on_ui_thread();
    worker = std::thread([&] {
      EXPECT_FALSE(runtime->on_ui_thread());
      runtime->run_on_ui_thread([&] {
        task_on_ui_thread = runtime->on_ui_thread();
        std::thread([&] { runtime->exit(7); }).detach();
      });
    });
  });
  worker.join();

  EXPECT_EQ(code, 7);
  EXPECT_TRUE(ready_on_ui_thread);
  EXPECT_TRUE(task_on_ui_thread);
}

TEST(RunLoop, WindowCallsFromOtherThreadsFailOnceTheLoopHasStopped) {
  FakeHost host;
  auto runtime = make_test_runtime();
  ASSERT_TRUE(runtime->init(test_context("org.example.fwtest.stopped"), host));
  WindowBuildRequest request;
  request.settings.label = "stopped";
  request.visible = false;
  auto window = runtime->build_window(std::move(request));
  ASSERT_TRUE(window);

  EXPECT_EQ(runtime->run([&] { runtime->exit(3); }), 3);
  Result<bool> visible = true;
  std::thread([&] { visible = (*window)->is_visible(); }).join();
  EXPECT_FALSE(visible);
  EXPECT_EQ((*window)->is_visible(), false);  // the UI thread itself still may
}

}  // namespace
}  // namespace fw::runtime_testing
