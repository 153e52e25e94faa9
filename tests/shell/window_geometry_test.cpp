/*
 * Checks first-run window placement. first_run_placement sizes a window to a share of a monitor
 * and centres it on that monitor. fit_window_to_monitor applies this to a window, falling back to
 * the primary monitor when there is no current one.
 */
#include "src/window_geometry.hpp"

#include <gtest/gtest.h>

#include "framework/mock/mock_runtime.hpp"
#include "test_app.hpp"

namespace velmor {
namespace {

TEST(FirstRunPlacement, SizesAndCentresOnTheMonitor) {
  struct Case {
    fw::Monitor monitor;
    WindowPlacement expected;
  };
  // Offsets are half the leftover space, rounded down. For b, (1366 − 1256) / 2 = 55 and −1366 +
  // 55 = −1311, and (768 − 675) / 2 = 46. Case e expects the largest width to scale without
  // wrapping.
  const Case cases[] = {
      {{"a", {1920, 1080}, {0, 0}}, {{1766, 950}, {77, 65}}},
      {{"b", {1366, 768}, {-1366, 0}}, {{1256, 675}, {-1311, 46}}},
      {{"c", {2560, 1440}, {1920, -200}}, {{2355, 1267}, {2022, -114}}},
      {{"d", {0, 0}, {10, 10}}, {{0, 0}, {10, 10}}},
      {{"e", {4294967295u, 1}, {0, 0}}, {{3951369911u, 0}, {171798692, 0}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_run_placement(c.monitor), c.expected) << c.monitor.name;
  }
}

TEST(FitWindowToMonitor, FallsBackToThePrimaryMonitorAndIgnoresErrors) {
  testing::TemporaryHome home;
  fw::mock::MockRuntimeOptions options;
  options.current_monitor.reset();
  options.primary_monitor = fw::Monitor{"p", {1366, 768}, {-1366, 0}};
  testing::TestApp t(options);
  fw::WindowBuildRequest request{.settings = {.label = "w"}, .visible = false};
  auto window = *t.app->build_window(request);
  auto mock = t.runtime->window("w");
  // The failed resize does not stop the move: the window still lands at case b's centred corner.
  mock->fail_operation("set_size");
  fit_window_to_monitor(*window);
  EXPECT_EQ(mock->snapshot().position, (fw::PhysicalPosition{-1311, 46}));

  options.primary_monitor.reset();
  testing::TestApp none(options);
  auto lonely = *none.app->build_window(request);
  fit_window_to_monitor(*lonely);
  auto calls = none.runtime->window("w")->snapshot().calls;
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "set_size"), 0);
}

}  // namespace
}  // namespace velmor
