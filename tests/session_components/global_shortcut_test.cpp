// Global shortcuts as the page reaches them, over a keyboard the test plays: registration rules,
// refusals as values, and one press and one release per key press.

#include "framework/components/global_shortcut.hpp"

#include <gtest/gtest.h>

#include <set>

#include "tests/session_components/component_app.hpp"

namespace velmor {
namespace {

using testing::ComponentApp;
using testing::Reply;
using json = nlohmann::json;

// What the fake keyboard knows: the combinations grabbed, those another program holds, and
// whether the session lets the program grab at all.
struct Keyboard {
  // Set comparisons on Accelerator need its ordering. After a register call, grabbed is exactly
  // what the FakeGrabber currently holds.
  std::set<fw::Accelerator> grabbed;
  std::set<fw::Accelerator> held_elsewhere;
  // When set, opening the grabber fails with this text as the message.
  std::optional<std::string> unavailable;
  // Counts each time the factory is called, which shows the grabber is opened only on register and
  // reopened after a failed open.
  int opened = 0;
  fw::KeyGrabber::Handler handler;

  // The text is parsed and dereferenced without a check, so only valid shortcut texts may be
  // passed.
  void key(const char* text, fw::KeyState state) { handler(*fw::parse_accelerator(text), state); }
};

class FakeGrabber final : public fw::KeyGrabber {
 public:
  explicit FakeGrabber(Keyboard& keyboard) : keyboard_(keyboard) {}
  fw::Result<> grab(const fw::Accelerator& accelerator) override {
    // A held combination is refused with NotAllowed before anything is inserted, so grabbed stays
    // unchanged.
    if (keyboard_.held_elsewhere.contains(accelerator)) {
      return fw::fail(fw::ErrorCode::NotAllowed, "another program holds this key combination");
    }
    keyboard_.grabbed.insert(accelerator);
    return {};
  }
  void ungrab(const fw::Accelerator& accelerator) override { keyboard_.grabbed.erase(accelerator); }

 private:
  Keyboard& keyboard_;
};

class GlobalShortcuts : public ::testing::Test {
 protected:
  std::vector<std::unique_ptr<fw::Component>> components() {
    std::vector<std::unique_ptr<fw::Component>> list;
    // The factory captures this. keyboard is declared before t, so it already exists when
    // components() runs in t's initializer.
    list.push_back(std::make_unique<fw::GlobalShortcutComponent>(
        [this](fw::KeyGrabber::Handler handler) -> fw::Result<std::unique_ptr<fw::KeyGrabber>> {
          ++keyboard.opened;
          if (keyboard.unavailable)
            return fw::fail(fw::ErrorCode::Unavailable, *keyboard.unavailable);
          keyboard.handler = std::move(handler);
          return std::make_unique<FakeGrabber>(keyboard);
        }));
    return list;
  }

  Reply call(const std::string& command, json arguments) {
    auto reply = t.call("plugin:global-shortcut|" + command, std::move(arguments));
    EXPECT_TRUE(reply) << command;
    // A missing reply becomes a default Reply with ok false, after the expectation above has
    // recorded it.
    return reply.value_or(Reply{});
  }
  std::string error_of(const std::string& command, json arguments) {
    auto reply = call(command, std::move(arguments));
    EXPECT_FALSE(reply.ok) << reply.payload.dump();
    // String payloads are returned as is; anything else is dumped, so find still works on it.
    return reply.payload.is_string() ? reply.payload.get<std::string>() : reply.payload.dump();
  }
  bool is_registered(const char* shortcut) {
    return call("is_registered", {{"shortcut", shortcut}}).payload == true;
  }
  // The shortcut events delivered to the page, as (shortcut, state).
  std::vector<std::pair<std::string, std::string>> delivered() {
    std::vector<std::pair<std::string, std::string>> events;
    for (const auto& script : t.evaluated()) {
      if (script.find(fw::GLOBAL_SHORTCUT_EVENT) == std::string::npos) continue;
      // The payload is cut from the first {" to the last }, so the event's JSON object is taken to
      // span that range of the script text.
      const auto start = script.find("{\"");
      const auto end = script.rfind('}');
      const auto payload = json::parse(script.substr(start, end - start + 1))["payload"];
      events.emplace_back(payload["shortcut"], payload["state"]);
    }
    return events;
  }

  Keyboard keyboard;
  ComponentApp t{components()};
};

using Refused = std::pair<json, const char*>;

TEST_F(GlobalShortcuts, NothingIsGrabbedOrOpenedUntilThePageRegisters) {
  EXPECT_EQ(keyboard.opened, 0);
  EXPECT_FALSE(is_registered("CommandOrControl+Shift+M"));
  EXPECT_EQ(keyboard.opened, 0);
  ASSERT_TRUE(call("register", {{"shortcuts", {"CommandOrControl+Shift+M"}}}).ok);
  EXPECT_EQ(keyboard.opened, 1);
  EXPECT_EQ(keyboard.grabbed.size(), 1u);
  EXPECT_TRUE(is_registered("CommandOrControl+Shift+M"));
  EXPECT_TRUE(is_registered("shift+ctrl+m")) << "the same combination, spelt otherwise";
  // The shortcut is given as a single string instead of a list, and in a third spelling. It must
  // still release the combination that was registered.
  ASSERT_TRUE(call("unregister", {{"shortcuts", "Ctrl+Shift+M"}}).ok);
  EXPECT_TRUE(keyboard.grabbed.empty());
  EXPECT_FALSE(is_registered("CommandOrControl+Shift+M"));
}

TEST_F(GlobalShortcuts, RefusedCallsAreErrorValuesAndChangeNothing) {
  // Alt+F1 is registered and Super+Space is marked as held by another program. Each case then
  // pairs the valid Ctrl+Shift+Q with one bad item.
  ASSERT_TRUE(call("register", {{"shortcuts", {"Alt+F1"}}}).ok);
  keyboard.held_elsewhere.insert(*fw::parse_accelerator("Super+Space"));
  const Refused cases[] = {
      {{{"shortcuts", {"Ctrl+Shift+Q", "Ctrl+Hyper+M"}}}, "unknown key or modifier `Hyper`"},
      {{{"shortcuts", {"Ctrl+Shift+Q", "Alt+F1"}}}, "`Alt+F1` is already registered"},
      {{{"shortcuts", {"Ctrl+Shift+Q", "alt+f1"}}}, "`alt+f1` is already registered"},
      {{{"shortcuts", {"Ctrl+Shift+Q", "Shift+Ctrl+Q"}}}, "is given twice"},
      {{{"shortcuts", {"Ctrl+Shift+Q", "Super+Space"}}}, "another program holds"},
      {{{"shortcuts", {"Ctrl+Shift+Q", 5}}}, "invalid args `shortcuts`"},
      {{{"shortcuts", {{"a", 1}}}}, "invalid args `shortcuts`"},
      {json::object(), "invalid args `shortcuts`"},
      {{{"shortcuts", ""}}, "empty"},
  };
  for (const auto& [arguments, reason] : cases) {
    SCOPED_TRACE(arguments.dump());
    EXPECT_NE(error_of("register", arguments).find(reason), std::string::npos);
    EXPECT_FALSE(is_registered("Ctrl+Shift+Q")) << "the valid shortcut of the call stays free";
    // After every refusal only Alt+F1 remains grabbed, so a failing register grabs nothing at all,
    // including its valid shortcuts.
    EXPECT_EQ(keyboard.grabbed, std::set{*fw::parse_accelerator("Alt+F1")});
  }
  // Unregistering one held and one unregistered shortcut fails and names the second.
  EXPECT_NE(error_of("unregister", {{"shortcuts", {"Alt+F1", "Alt+F2"}}})
                .find("`Alt+F2` is not registered"),
            std::string::npos);
  EXPECT_TRUE(is_registered("Alt+F1")) << "a failed unregister releases nothing";
  // An unparsable shortcut in a query is an error value, not false.
  EXPECT_NE(error_of("is_registered", {{"shortcut", "Ctrl+"}}).find("invalid shortcut"),
            std::string::npos);
  ASSERT_TRUE(call("unregister", {{"shortcuts", {"Alt+F1"}}}).ok);
  // A second unregister of the same shortcut fails, because the first one already freed it.
  EXPECT_NE(error_of("unregister", {{"shortcuts", {"Alt+F1"}}}).find("not registered"),
            std::string::npos);
}

// Two attempts give opened == 2 and the same message each time, so a failed open is not cached and
// the factory is tried again on each register.
TEST_F(GlobalShortcuts, ASessionThatCannotGrabAnswersItsReasonEachTime) {
  keyboard.unavailable = "global shortcuts are not available in a Wayland session";
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(error_of("register", {{"shortcuts", {"Alt+F1"}}}), *keyboard.unavailable);
  }
  EXPECT_EQ(keyboard.opened, 2);
  EXPECT_FALSE(is_registered("Alt+F1"));
}

TEST_F(GlobalShortcuts, AHeldKeyReachesThePageAsOnePressAndOneRelease) {
  // Events reach the page as evaluated scripts only after it listens, so listening comes before
  // registering.
  ASSERT_TRUE(t.call("plugin:event|listen", {{"event", fw::GLOBAL_SHORTCUT_EVENT}})->ok);
  ASSERT_TRUE(call("register", {{"shortcuts", {"CommandOrControl+Shift+M", "Alt+F1"}}}).ok);
  // Three presses of the held key yield one Pressed and two releases yield one Released. Alt+F2 is
  // not registered and adds nothing, so exactly four events result.
  keyboard.key("Ctrl+Shift+M", fw::KeyState::Pressed);
  keyboard.key("Ctrl+Shift+M", fw::KeyState::Pressed);  // the keyboard repeats a held key
  keyboard.key("Ctrl+Shift+M", fw::KeyState::Pressed);
  keyboard.key("Ctrl+Shift+M", fw::KeyState::Released);
  keyboard.key("Ctrl+Shift+M", fw::KeyState::Released);
  keyboard.key("Alt+F1", fw::KeyState::Pressed);
  keyboard.key("Alt+F1", fw::KeyState::Released);
  keyboard.key("Alt+F2", fw::KeyState::Pressed);  // not registered
  using Events = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(delivered(), (Events{{"CommandOrControl+Shift+M", "Pressed"},
                                 {"CommandOrControl+Shift+M", "Released"},
                                 {"Alt+F1", "Pressed"},
                                 {"Alt+F1", "Released"}}));
  ASSERT_TRUE(call("unregister", {{"shortcuts", {"Alt+F1"}}}).ok);
  keyboard.key("Alt+F1", fw::KeyState::Pressed);
  // After Alt+F1 is unregistered, its press is no longer delivered and the count stays at four.
  EXPECT_EQ(delivered().size(), 4u) << "nothing after unregister";
}

}  // namespace
}  // namespace velmor
