/*
 * Checks run_on_thread_with_stack, which runs a task on a new thread with at least the given stack
 * size and waits for it to finish. If the thread cannot be created, it returns an error with a
 * message and the task never runs.
 */
#include "framework/core/thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <limits>
#include <thread>

namespace fw {
namespace {

TEST(RunOnThreadWithStack, RunsOnANewThreadWithTheRequestedStackAndWaits) {
  constexpr size_t kStack = 4 * 1024 * 1024;
  size_t stack = 0;
  std::thread::id ran_on;
  ASSERT_TRUE(run_on_thread_with_stack(kStack, [&] {
    ran_on = std::this_thread::get_id();
    pthread_attr_t attributes;
    // pthread_getattr_np reads the running thread's actual attributes; the size may be rounded up,
    // hence EXPECT_GE.
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  }));
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_GE(stack, kStack);
}

TEST(RunOnThreadWithStack, AThreadThatCannotBeCreatedIsAnErrorAndTheTaskDoesNotRun) {
  bool ran = false;
  // Half the range of size_t is far too large a stack, so creating the thread fails.
  auto started =
      run_on_thread_with_stack(std::numeric_limits<size_t>::max() / 2, [&] { ran = true; });
  ASSERT_FALSE(started);
  EXPECT_FALSE(started.error().message.empty());
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace fw
