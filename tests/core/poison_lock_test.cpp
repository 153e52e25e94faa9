/*
 * Checks PoisonLock<T>, a lock around one value whose guard marks the lock poisoned when an
 * exception leaves the guard's scope while it is held. Poisoning does not lock anyone out: later
 * guards still reach the value and report poisoned(). A guard taken and completed inside a
 * destructor during an unrelated unwind leaves the lock clean.
 */
#include "framework/core/poison_lock.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace fw {
namespace {

TEST(PoisonLock, AHolderThatFailsPoisonsTheLockForLaterHolders) {
  PoisonLock<int> lock(1);
  EXPECT_FALSE(lock.lock().poisoned());
  try {
    // The value is changed to 2 before the throw; the later guard still sees 2, so poisoning keeps
    // the holder's writes.
    auto guard = lock.lock();
    *guard = 2;
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(lock.is_poisoned());
  auto guard = lock.lock();  // still usable: readers choose their own fallback
  EXPECT_TRUE(guard.poisoned());
  EXPECT_EQ(*guard, 2);
}

// A guard taken and released while an exception unwinds elsewhere finished its own work.
struct LocksWhileUnwinding {
  PoisonLock<int>* lock;
  ~LocksWhileUnwinding() {
    auto guard = lock->lock();
    ++*guard;
  }
};

TEST(PoisonLock, AGuardTakenDuringUnwindingThatCompletesDoesNotPoison) {
  PoisonLock<int> lock(0);
  try {
    // Its destructor runs during the unwind, locks, increments and releases normally, taking the
    // value from 0 to 1.
    LocksWhileUnwinding cleanup{&lock};
    throw std::runtime_error("unrelated failure");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(lock.is_poisoned());
  EXPECT_EQ(*lock.lock(), 1);
}

TEST(PoisonLock, ExcludesConcurrentHolders) {
  PoisonLock<long> lock(0);
  std::vector<std::thread> threads;
  // 4 threads times 10000 increments must give exactly 40000; the read and the write are separate
  // steps, so any holder that was not excluded would lose updates.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        auto guard = lock.lock();
        *guard = *guard + 1;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(*lock.lock(), 40000);
  EXPECT_FALSE(lock.is_poisoned());
}

}  // namespace
}  // namespace fw
