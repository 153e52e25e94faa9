/*
 * Checks Window, the facade a program holds, against ThreadedBackend, a WindowBackend that runs
 * its own UI thread and records each primitive called and whether it ran on that thread. The tests
 * expect Window operations to reach the backend through run_on_ui and return the primitive's own
 * result. They also expect it to refuse once the backend is destroyed or its UI thread has
 * stopped, to skip repeated badge counts, and to pass events to the window's handler before the
 * RuntimeHost. Dropping the last handle must call discard.
 */
#include "framework/core/window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "framework/core/runtime.hpp"
#include "framework/core/window_backend.hpp"

namespace fw {
namespace {

// A UI thread of its own, and primitives that note whether they ran on it.
class ThreadedBackend final : public WindowBackend {
 public:
  // thread_ is declared last, so the mutex, queue and flags that loop() uses are built before the
  // thread starts.
  ThreadedBackend() : thread_([this] { loop(); }) {}
  // stop() must come before join(), or loop() would wait forever for work.
  ~ThreadedBackend() override {
    stop();
    thread_.join();
  }

  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    wake_.notify_all();
  }
  void set_destroyed() { destroyed_ = true; }
  // Calls deliver on the caller's thread, the way a platform report would arrive.
  void report(const WindowEvent& event) { deliver(event); }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  bool all_on_ui_thread() const { return all_on_ui_; }

  bool is_ui_thread() const override { return std::this_thread::get_id() == thread_.get_id(); }
  // Queues a task that captures done by reference, wakes the loop and blocks until the task has
  // run, so the stack references stay valid. After stop() nothing is queued and false is returned,
  // which the facade turns into an error.
  bool run_on_ui(const std::function<void()>& task) override {
    std::unique_lock lock(mutex_);
    if (stopped_) return false;
    bool done = false;
    queue_.push_back([&] {
      task();
      // done is set under the mutex, so the waiting caller cannot miss the notification between
      // checking done and sleeping.
      std::lock_guard finished(mutex_);
      done = true;
      wake_.notify_all();
    });
    wake_.notify_all();
    wake_.wait(lock, [&] { return done; });
    return true;
  }
  bool destroyed() const override { return destroyed_; }
  void discard() override { note("discard"); }

  Result<> show() override { return note("show"); }
  Result<> hide() override { return note("hide"); }
  Result<> close() override { return note("close"); }
  Result<> minimize() override { return note("minimize"); }
  Result<> unminimize() override { return note("unminimize"); }
  Result<> maximize() override { return note("maximize"); }
  Result<> unmaximize() override { return note("unmaximize"); }
  Result<> toggle_maximize() override { return note("toggle_maximize"); }
  Result<> set_fullscreen(bool) override { return note("set_fullscreen"); }
  Result<> set_focus() override { return note("set_focus"); }
  Result<> set_size(PhysicalSize) override { return note("set_size"); }
  Result<> set_position(PhysicalPosition) override { return note("set_position"); }
  Result<> set_decorations(bool) override { return note("set_decorations"); }
  Result<> set_theme(std::optional<Theme>) override { return note("set_theme"); }
  Result<> set_icon(const RgbaImage&) override { return note("set_icon"); }
  Result<> set_badge_count(std::optional<int64_t>) override { return note("set_badge_count"); }
  // Records the call but returns its own failure, so the facade can be seen passing a primitive's
  // error through unchanged.
  Result<> start_dragging() override {
    (void)note("start_dragging");
    return fail("no mouse button is held on the window");
  }
  Result<> navigate(std::string_view) override { return note("navigate"); }
  Result<> eval(std::string) override { return note("eval"); }

  bool is_visible() const override { return answer("is_visible", true); }
  bool is_minimized() const override { return answer("is_minimized", false); }
  bool is_maximized() const override { return answer("is_maximized", false); }
  bool is_fullscreen() const override { return answer("is_fullscreen", false); }
  bool is_focused() const override { return answer("is_focused", false); }
  bool is_decorated() const override { return answer("is_decorated", true); }
  std::string title() const override { return answer("title", std::string("Título")); }
  double scale_factor() const override { return answer("scale_factor", 2.0); }
  PhysicalPosition outer_position() const override {
    return answer("outer_position", PhysicalPosition{3, 4});
  }
  PhysicalSize inner_size() const override { return answer("inner_size", PhysicalSize{800, 600}); }
  PhysicalSize outer_size() const override { return answer("outer_size", PhysicalSize{802, 630}); }
  std::optional<Monitor> current_monitor() const override {
    return answer("current_monitor", std::optional<Monitor>());
  }
  std::optional<Monitor> primary_monitor() const override {
    return answer("primary_monitor", std::optional<Monitor>());
  }
  std::vector<Monitor> available_monitors() const override {
    return answer("available_monitors", std::vector<Monitor>{});
  }
  Result<std::string> url() const override {
    return answer("url", Result<std::string>(fail("the web view shows no page")));
  }

 private:
  // Each query records its name through note, then returns the fixed value given.
  template <class T>
  T answer(const char* name, T value) const {
    (void)note(name);
    return value;
  }
  // const so queries can record too; any call made off the UI thread clears all_on_ui_ for good.
  Result<> note(const char* name) const {
    std::lock_guard lock(mutex_);
    calls_.push_back(name);
    if (!is_ui_thread()) all_on_ui_ = false;
    return {};
  }
  // Tasks run with the mutex released: each task calls note, which locks mutex_, and run_on_ui's
  // completion step locks it as well.
  void loop() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [&] { return stopped_ || !queue_.empty(); });
      // After stop, tasks still in the queue are run before the loop returns.
      if (queue_.empty()) return;
      auto task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopped_ = false;
  std::atomic<bool> destroyed_ = false;
  // mutable because the const query overrides record into it through note.
  mutable std::vector<std::string> calls_;
  mutable std::atomic<bool> all_on_ui_ = true;
  std::thread thread_;
};

// Records each event the facade passes on as "host:" plus the window label and the kind's integer
// value; it serves no assets and answers Default to every permission request.
class RecordingHost final : public RuntimeHost {
 public:
  void on_window_event(Window& window, const WindowEvent& event) override {
    seen.push_back("host:" + window.label() + ":" + std::to_string(static_cast<int>(event.kind)));
  }
  std::optional<AssetResponse> serve_asset(std::string_view) override { return std::nullopt; }
  PermissionResponse on_permission_request(Window&, PermissionKind) override {
    return PermissionResponse::Default;
  }
  std::vector<std::string> seen;
};

TEST(WindowFacade, CarriesEachOperationToTheUiThreadAndWrapsItsAnswer) {
  auto backend = std::make_shared<ThreadedBackend>();
  // No host, so events would go to the handler alone.
  auto window = Window::create("main", backend, nullptr);
  EXPECT_EQ(window->label(), "main");
  EXPECT_TRUE(window->show());
  EXPECT_EQ(window->is_visible(), true);
  EXPECT_EQ(window->title(), "Título");
  EXPECT_EQ(window->inner_size(), (PhysicalSize{800, 600}));
  EXPECT_EQ(window->scale_factor(), 2.0);
  // A primitive's own failure passes through unchanged.
  auto drag = window->start_dragging();
  ASSERT_FALSE(drag);
  EXPECT_EQ(drag.error().message, "no mouse button is held on the window");
  ASSERT_FALSE(window->url());
  EXPECT_EQ(window->url().error().message, "the web view shows no page");
  EXPECT_TRUE(backend->all_on_ui_thread());
  window.reset();
  // discard must be the last primitive called, and it too runs on the UI thread.
  EXPECT_EQ(backend->calls().back(), "discard") << "dropping the window takes it down";
  EXPECT_TRUE(backend->all_on_ui_thread());
}

// Each launcher signal wakes every dock: a count already shown is not sent again.
TEST(WindowFacade, SendsABadgeCountOnlyWhenItChanges) {
  auto backend = std::make_shared<ThreadedBackend>();
  auto window = Window::create("main", backend, nullptr);
  // The sequence 3, 3, none, none, 3 changes three times: to 3, to none and back to 3, so exactly
  // three calls reach the backend.
  for (std::optional<int64_t> count :
       {std::optional<int64_t>(3), std::optional<int64_t>(3), std::optional<int64_t>(),
        std::optional<int64_t>(), std::optional<int64_t>(3)}) {
    EXPECT_TRUE(window->set_badge_count(count));
  }
  auto calls = backend->calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "set_badge_count"), 3);
}

TEST(WindowFacade, ADestroyedWindowRefusesEveryOperationWithoutReachingItsBackend) {
  auto backend = std::make_shared<ThreadedBackend>();
  auto window = Window::create("main", backend, nullptr);
  // The destroyed flag is set before any operation, and the backend's call list must stay empty,
  // so the check happens before any primitive is reached.
  backend->set_destroyed();
  for (auto result : {window->show(), window->close(), window->set_size({1, 1}),
                      window->navigate("https://example.org/"), window->eval("1")}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "the window was destroyed");
  }
  // Queries on a destroyed window give a falsy fallback (not visible, no monitors) instead of the
  // backend's answers.
  EXPECT_FALSE(window->is_visible());
  EXPECT_FALSE(window->available_monitors());
  EXPECT_TRUE(backend->calls().empty());
}

TEST(WindowFacade, AStoppedUiThreadIsAnErrorInsteadOfAWaitForever) {
  auto backend = std::make_shared<ThreadedBackend>();
  auto window = Window::create("main", backend, nullptr);
  // After this, run_on_ui returns false without running anything.
  backend->stop();
  auto shown = window->show();
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error().message, "the event loop has stopped");
  EXPECT_FALSE(window->outer_position());
  window.reset();  // nothing to wait for either
  EXPECT_TRUE(backend->calls().empty());
}

TEST(WindowFacade, DeliversEventsToTheHandlerThenTheHostEvenWhenTheHandlerLetsGo) {
  auto backend = std::make_shared<ThreadedBackend>();
  RecordingHost host;
  auto window = Window::create("main", backend, &host);
  std::vector<std::string> handled;
  // The handler drops the only handle while it is running; the host must still be told afterwards.
  window->on_window_event([&](const WindowEvent& event) {
    handled.push_back("handler:" + std::to_string(static_cast<int>(event.kind)));
    host.seen.push_back("handler");
    window.reset();  // the program drops its last handle while handling the event
  });
  backend->report({WindowEvent::Kind::Focused});
  // The handler's entry comes first, then the host's line with the label and the kind's integer
  // value.
  EXPECT_EQ(host.seen, (std::vector<std::string>{"handler", "host:main:4"}));
  EXPECT_EQ(window, nullptr);
  // Gone now: later events from the platform reach nobody.
  backend->report({WindowEvent::Kind::Moved});
  // The second report reached no handler, so only the first event was handled.
  EXPECT_EQ(handled.size(), 1u);
}

}  // namespace
}  // namespace fw
