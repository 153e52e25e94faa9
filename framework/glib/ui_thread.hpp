#pragma once
// The UI thread and its GLib main context (which Qt's loop on Linux runs too): runs work there,
// either at once (when already on it) or queued, and makes callers on other threads wait for the
// result.

#include <glib.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include "framework/core/result.hpp"

namespace fw::glib {

class UiThread {
 public:
  UiThread();

  // The calling thread becomes the UI thread.
  void adopt_current_thread();
  bool current() const;

  // Queues `task` on the UI thread without waiting.
  void post(std::function<void()> task);

  // Runs `operation` on the UI thread and returns what it returned. Once the loop has stopped,
  // callers on other threads get an error instead of waiting forever.
  template <class Operation>
  std::invoke_result_t<Operation> call(Operation&& operation) {
    if (current()) return operation();
    std::optional<std::invoke_result_t<Operation>> result;
    std::function<void()> task = [&] { result.emplace(operation()); };
    if (!run_and_wait(task)) return fail("the event loop has stopped");
    return std::move(*result);
  }

  // Runs `task` on the UI thread from another thread and waits for it; false once the loop has
  // stopped, without running it.
  bool run_and_wait(const std::function<void()>& task);

  // The loop no longer runs: queued calls are finished here and new ones are refused.
  void stop_accepting();
  void start_accepting();

 private:
  std::atomic<std::thread::id> thread_;
  GMainContext* context_;
  std::mutex mutex_;
  bool accepting_ = true;
  std::atomic<int> waiting_calls_ = 0;
};

}  // namespace fw::glib
