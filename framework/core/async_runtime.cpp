#include "framework/core/async_runtime.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace fw {

struct AsyncRuntime::Impl {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::vector<std::thread> threads;
  std::once_flag stopped;
  // Timers still waiting, so that shutdown can cancel them; none are taken once it began.
  std::mutex timers_mutex;
  std::set<std::shared_ptr<asio::steady_timer>> timers;
  bool shutting_down = false;
};

AsyncRuntime::AsyncRuntime(unsigned threads) : impl_(std::make_unique<Impl>()) {
  if (threads == 0) threads = 1;
  for (unsigned i = 0; i < threads; ++i) {
    impl_->threads.emplace_back([io = &impl_->io] { io->run(); });
  }
}

AsyncRuntime::~AsyncRuntime() { shutdown(); }

void AsyncRuntime::spawn(std::function<void()> task) {
  asio::post(impl_->io, [task = std::move(task)] {
    // A failing task must not take the worker (and the process) down with it.
    try {
      task();
    } catch (...) {
    }
  });
}

void AsyncRuntime::spawn_after(std::chrono::steady_clock::duration delay,
                               std::function<void()> task) {
  auto timer = std::make_shared<asio::steady_timer>(impl_->io, delay);
  {
    std::lock_guard lock(impl_->timers_mutex);
    if (impl_->shutting_down) return;
    impl_->timers.insert(timer);
  }
  timer->async_wait([this, timer, task = std::move(task)](const std::error_code& ec) mutable {
    {
      std::lock_guard lock(impl_->timers_mutex);
      impl_->timers.erase(timer);
    }
    if (!ec) spawn(std::move(task));
  });
}

void AsyncRuntime::shutdown() {
  std::call_once(impl_->stopped, [this] {
    // The workers run until nothing is left: queued tasks still run, pending timers end
    // cancelled. Stopping the context instead would drop the queued tasks (a cache write the
    // page asked for just before the exit, for one).
    {
      std::lock_guard lock(impl_->timers_mutex);
      impl_->shutting_down = true;
      for (const auto& timer : impl_->timers) asio::post(impl_->io, [timer] { timer->cancel(); });
    }
    impl_->work.reset();
    for (auto& t : impl_->threads) {
      if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
      if (t.joinable()) t.detach();
    }
  });
}

}  // namespace fw
