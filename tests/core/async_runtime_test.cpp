/*
 * Checks AsyncRuntime's worker pool. Spawned tasks run on its workers, not on the caller's thread.
 * A task that throws leaves its worker serving the next one. spawn_after waits out its delay.
 * shutdown runs tasks already queued and waits for the running one, but drops a delayed task that
 * is not yet due.
 */
#include "framework/core/async_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace fw {
namespace {

using namespace std::chrono_literals;

TEST(AsyncRuntime, RunsTasksOnItsWorkersInParallel) {
  // Two workers. Each task sets its own promise and then waits for the other's, so on a single
  // thread the first task would wait forever; finishing proves the tasks ran in parallel.
  AsyncRuntime runtime(2);
  // Two tasks that each wait for the other can only finish on two threads at once.
  std::promise<void> first, second;
  auto first_seen = first.get_future().share();
  auto second_seen = second.get_future().share();
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::atomic<int> done = 0;
  auto task = [&](std::promise<void>& mine, std::shared_future<void> theirs) {
    {
      std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
    }
    mine.set_value();
    theirs.wait();
    ++done;
  };
  runtime.spawn([&] { task(first, second_seen); });
  runtime.spawn([&] { task(second, first_seen); });
  // The checks below rely on shutdown returning only after both tasks are done.
  runtime.shutdown();
  EXPECT_EQ(done, 2);
  EXPECT_EQ(threads.size(), 2u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(AsyncRuntime, AFailingTaskDoesNotStopTheWorker) {
  // One worker, so the second task can only run if the throw left the worker alive.
  AsyncRuntime runtime(1);
  std::promise<void> ran;
  runtime.spawn([] { throw std::runtime_error("task failed"); });
  runtime.spawn([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
}

TEST(AsyncRuntime, ADelayedTaskRunsAfterItsDelayAndAPendingOneIsCancelledByShutdown) {
  AsyncRuntime runtime(1);
  std::promise<std::chrono::steady_clock::time_point> ran;
  const auto spawned = std::chrono::steady_clock::now();
  runtime.spawn_after(50ms, [&] { ran.set_value(std::chrono::steady_clock::now()); });
  std::atomic<bool> late_ran = false;
  // Due in an hour. shutdown must drop it rather than wait for it.
  runtime.spawn_after(1h, [&] { late_ran = true; });
  auto at = ran.get_future();
  ASSERT_EQ(at.wait_for(10s), std::future_status::ready);
  EXPECT_GE(at.get() - spawned, 50ms) << "not before its delay";
  runtime.shutdown();  // returns without waiting an hour
  EXPECT_FALSE(late_ran);
}

TEST(AsyncRuntime, ShutdownFinishesTheRunningTaskAndTheQueuedOnes) {
  std::atomic<int> ran = 0;
  std::atomic<bool> running_finished = false;
  std::promise<void> started, release;
  auto released = release.get_future().share();
  AsyncRuntime runtime(1);
  // The task captures released by value, so it holds its own copy of the shared future.
  runtime.spawn([&, released] {
    started.set_value();
    released.wait();
    running_finished = true;
  });
  // These ten are queued behind the blocked task on the single worker, so they are still waiting
  // when shutdown begins.
  for (int i = 0; i < 10; ++i) runtime.spawn([&] { ++ran; });
  started.get_future().wait();
  // Released a moment after shutdown began (the delay only makes that order likely; the result
  // must be the same either way).
  std::thread releaser([&] {
    std::this_thread::sleep_for(20ms);
    release.set_value();
  });
  runtime.shutdown();
  releaser.join();
  EXPECT_TRUE(running_finished);
  EXPECT_EQ(ran, 10) << "a task queued before shutdown is not dropped";
}

}  // namespace
}  // namespace fw
