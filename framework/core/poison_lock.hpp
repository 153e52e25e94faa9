#pragma once
// A mutex-guarded value that remembers when a holder left its critical section by an exception.
// The lock stays usable afterwards; every reader sees `poisoned()` and applies its own fallback.

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace fw {

template <class T>
class PoisonLock {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          exceptions_at_entry_(other.exceptions_at_entry_),
          poisoned_at_entry_(other.poisoned_at_entry_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;

    ~Guard() {
      // Unwinding past a live guard means the holder failed half-way: the value may be torn.
      if (owner_ && std::uncaught_exceptions() > exceptions_at_entry_) {
        owner_->poisoned_.store(true, std::memory_order_release);
      }
    }

    // True when an earlier holder failed while holding the lock.
    bool poisoned() const { return poisoned_at_entry_; }

    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

   private:
    friend class PoisonLock;
    explicit Guard(PoisonLock& owner)
        : owner_(&owner),
          lock_(owner.mutex_),
          exceptions_at_entry_(std::uncaught_exceptions()),
          poisoned_at_entry_(owner.poisoned_.load(std::memory_order_acquire)) {}

    PoisonLock* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
    bool poisoned_at_entry_ = false;
  };

  explicit PoisonLock(T value = T{}) : value_(std::move(value)) {}
  PoisonLock(const PoisonLock&) = delete;
  PoisonLock& operator=(const PoisonLock&) = delete;

  Guard lock() { return Guard(*this); }
  bool is_poisoned() const { return poisoned_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_;
};

}  // namespace fw
