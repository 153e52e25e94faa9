// The tray on the mock runtime: the menu as built, the call-state reports it follows, its
// handlers, and the locks left by failed holders.

#include "src/tray.hpp"

#include <gtest/gtest.h>

#include "framework/ipc/page_listeners.hpp"
#include "src/setup.hpp"
#include "src/shell_state.hpp"
#include "test_app.hpp"

namespace velmor {
namespace {

using fw::MenuItemKind;
using fw::MenuItemState;

template <class T>
void poison(fw::PoisonLock<T>& lock) {
  try {
    auto held = lock.lock();
    throw 1;
  } catch (int) {
  }
}

// A PendingUpdate for the given version; the second field is the same for every call.
PendingUpdate update(std::string version) { return PendingUpdate{{std::move(version)}, {1, 2, 3}}; }

class Tray : public ::testing::Test {
 protected:
  // The listen call lets tray events reach the main window's page as evaluated scripts, which
  // page_events then reads back.
  void SetUp() override {
    ASSERT_TRUE(setup_app_with_arguments(app, {"velmor"}));
    tray = t.runtime->tray("principal");
    ASSERT_NE(tray, nullptr);
    app.page_listeners().listen("main", TRAY_EVENT);
  }

  // A missing id records a failure and returns a default state, so later checks fail without
  // crashing.
  MenuItemState item(const std::string& id) const {
    for (const auto& state : tray->menu_items()) {
      if (state.id == id) return state;
    }
    ADD_FAILURE() << "no item " << id;
    return {};
  }
  // The tray events the main window's page received, in order.
  std::vector<std::string> page_events() const {
    // Each evaluated script is compared with the exact dispatch script for each action; any other
    // script is skipped, and the order follows the scripts.
    std::vector<std::string> events;
    for (const auto& script : t.main()->snapshot().evaluated_scripts) {
      for (const char* action : {"mute", "deafen", "leave"}) {
        if (script == fw::ipc::event_dispatch_script(TRAY_EVENT, action)) events.push_back(action);
      }
    }
    return events;
  }

  // Members are built in declaration order. home must come before t so that the app sees the
  // private HOME, and app and shell must follow t.
  testing::TemporaryHome home;
  testing::TestApp t;
  fw::App& app = *t.app;
  Shell& shell = *app.state<Shell>();
  std::shared_ptr<fw::mock::MockTray> tray;
};

TEST_F(Tray, MenuAsBuilt) {
  using enum MenuItemKind;
  // The fields are kind, id, label, enabled and checked. The call items stay disabled until a call
  // is reported.
  const std::vector<MenuItemState> expected = {
      {Item, "abrir", "Abrir Velmor", true, false},
      {Separator, "", "", true, false},
      {Check, "mudo", "Silenciar microfone", false, false},
      {Check, "surdo", "Ensurdecer", false, false},
      {Item, "sair_chamada", "Sair da chamada", false, false},
      {Separator, "", "", true, false},
      {Item, "atualizar", "Verificar atualização", true, false},
      {Separator, "", "", true, false},
      {Item, "sair", "Sair", true, false},
  };
  EXPECT_EQ(tray->menu_items(), expected);
  const auto& request = tray->request();
  EXPECT_EQ(request.tooltip, "Velmor");
  EXPECT_FALSE(request.menu_on_left_click);
  ASSERT_TRUE(request.icon.has_value());
  EXPECT_EQ(request.icon->rgba, app.context().default_window_icon->rgba);
  EXPECT_EQ(request.title, "Velmor");
  EXPECT_TRUE(app.state<BandejaAtiva>()->value);
  // A successful build stores the item handles in the Shell.
  ASSERT_TRUE(shell.tray_items.lock()->has_value());
}

// Reports applied in sequence: each row is the state after that report.
TEST_F(Tray, FollowsTheReportedCallState) {
  struct Row {
    bool in_call, muted, deafened;
    uint32_t unread;
    bool mudo_checked, surdo_checked;
    const char* tooltip;
    std::optional<int64_t> badge;
  };
  // The rows run in order. A mark shows only while in a call. Zero unread removes both the badge
  // and the count text. The largest uint32 appears whole in both the tooltip and the badge.
  const Row rows[] = {
      // Muted outside a call: no mark and no call piece.
      {false, true, false, 0, false, false, "Velmor", std::nullopt},
      {true, false, true, 12, false, true, "Velmor \u00b7 em chamada \u00b7 12 não lidas", 12},
      {true, true, true, 0, true, true, "Velmor \u00b7 em chamada", std::nullopt},
      {false, false, false, 3, false, false, "Velmor \u00b7 3 não lidas", 3},
      {false, false, false, 4294967295u, false, false, "Velmor \u00b7 4294967295 não lidas",
       4294967295},
      {false, false, false, 0, false, false, "Velmor", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tooltip);
    desktop_set_state(app, row.in_call, row.muted, row.deafened, row.unread);
    EXPECT_EQ(shell.in_call.load(), row.in_call);
    EXPECT_EQ(item("mudo").enabled, row.in_call);
    EXPECT_EQ(item("mudo").checked, row.mudo_checked);
    EXPECT_EQ(item("surdo").enabled, row.in_call);
    EXPECT_EQ(item("surdo").checked, row.surdo_checked);
    EXPECT_EQ(item("sair_chamada").enabled, row.in_call);
    EXPECT_TRUE(item("abrir").enabled && item("atualizar").enabled && item("sair").enabled);
    EXPECT_EQ(tray->tooltip(), row.tooltip);
    EXPECT_EQ(t.main()->snapshot().badge_count, row.badge);
  }
}

// A repeated report changes no item, so the tray host is told nothing new about the menu.
TEST_F(Tray, ARepeatedReportChangesNoItem) {
  // The first report enables three items and checks "mudo", which makes four changes.
  desktop_set_state(app, true, true, false, 2);
  const auto changes = tray->item_changes().size();
  EXPECT_EQ(changes, 4u);  // mudo enabled + checked, surdo enabled, sair_chamada enabled
  desktop_set_state(app, true, true, false, 2);
  EXPECT_EQ(tray->item_changes().size(), changes);
}

// The update is taken only when a reported call ends, that is, on a change from true to false.
TEST_F(Tray, CallEndHandsThePendingUpdateOnOnce) {
  // Ending a call that was never reported leaves the pending update alone.
  *shell.pending_update.lock() = update("2.0.0");
  desktop_set_state(app, false, false, false, 0);
  EXPECT_TRUE(shell.pending_update.lock()->has_value());

  desktop_set_state(app, true, false, false, 0);
  EXPECT_TRUE(shell.pending_update.lock()->has_value());
  desktop_set_state(app, false, false, false, 0);
  EXPECT_FALSE(shell.pending_update.lock()->has_value());

  // A second report of false in a row is no edge: a newly pending update stays.
  *shell.pending_update.lock() = update("2.0.1");
  desktop_set_state(app, false, false, false, 0);
  EXPECT_TRUE(shell.pending_update.lock()->has_value());
}

TEST_F(Tray, MenuChoices) {
  // Each click dispatches its action to the page in order; nothing else reaches it.
  tray->click_item("mudo");
  tray->click_item("surdo");
  tray->click_item("sair_chamada");
  // Unknown ids and near misses do nothing.
  for (const char* id : {"Mudo", "mudo ", "", "principal", "separator"}) tray->click_item(id);
  EXPECT_EQ(page_events(), (std::vector<std::string>{"mute", "deafen", "leave"}));
  // The handler sets no mark itself: the page's next report does.
  EXPECT_FALSE(item("mudo").checked);
  EXPECT_FALSE(t.runtime->exit_code().has_value());

  // "abrir" must undo both the hiding and the minimizing, and it also focuses the window.
  ASSERT_TRUE(t.main()->hide());
  ASSERT_TRUE(t.main()->minimize());
  tray->click_item("abrir");
  auto state = t.main()->snapshot();
  EXPECT_TRUE(state.visible && !state.minimized && state.focused);
}

TEST_F(Tray, OnlyAReleasedLeftClickShowsTheWindow) {
  using Kind = fw::TrayIconEvent::Kind;
  using fw::MouseButton;
  using fw::MouseButtonState;
  struct Case {
    fw::TrayIconEvent event;
    bool shows;
  };
  const Case cases[] = {
      {{Kind::Click, "", MouseButton::Left, MouseButtonState::Down}, false},
      {{Kind::Click, "", MouseButton::Right, MouseButtonState::Up}, false},
      {{Kind::Click, "", MouseButton::Middle, MouseButtonState::Up}, false},
      {{Kind::DoubleClick, "", MouseButton::Left, MouseButtonState::Up}, false},
      {{Kind::Enter}, false},
      {{Kind::Move}, false},
      {{Kind::Leave}, false},
      {{Kind::Click, "", MouseButton::Left, MouseButtonState::Up}, true},
  };
  for (const auto& c : cases) {
    // The window is hidden before every case, so a show left by an earlier case cannot pass for
    // this one.
    ASSERT_TRUE(t.main()->hide());
    tray->icon_event(c.event);
    // The numeric kind identifies the failing case.
    EXPECT_EQ(t.main()->snapshot().visible, c.shows) << static_cast<int>(c.event.kind);
  }
}

TEST_F(Tray, QuitEndsWithZeroWithOrWithoutAPendingUpdate) {
  for (bool pending : {false, true}) {
    // Each iteration builds its own app in the fixture's home, so quitting it leaves the fixture's
    // app running.
    testing::TestApp other;
    ASSERT_TRUE(setup_app_with_arguments(*other.app, {"velmor"}));
    auto& other_shell = *other.app->state<Shell>();
    if (pending) *other_shell.pending_update.lock() = update("3.0.0");
    other.runtime->tray("principal")->click_item("sair");
    EXPECT_EQ(other.runtime->exit_code(), 0);
    // The update was taken for installing, whatever the install did.
    EXPECT_FALSE(other_shell.pending_update.lock()->has_value());
  }
}

TEST_F(Tray, LocksLeftByFailedHolders) {
  // With tray_items poisoned, the items are left as they were, but the tooltip and badge still
  // follow the report.
  poison(shell.tray_items);
  desktop_set_state(app, true, true, true, 1);
  // The items stay as they were; the rest of the report still applies.
  EXPECT_FALSE(item("mudo").enabled);
  EXPECT_EQ(tray->tooltip(), "Velmor \u00b7 em chamada \u00b7 1 não lidas");
  EXPECT_EQ(t.main()->snapshot().badge_count, 1);

  // A poisoned pending_update can still be written and read, but a call end does not take the
  // update, and quitting still exits with 0.
  poison(shell.pending_update);
  *shell.pending_update.lock() = update("2.0.0");
  desktop_set_state(app, false, false, false, 0);
  EXPECT_TRUE(shell.pending_update.lock()->has_value()) << "counts as nothing pending";
  tray->click_item("sair");
  EXPECT_EQ(t.runtime->exit_code(), 0);
}

TEST(TrayBuild, StoresNothingUnderAPoisonedLockAndStillSucceeds) {
  testing::TemporaryHome home;
  testing::TestApp t;
  poison(t.app->state<Shell>()->tray_items);
  // The build succeeds even though nothing can be stored under the poisoned lock.
  EXPECT_TRUE(build_tray(*t.app));
  EXPECT_FALSE(t.app->state<Shell>()->tray_items.lock()->has_value());
  EXPECT_NE(t.app->tray_by_id("principal"), nullptr);
}

TEST(TrayBuild, NoTrayHostFailsAndReportsStillWork) {
  testing::TemporaryHome home;
  testing::TestApp t(
      {.fail_build_tray = fw::Error{"no StatusNotifierWatcher", fw::ErrorCode::Unavailable}});
  // Without a tray host, setup still succeeds even with "--minimizado", and later reports still
  // update in_call and the badge.
  ASSERT_TRUE(setup_app_with_arguments(*t.app, {"velmor", "--minimizado"}));
  EXPECT_FALSE(t.app->state<BandejaAtiva>()->value);
  EXPECT_FALSE(t.app->state<Shell>()->tray_items.lock()->has_value());
  desktop_set_state(*t.app, true, false, false, 5);
  EXPECT_TRUE(t.app->state<Shell>()->in_call.load());
  EXPECT_EQ(t.main()->snapshot().badge_count, 5);
}

}  // namespace
}  // namespace velmor
