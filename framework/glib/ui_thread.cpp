#include "framework/glib/ui_thread.hpp"

#include <future>

namespace fw::glib {

namespace {

// An idle source is always dispatched by whoever runs the context. g_main_context_invoke would
// instead run the task on the calling thread whenever the UI thread is not inside the loop.
void attach_idle(GMainContext* context, GSourceFunc function, gpointer data,
                 GDestroyNotify destroy) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, function, data, destroy);
  g_source_attach(source, context);
  g_source_unref(source);
}

}  // namespace

UiThread::UiThread() : thread_(std::this_thread::get_id()), context_(g_main_context_default()) {}

void UiThread::adopt_current_thread() { thread_ = std::this_thread::get_id(); }

bool UiThread::current() const { return std::this_thread::get_id() == thread_.load(); }

void UiThread::post(std::function<void()> task) {
  attach_idle(
      context_,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool UiThread::run_and_wait(const std::function<void()>& task) {
  struct Call {
    const std::function<void()>* task;
    std::atomic<int>* waiting_calls;
    std::promise<void> done;
  };
  Call call{&task, &waiting_calls_, {}};
  auto done = call.done.get_future();
  {
    std::lock_guard lock(mutex_);
    if (!accepting_) return false;
    ++waiting_calls_;
    attach_idle(
        context_,
        [](gpointer data) -> gboolean {
          auto* call = static_cast<Call*>(data);
          (*call->task)();
          --*call->waiting_calls;
          call->done.set_value();
          return G_SOURCE_REMOVE;
        },
        &call, nullptr);
  }
  done.wait();
  return true;
}

void UiThread::stop_accepting() {
  {
    std::lock_guard lock(mutex_);
    accepting_ = false;
  }
  // Calls queued before the loop stopped still have a waiting caller: finish them.
  while (waiting_calls_ > 0) g_main_context_iteration(context_, FALSE);
}

void UiThread::start_accepting() {
  std::lock_guard lock(mutex_);
  accepting_ = true;
}

}  // namespace fw::glib
