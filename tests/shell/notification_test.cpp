// Notifications on the mock runtime: the program's notification and the page commands, with a
// service that is there and one that is not.

#include "framework/components/notification.hpp"

#include <gtest/gtest.h>

#include <future>

#include "framework/ipc/router.hpp"
#include "src/show_notification.hpp"
#include "test_app.hpp"

namespace velmor {
namespace {

using json = nlohmann::json;

struct Reply {
  bool ok = false;
  json payload;
};

class Notifications : public ::testing::Test {
 protected:
  // A page's call of the component's command, waited for (they run as tasks).
  Reply call(const std::string& command, json body = json::object()) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto answer = promise->get_future();
    const auto* declared = app.find_command("plugin:notification|" + command);
    EXPECT_NE(declared, nullptr) << command;
    if (!declared) return {};
    fw::ipc::run_command(
        app, *declared,
        fw::ipc::Invoke{.app = &app,
                        .command = command,
                        .body = std::move(body),
                        .window = nullptr,
                        .resolver = fw::ipc::InvokeResolver([promise](bool ok, json payload) {
                          promise->set_value(Reply{ok, std::move(payload)});
                        })});
    return answer.get();
  }

  testing::TemporaryHome home;
  testing::TestApp t;
  fw::App& app = *t.app;
  fw::mock::MockNotifications& service = t.runtime->notifications();
};

TEST_F(Notifications, ProgramNotificationIsTitledVelmorWithTheAppIcon) {
  show_notification(app, "Você já está na versão mais recente.");
  app.async().shutdown();  // the show runs on the asynchronous runtime
  auto shown = service.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Velmor");
  EXPECT_EQ(shown[0].body, "Você já está na versão mais recente.");
  EXPECT_EQ(shown[0].app_name, "Velmor");
  EXPECT_EQ(shown[0].app_id, "app.velmor.desktop");
  ASSERT_TRUE(shown[0].icon.has_value());
}

TEST_F(Notifications, PermissionFollowsTheServicesPresence) {
  for (bool available : {true, false}) {
    service.set_available(available);
    const json state = available ? "granted" : "denied";
    EXPECT_EQ(call("is_permission_granted").payload, json(available));
    EXPECT_EQ(call("request_permission").payload, state);
    EXPECT_EQ(call("permission_state").payload, state);
    EXPECT_EQ(call("check_permissions").payload, state);
  }
}

TEST_F(Notifications, ShownOnesAreActiveUntilClosed) {
  EXPECT_TRUE(call("notify", {{"options", {{"title", "A"}, {"body", "a"}, {"id", 7}}}}).ok);
  auto shown = call("show", {{"options", {{"title", "B"}}}});
  ASSERT_TRUE(shown.ok);
  EXPECT_TRUE(call("batch", {{"notifications", json::array({{{"title", "C"}}})}}).ok);
  EXPECT_EQ(service.shown().size(), 3u);
  EXPECT_EQ(call("get_active").payload.size(), 3u);

  // Closed by the desktop: no longer active.
  service.close_by_desktop(service.shown().size());
  EXPECT_EQ(call("get_active").payload.size(), 2u);

  // Closed by the page, by its own id or by the service's, as a number or an object.
  EXPECT_TRUE(call("cancel", {{"notifications", {7}}}).ok);
  EXPECT_TRUE(call("remove_active", {{"notifications", {{{"id", shown.payload}}}}}).ok);
  EXPECT_EQ(call("get_active").payload, json::array());
  EXPECT_EQ(service.closed().size(), 2u);

  // Closing what is not active reports that nothing happened.
  auto again = call("cancel", {{"notifications", {7}}});
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.payload, "no active notification with id 7");
}

TEST_F(Notifications, RefusesWhatDidNotHappen) {
  struct Case {
    const char* command;
    json body;
  };
  const Case refused[] = {
      {"notify", {{"options", {{"body", "no title"}}}}},
      {"notify", {{"options", {{"title", 1}}}}},
      {"notify", json::object()},
      {"show", {{"options", {{"title", "x"}, {"id", "7"}}}}},
      {"cancel", {{"notifications", "7"}}},
      {"create_channel", {{"args", {{"id", "c"}}}}},
      {"register_action_types", {{"types", json::array()}}},
      {"register_listener", {{"event", "actionPerformed"}}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.command);
    EXPECT_FALSE(call(c.command, c.body).ok);
  }
  EXPECT_TRUE(service.shown().empty());

  // Without a service nothing is shown and the page is told.
  service.set_available(false);
  EXPECT_FALSE(call("notify", {{"options", {{"title", "x"}}}}).ok);
  EXPECT_FALSE(call("batch", {{"notifications", json::array({{{"title", "x"}}})}}).ok);

  // What a desktop without these concepts truthfully has.
  EXPECT_EQ(call("get_pending").payload, json::array());
  EXPECT_EQ(call("list_channels").payload, json::array());
  EXPECT_TRUE(call("delete_channel", {{"id", "c"}}).ok);
  EXPECT_TRUE(call("remove_listener", {{"id", 1}}).ok);
}

}  // namespace
}  // namespace velmor
