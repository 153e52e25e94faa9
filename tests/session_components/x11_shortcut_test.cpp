// Global shortcuts on a real X server (run under Xvfb): keys pressed with xdotool reach the page
// once per press, whatever lock keys are on; a combination another client holds, a Wayland
// session and a missing display are error values.

#include <glib.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>

#include "framework/components/global_shortcut.hpp"
#include "framework/components/x11_key_grabber.hpp"
#include "tests/session_components/component_app.hpp"

namespace velmor {
namespace {

using json = nlohmann::json;
using testing::ComponentApp;
using testing::Reply;
using Events = std::vector<std::pair<std::string, std::string>>;

// The key the server's keyboard map gives the keysym `name`; 0 when none does.
xcb_keycode_t keycode_named(const std::string& name) {
  const std::string command = "xmodmap -pke | awk '$4 == \"" + name + "\" {print $2; exit}'";
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[16] = {};
  const bool read = pipe && fgets(buffer, sizeof buffer, pipe);
  if (pipe) pclose(pipe);
  return read ? static_cast<xcb_keycode_t>(std::atoi(buffer)) : 0;
}

class X11Shortcuts : public ::testing::Test {
 protected:
  static std::vector<std::unique_ptr<fw::Component>> components() {
    std::vector<std::unique_ptr<fw::Component>> list;
    list.push_back(std::make_unique<fw::GlobalShortcutComponent>(fw::open_x11_key_grabber));
    return list;
  }

  X11Shortcuts() {
    EXPECT_TRUE(t.call("plugin:event|listen", {{"event", fw::GLOBAL_SHORTCUT_EVENT}})->ok);
  }

  Reply call(const std::string& command, json arguments) {
    return t.call("plugin:global-shortcut|" + command, std::move(arguments)).value_or(Reply{});
  }

  Events delivered() {
    Events events;
    for (const auto& script : t.evaluated()) {
      if (script.find(fw::GLOBAL_SHORTCUT_EVENT) == std::string::npos) continue;
      const auto start = script.find("{\"");
      const auto payload =
          json::parse(script.substr(start, script.rfind('}') - start + 1))["payload"];
      events.emplace_back(payload["shortcut"], payload["state"]);
    }
    return events;
  }

  // Runs the GLib loop (where the grabber reads the X connection) until `count` shortcut
  // events reached the page or five seconds passed.
  Events wait_for(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (delivered().size() < count && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
    return delivered();
  }

  // Lets the loop read whatever the X server has sent so far: a round trip of xdotool's own
  // (it asks the server a question) orders its key events before this.
  void settle() {
    for (int i = 0; i < 200; ++i) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
  }

  static void xdotool(const std::string& arguments) {
    ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
  }

  ComponentApp t{components()};
};

TEST_F(X11Shortcuts, APressReachesThePageAsPressedThenReleasedWithLockKeysOnOrOff) {
  ASSERT_TRUE(call("register", {{"shortcuts", {"CommandOrControl+Shift+M"}}}).ok);
  xdotool("key ctrl+shift+m");
  EXPECT_EQ(wait_for(2), (Events{{"CommandOrControl+Shift+M", "Pressed"},
                                 {"CommandOrControl+Shift+M", "Released"}}));
  for (const char* lock : {"Caps_Lock", "Num_Lock"}) {
    SCOPED_TRACE(lock);
    const size_t before = delivered().size();
    xdotool(std::string("key ") + lock);
    xdotool("key ctrl+shift+m");
    xdotool(std::string("key ") + lock);
    EXPECT_EQ(wait_for(before + 2).size(), before + 2);
  }
  ASSERT_TRUE(call("unregister", {{"shortcuts", {"CommandOrControl+Shift+M"}}}).ok);
  const size_t before = delivered().size();
  xdotool("key ctrl+shift+m");
  settle();
  EXPECT_EQ(delivered().size(), before) << "nothing after unregister";
}

TEST_F(X11Shortcuts, AHeldKeyIsOnePressAndOneRelease) {
  ASSERT_TRUE(call("register", {{"shortcuts", {"Alt+F7"}}}).ok);
  // Held past the server's repeat delay, so the keyboard repeats it.
  xdotool("keydown alt+F7 sleep 1.5 keyup alt+F7");
  EXPECT_EQ(wait_for(2), (Events{{"Alt+F7", "Pressed"}, {"Alt+F7", "Released"}}));
  settle();
  EXPECT_EQ(delivered().size(), 2u);
  ASSERT_TRUE(call("unregister", {{"shortcuts", "Alt+F7"}}).ok);
}

TEST_F(X11Shortcuts, ACombinationAnotherClientHoldsIsAnErrorForThatCall) {
  // Another client grabs Ctrl+Alt+K (without lock keys) first.
  xcb_connection_t* rival = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(rival));
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(rival)).data->root;
  const xcb_keycode_t keycode = keycode_named("k");
  ASSERT_NE(keycode, 0);
  ASSERT_EQ(xcb_request_check(
                rival, xcb_grab_key_checked(rival, 0, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                            keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
            nullptr);

  auto refused = call("register", {{"shortcuts", {"Alt+F8", "Ctrl+Alt+K"}}});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.payload.get<std::string>().find("another program holds"), std::string::npos)
      << refused.payload;
  EXPECT_EQ(call("is_registered", {{"shortcut", "Alt+F8"}}).payload, false);
  // Alt+F8 was let go again: the rival can take it.
  EXPECT_EQ(xcb_request_check(
                rival, xcb_grab_key_checked(rival, 0, root, XCB_MOD_MASK_1, keycode_named("F8"),
                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
            nullptr);
  xcb_disconnect(rival);
  EXPECT_TRUE(call("register", {{"shortcuts", {"Ctrl+Alt+K"}}}).ok) << "free once the rival left";
}

TEST(X11KeyGrabber, NoX11SessionIsAClearError) {
  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  auto opened = fw::open_x11_key_grabber([](const fw::Accelerator&, fw::KeyState) {});
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().message.find("Wayland"), std::string::npos);
  unsetenv("WAYLAND_DISPLAY");
  setenv("DISPLAY", ":9999", 1);
  opened = fw::open_x11_key_grabber([](const fw::Accelerator&, fw::KeyState) {});
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().message.find("X11 display"), std::string::npos);
  setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace
}  // namespace velmor
