// The single-instance and deep-link components inside an application: a later start reaches
// the UI thread, the deep-link component sees its arguments before the program's callback, and
// the start's own link waits for the program's listener.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "framework/app/app.hpp"
#include "framework/app/builder.hpp"
#include "framework/components/deep_link.hpp"
#include "framework/components/single_instance_component.hpp"
#include "framework/mock/mock_runtime.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;

// Builds the context the harness starts with: the identifier matches the last part of
// RuntimeDir::app_dir, and the desktop settings go in the deep-link plugin's entry. For example,
// {"schemes": ["velmor"]} becomes {"desktop": {"schemes": ["velmor"]}}.
AppContext context_with_schemes(nlohmann::json desktop) {
  AppContext context;
  context.config.identifier = "org.example.hand-over-test";
  context.config.plugins.emplace_back("deep-link", nlohmann::json{{"desktop", std::move(desktop)}});
  return context;
}

// A private runtime directory for one test.
class RuntimeDir {
 public:
  // The two random numbers keep parallel tests from sharing a directory. XDG_RUNTIME_DIR is
  // overwritten so that the components derive their directory from this one.
  RuntimeDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("hand-over-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
    setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
  }
  // Removal errors are swallowed so the destructor cannot throw while a failed test unwinds.
  ~RuntimeDir() {
    unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // directory_for places an application's directory at <XDG_RUNTIME_DIR>/<identifier>, so this is
  // where the harness's instance listens and where second_start must claim.
  std::filesystem::path app_dir() const { return path_ / "org.example.hand-over-test"; }

 private:
  std::filesystem::path path_;
};

// Assembles an App the way a run does: before_runtime on the context first, then the App with the
// mock runtime, then runtime init, then each component's initialize. journal records the instance
// callback and the deep-link listener in the order they fire.
struct Harness {
  // Not owning: the mock is moved into the App, and this pointer stays valid only while app lives.
  mock::MockRuntime* runtime = nullptr;
  std::unique_ptr<App> app;
  std::vector<std::string> journal;

  Harness(std::vector<std::string> arguments, nlohmann::json desktop = {{"schemes", {"velmor"}}}) {
    auto mock = std::make_unique<mock::MockRuntime>();
    runtime = mock.get();
    std::vector<std::unique_ptr<Component>> components;
    components.push_back(std::make_unique<SingleInstanceComponent>(
        arguments, [this](App&, const std::vector<std::string>& args, const std::string& cwd) {
          journal.push_back("second instance " + std::to_string(args.size()) + " " + cwd);
        }));
    components.push_back(std::make_unique<DeepLinkComponent>(arguments));
    auto context = context_with_schemes(std::move(desktop));
    for (auto& component : components) {
      // Each component must succeed and answer false, as a first start would; a true answer ends
      // the start before the runtime, as ASecondStartEndsItsRunBeforeTheRuntimeStarts shows.
      auto claimed = component->before_runtime(context);
      EXPECT_TRUE(claimed && !*claimed);
    }
    // The context is moved only now because before_runtime needed it above.
    app = std::make_unique<App>(
        App::Parts{std::move(context), std::move(mock), std::move(components), {}, {}});
    EXPECT_TRUE(runtime->init(app->context(), *app));
    for (const auto& component : app->components()) EXPECT_TRUE(component->initialize(*app));
  }
  // Payloads arrive as JSON arrays of links. Links that came before any listener are delivered at
  // this call.
  void listen() {
    DeepLinkComponent::of(*app)->listen(
        *app, [this](const std::string& payload) { journal.push_back("link " + payload); });
  }
  // A later start from another thread, while this one runs the UI tasks it queues.
  Result<single_instance::Claim> second_start(const SecondStart& start,
                                              const std::filesystem::path& dir) {
    // The thread writes result only before setting done, and it is read only after join. done is
    // atomic because this loop polls it while the thread sets it.
    std::optional<Result<single_instance::Claim>> result;
    std::atomic<bool> done = false;
    std::thread later([&] {
      result.emplace(single_instance::claim(dir, start, 10s));
      done = true;
    });
    // The instance's side of the hand-over runs as UI tasks queued on the mock. Without draining
    // them here, claim would wait out its 10 s limit.
    while (!done) {
      runtime->drain();
      std::this_thread::sleep_for(1ms);
    }
    later.join();
    return std::move(*result);
  }
};

TEST(HandOver, SecondStartReachesTheDeepLinkComponentFirstThenTheCallbackOnTheUiThread) {
  RuntimeDir runtime_dir;
  // The first start has no link of its own, so the journal holds only what the later start brings.
  Harness harness({"/usr/bin/velmor"});
  harness.listen();
  auto claimed = harness.second_start({{"/usr/bin/velmor", "velmor://convite/abc123"}, "/home/u"},
                                      runtime_dir.app_dir());
  ASSERT_TRUE(claimed) << claimed.error().message;
  EXPECT_TRUE(std::holds_alternative<single_instance::HandedOver>(*claimed));
  // The deep-link component's entry comes before the program's callback even though both are
  // triggered by the same hand-over.
  EXPECT_EQ(harness.journal, (std::vector<std::string>{R"(link ["velmor://convite/abc123"])",
                                                       "second instance 2 /home/u"}));
}

TEST(HandOver, OnlyOneArgumentOfAConfiguredSchemeIsALink) {
  RuntimeDir runtime_dir;
  // No link of its own, and two schemes configured, so each case's journal comes only from
  // on_second_start.
  Harness harness({"velmor"}, {{"schemes", {"velmor", "other"}}});
  harness.listen();
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> link;
  };
  const std::vector<Case> cases = {
      {{"velmor", "velmor://convite/abc"}, R"(["velmor://convite/abc"])"},
      {{"velmor", "other:thing"}, R"(["other:thing"])"},
      // The parser lower-cases the scheme.
      {{"velmor", "VELMOR://Convite/abc"}, R"(["velmor://Convite/abc"])"},
      {{"velmor"}, std::nullopt},
      {{}, std::nullopt},
      {{"velmor", "velmor://a", "velmor://b"}, std::nullopt},
      {{"velmor", "--minimizado"}, std::nullopt},
      {{"velmor", "https://velmor.app/convite/abc"}, std::nullopt},
      {{"velmor", "velmorx://convite"}, std::nullopt},
      {{"velmor", "velmor://[::1"}, std::nullopt},  // does not parse
  };
  // Calls on_second_start directly, without a socket, so each case checks only the link parsing.
  // An argument list yields a link only when it has exactly one argument after the program path
  // and that argument parses with a configured scheme; two links, a flag, another scheme or a
  // prefix match yield nothing.
  for (const auto& c : cases) {
    harness.journal.clear();
    auto* component = DeepLinkComponent::of(*harness.app);
    component->on_second_start(*harness.app, c.arguments, "/");
    if (c.link) {
      EXPECT_EQ(harness.journal, std::vector<std::string>{"link " + *c.link});
    } else {
      EXPECT_TRUE(harness.journal.empty()) << c.arguments.size();
    }
  }
}

TEST(HandOver, TheStartsOwnLinkIsEmittedOnceAfterTheListenerIsInPlace) {
  RuntimeDir runtime_dir;
  Harness harness({"velmor", "velmor://convite/abc"});
  // The start's own link is held back until the first listener is in place.
  EXPECT_TRUE(harness.journal.empty()) << "nobody listens at initialisation";
  harness.listen();
  EXPECT_EQ(harness.journal, std::vector<std::string>{R"(link ["velmor://convite/abc"])"});
  harness.listen();  // a second listener does not bring it again
  EXPECT_EQ(harness.journal.size(), 1u);
  // The schemes may also be given as a list of protocols.
  RuntimeDir other_dir;
  // Same scheme list as the default, wrapped as an array of protocol objects.
  Harness listed({"velmor", "velmor://x"}, nlohmann::json::array({{{"schemes", {"velmor"}}}}));
  listed.listen();
  EXPECT_EQ(listed.journal, std::vector<std::string>{R"(link ["velmor://x"])"});
}

TEST(HandOver, ASecondStartHandedOverBeforeTheListenerIsNotLost) {
  RuntimeDir runtime_dir;
  // No listener yet, so both the start's own link and the handed-over one must be held.
  Harness harness({"velmor", "velmor://primeiro"});
  auto claimed =
      harness.second_start({{"/usr/bin/velmor", "velmor://segundo"}, "/"}, runtime_dir.app_dir());
  ASSERT_TRUE(claimed) << claimed.error().message;
  // The program's callback does not wait for the listener, but the link does.
  EXPECT_EQ(harness.journal, std::vector<std::string>{"second instance 2 /"});
  harness.listen();
  // On listen, the start's own link is delivered first, then the held one.
  EXPECT_EQ(harness.journal,
            (std::vector<std::string>{"second instance 2 /", R"(link ["velmor://primeiro"])",
                                      R"(link ["velmor://segundo"])"}));
}

// A second Builder on another thread uses the same identifier and directory as first, so its
// single-instance component hands over during before_runtime. run must then return 0 without
// calling setup or reaching the runtime, whose init is set to fail.
TEST(HandOver, ASecondStartEndsItsRunBeforeTheRuntimeStarts) {
  RuntimeDir runtime_dir;
  Harness first({"velmor"});
  std::optional<Result<int>> ran;
  std::atomic<bool> done = false;
  std::thread later([&] {
    Builder builder;
    builder.component(std::make_unique<SingleInstanceComponent>(
        std::vector<std::string>{"velmor", "velmor://x"}, nullptr));
    bool setup_ran = false;
    builder.setup([&](App&) -> Result<> {
      setup_ran = true;
      return {};
    });
    // A runtime that cannot start: reaching it would be an error.
    ran.emplace(builder.run(
        context_with_schemes({{"schemes", {"velmor"}}}),
        std::make_unique<mock::MockRuntime>(mock::MockRuntimeOptions{.fail_init = "no display"})));
    EXPECT_FALSE(setup_ran);
    done = true;
  });
  // Runs first's UI tasks so that it takes the hand-over; otherwise the later start would wait.
  while (!done) {
    first.runtime->drain();
    std::this_thread::sleep_for(1ms);
  }
  later.join();
  // ran is a Result<int>, so this checks that run succeeded, and the line below checks that it
  // returned 0.
  ASSERT_TRUE(*ran) << ran->error().message;
  EXPECT_EQ(**ran, 0);
}

}  // namespace
}  // namespace fw
