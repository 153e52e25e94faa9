#pragma once
// Worker threads and timers for work that must not block the UI thread.

#include <chrono>
#include <functional>
#include <memory>

namespace fw {

class AsyncRuntime {
 public:
  explicit AsyncRuntime(unsigned threads = 4);
  ~AsyncRuntime();
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  void spawn(std::function<void()> task);
  void spawn_after(std::chrono::steady_clock::duration delay, std::function<void()> task);
  // Waits for queued and running tasks; pending timers are cancelled.
  void shutdown();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace fw
