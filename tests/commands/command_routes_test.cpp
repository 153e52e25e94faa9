// The shell's commands as pages reach them through the router and the program's real access
// table: which pages and windows are admitted, and what the program declares no body for.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "config/constants.hpp"
#include "framework/core/incoming_call.hpp"
#include "framework/ipc/router.hpp"
#include "src/prefs_io.hpp"
#include "tests/shell/test_app.hpp"

namespace velmor {
namespace {

using json = nlohmann::json;

// The start page on the local asset scheme and host. It is the frame_url each PageCall uses unless
// a case overrides it.
constexpr char kStartPage[] = "velmor-app://velmor.localhost/index.html";

// The defaults describe a main-frame call from the start page in the "main" window. Each case
// overrides only what it tests, and a brace-list such as {"x"} sets just the command.
struct PageCall {
  std::string command;
  std::string window = "main";
  std::string frame_url = kStartPage;
  bool is_main_frame = true;
};

struct Reply {
  bool ok = false;
  json payload;
};

class ProgramRoutes : public ::testing::Test {
 protected:
  // The mock runtime serves local pages on the program's asset scheme and host. A second window,
  // "other", exists so that admission can be checked per window.
  ProgramRoutes()
      : t(fw::mock::MockRuntimeOptions{
            .local_pages = {std::string(LOCAL_ASSET_SCHEME), std::string(LOCAL_ASSET_HOST)}}) {
    for (const char* label : {"main", "other"}) {
      fw::WindowBuildRequest request;
      request.settings.label = label;
      EXPECT_TRUE(t.app->build_window(std::move(request)));
    }
  }

  // The call is sent with an empty JSON object body and the app's own invocation key. Its resolver
  // stores the outcome, and an empty optional means no reply was ever resolved.
  std::optional<Reply> call(PageCall page) {
    // The resolver lambda holds its own copy of this shared pointer. That keeps the slot alive for
    // as long as the resolver needs it.
    auto reply = std::make_shared<std::optional<Reply>>();
    fw::ipc::IncomingCall call;
    call.window = t.app->get_window(page.window);
    call.frame_url = page.frame_url;
    call.is_main_frame = page.is_main_frame;
    call.command = page.command;
    call.body = fw::ipc::JsonText{"{}"};
    call.invocation_key = t.app->invocation_key();
    call.resolver = fw::ipc::InvokeResolver([reply](bool ok, json payload) {
      *reply = Reply{ok, std::move(payload)};
    });
    fw::ipc::route_invoke(*t.app, std::move(call));
    // The reply is read only after drain, so an answer that the runtime delivers through its queue
    // is still captured.
    t.runtime->drain();
    return *reply;
  }

  // home is declared before t, so it is built before the app and torn down after it.
  testing::TemporaryHome home;
  testing::TestApp t;
};

TEST_F(ProgramRoutes, PrefsAreAnsweredToTheProgramsOwnAndServicePagesInTheMainWindow) {
  // The expected payload is default Prefs as JSON, so every admitted call must answer with
  // defaults.
  const json defaults = Prefs{}.to_json_value();
  // These cases cover the start page, a service page carrying a path, query and fragment, and a
  // service iframe that is not the main frame.
  for (const PageCall& page : {
           PageCall{"desktop_get_prefs"},
           PageCall{.command = "desktop_get_prefs", .frame_url = "https://velmor.app/canal?x#y"},
           // An iframe of the service inside the start page is judged by its own URL.
           PageCall{.command = "desktop_get_prefs",
           .frame_url = "https://www.velmor.app/embed",
           .is_main_frame = false},
       }) {
    SCOPED_TRACE(page.frame_url);
    auto reply = call(page);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->ok) << reply->payload;
    EXPECT_EQ(reply->payload, defaults);
  }
}

struct Refused {
  const char* name;
  PageCall call;
  std::string error;
};

// Calls the table refuses say "not allowed by ACL". Calls it admits but that nothing handles say
// "not found" instead, naming either the component or the bare command. The trailing-space case
// expects two spaces because the command name is echoed exactly as sent.
TEST_F(ProgramRoutes, RefusesWhatTheTableDoesNotAdmitAndNamesWhatHasNoBody) {
  for (const Refused& c : {
           Refused{"a remote page the table does not admit",
                   {.command = "desktop_get_prefs", .frame_url = "http://127.0.0.1:8123/"},
                   "Command desktop_get_prefs not allowed by ACL"},
           // Served by whatever listens on the loopback, not by the runtime.
           Refused{"an http page on the asset host",
                   {.command = "desktop_get_prefs", .frame_url = "http://velmor.localhost:5173/"},
                   "Command desktop_get_prefs not allowed by ACL"},
           Refused{"an https page on the asset scheme's localhost name",
                   {.command = "desktop_get_prefs", .frame_url = "https://velmor-app.localhost/"},
                   "Command desktop_get_prefs not allowed by ACL"},
           Refused{"a host that only begins with the asset host",
                   {.command = "desktop_get_prefs",
                   .frame_url = "http://velmor.localhost.evil.example/"},
                   "Command desktop_get_prefs not allowed by ACL"},
           Refused{
               "wrong case", {"Desktop_get_prefs"}, "Command Desktop_get_prefs not allowed by ACL"},
           Refused{"trailing space",
                   {"desktop_get_prefs "},
                   "Command desktop_get_prefs  not allowed by ACL"},
           Refused{"another window",
                   {.command = "desktop_get_prefs", .window = "other"},
                   "Command desktop_get_prefs not allowed by ACL"},
           Refused{"an iframe of another origin inside the start page",
                   {.command = "desktop_get_prefs",
                   .frame_url = "https://ads.example.com/frame.html",
                   .is_main_frame = false},
                   "Command desktop_get_prefs not allowed by ACL"},
           Refused{"an allowed command of a component the program does not register",
                   {"plugin:tray|new"},
                   "plugin tray not found"},
           Refused{"an allowed built-in command the framework does not implement",
                   {"plugin:window|monitor_from_point"},
                   "Command monitor_from_point not found"},
           Refused{"a built-in command outside the table",
                   {"plugin:window|set_size"},
                   "Command plugin:window|set_size not allowed by ACL"},
       }) {
    SCOPED_TRACE(c.name);
    auto reply = call(c.call);
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->ok);
    // The error payload is compared as a JSON string value.
    EXPECT_EQ(reply->payload, c.error);
  }
}

}  // namespace
}  // namespace velmor
