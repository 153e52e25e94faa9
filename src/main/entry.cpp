#include "src/main/entry.hpp"

#include <pthread.h>

#include <cstring>
#include <iostream>
#include <optional>

#include "framework/components/window_state.hpp"
#include "src/commands/shell_commands.hpp"
#include "src/shell_state.hpp"
#include "src/web_policy.hpp"

namespace velmor {

fw::Builder assemble_app(std::function<fw::Result<>(fw::App&)> setup) {
  fw::Builder builder;
  builder.on_webview_permission_request(permission_request_handler);
  // Components, in this order: single instance, window state, opener, notification, deep link,
  // updater, process, global shortcut, launch at login. Those not listed here yet are added in
  // their place as they are built.
  builder.component(std::make_unique<fw::WindowStateComponent>(
      fw::STATE_SIZE | fw::STATE_POSITION | fw::STATE_MAXIMIZED | fw::STATE_VISIBLE |
      fw::STATE_FULLSCREEN));
  builder.manage_emplace<Shell>();
  builder.invoke_handler(shell_commands());
  builder.setup(std::move(setup));
  return builder;
}

fw::Result<> run_on_thread_with_stack(size_t stack_bytes, std::function<void()> task) {
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) return fw::fail(std::strerror(error));
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread;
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
  if (error != 0) {
    delete owned;
    return fw::fail(std::strerror(error));
  }
  pthread_join(thread, nullptr);
  return {};
}

int run_entry(EntryOptions options) {
  std::ostream& errors = options.errors ? *options.errors : std::cerr;
  fw::Builder builder = assemble_app(std::move(options.setup));
  auto assets = options.make_assets ? options.make_assets() : nullptr;

  std::optional<fw::AppContext> context;
  std::string failure;
  auto started = run_on_thread_with_stack(options.context_stack_bytes, [&] {
    try {
      auto built = options.build_context(std::move(assets));
      if (built) {
        context = std::move(*built);
      } else {
        failure = built.error().message;
      }
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown failure";
    }
  });
  if (!started) {
    errors << "unable to create thread with 8MiB stack: " << started.error().message << std::endl;
    return START_FAILURE_EXIT_CODE;
  }
  if (!context) {
    errors << "the generated application context failed during its creation: " << failure
           << std::endl;
    return CONTEXT_PANIC_EXIT_CODE;
  }

  auto ran = builder.run(std::move(*context), options.make_runtime(), errors);
  if (!ran) {
    errors << "erro ao iniciar o Velmor: " << ran.error().message << std::endl;
    return START_FAILURE_EXIT_CODE;
  }
  return *ran;
}

}  // namespace velmor
