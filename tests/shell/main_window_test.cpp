#include "src/main_window.hpp"

#include <gtest/gtest.h>

#include "test_app.hpp"

namespace velmor {
namespace {

struct CloseCase {
  bool close_to_tray;
  bool poisoned;
  bool tray;
  bool hides;
};

class CloseRequest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseRequest, HidesOnlyWithCloseToTrayAndATray) {
  const auto& c = GetParam();
  testing::TemporaryHome home;
  testing::TestApp t;
  auto* shell = t.app->state<Shell>();
  shell->preferences.lock()->closeToTray = c.close_to_tray;
  if (c.poisoned) {
    try {
      auto guard = shell->preferences.lock();
      throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
  }
  t.app->manage(BandejaAtiva{c.tray});
  auto window = *t.app->build_window({.settings = {.label = "main"}, .visible = true});
  window->on_window_event(
      [&](const fw::WindowEvent& event) { on_main_window_event(*t.app, *window, event); });

  t.main()->request_close();
  auto state = t.main()->snapshot();
  EXPECT_EQ(state.destroyed, !c.hides);
  EXPECT_EQ(state.visible, false);
  EXPECT_EQ(t.runtime->exit_code().has_value(), !c.hides) << "the last window ends the program";
}

INSTANTIATE_TEST_SUITE_P(Cases, CloseRequest,
                         ::testing::Values(CloseCase{true, false, true, true},
                                           CloseCase{false, false, true, false},
                                           CloseCase{true, false, false, false},
                                           CloseCase{false, true, true, true},
                                           CloseCase{false, true, false, false}));

TEST(ShowMainWindow, BringsBackAMinimisedHiddenWindow) {
  testing::TemporaryHome home;
  testing::TestApp t;
  show_main_window(*t.app);  // no window yet: nothing happens
  auto window = *t.app->build_window({.settings = {.label = "main"}, .visible = false});
  (void)window->minimize();
  t.main()->fail_operation("unminimize");  // an error does not stop the next steps
  ::testing::internal::CaptureStderr();
  show_main_window(*t.app);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("WARN restoring the main window failed: unminimize failed\n"),
            std::string::npos)
      << log;
  auto state = t.main()->snapshot();
  EXPECT_TRUE(state.visible);
  EXPECT_TRUE(state.focused);
  std::vector<std::string> tail(state.calls.end() - 3, state.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"unminimize", "show", "set_focus"}));
}

TEST(StartMinimized, NeedsTheExactArgument) {
  EXPECT_TRUE(is_start_minimized({"velmor", "--minimizado"}));
  EXPECT_TRUE(is_start_minimized({"velmor", "x", "--minimizado"}));
  EXPECT_FALSE(is_start_minimized({"velmor"}));
  EXPECT_FALSE(is_start_minimized({"velmor", "--minimizado=1", "--Minimizado", "--minimizad"}));
  EXPECT_FALSE(is_start_minimized({"velmor", "\xff\xfe", "--minimizado\xff"}));
}

}  // namespace
}  // namespace velmor
