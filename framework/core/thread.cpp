/*
 * Runs a task on a new thread with a chosen stack size and joins it, so the call returns only
 * after the task has finished.
 */
#include "framework/core/thread.hpp"

#include <pthread.h>

#include <cstring>
#include <memory>

namespace fw {

Result<> run_on_thread_with_stack(size_t stack_bytes, std::function<void()> task) {
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) return fail(std::strerror(error));
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread;
  // Passed through the thread's void* argument; the new thread takes ownership and frees it when
  // the task returns.
  auto* owned = new std::function<void()>(std::move(task));
  if (error == 0) {
    error = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
          std::unique_ptr<std::function<void()>> body(
              static_cast<std::function<void()>*>(argument));
          (*body)();
          return nullptr;
        },
        owned);
  }
  pthread_attr_destroy(&attributes);
  // On a stack size or creation failure no thread holds the task, so it is freed here and
  // strerror's text is returned.
  if (error != 0) {
    delete owned;
    return fail(std::strerror(error));
  }
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace fw
