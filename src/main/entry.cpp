/*
 * Assembles the application builder with its components, shared Shell state and commands, then
 * runs it; the compiled application context is built first on a separate thread whose stack size
 * the options set, and each failure on the way becomes a logged error and an exit code rather than
 * an escaping exception.
 */
#include "src/main/entry.hpp"

#include <optional>

#include "framework/components/autostart.hpp"
#include "framework/components/deep_link.hpp"
#include "framework/components/global_shortcut.hpp"
#include "framework/components/notification.hpp"
#include "framework/components/opener.hpp"
#include "framework/components/process.hpp"
#include "framework/components/single_instance_component.hpp"
#include "framework/components/updater.hpp"
#include "framework/components/window_state.hpp"
#include "framework/components/x11_key_grabber.hpp"
#include "framework/core/log.hpp"
#include "framework/core/thread.hpp"
#include "src/commands/shell_commands.hpp"
#include "src/deep_link.hpp"
#include "src/main_window.hpp"
#include "src/shell_state.hpp"
#include "src/web_policy.hpp"

namespace velmor {

fw::Builder assemble_app(std::function<fw::Result<>(fw::App&)> setup,
                         std::vector<std::string> arguments) {
  fw::Builder builder;
  builder.on_webview_permission_request(permission_request_handler);
  // Components, in this order: single instance, window state, opener, notification, deep link,
  // updater, process, global shortcut, launch at login.
  builder.component(std::make_unique<fw::SingleInstanceComponent>(arguments, on_second_instance));
  builder.component(std::make_unique<fw::WindowStateComponent>(
      fw::STATE_SIZE | fw::STATE_POSITION | fw::STATE_MAXIMIZED | fw::STATE_VISIBLE |
      fw::STATE_FULLSCREEN));
  builder.component(std::make_unique<fw::OpenerComponent>());
  builder.component(std::make_unique<fw::NotificationComponent>());
  // Takes the arguments by move, which leaves them empty for anything after; the single-instance
  // component received its copy above.
  builder.component(std::make_unique<fw::DeepLinkComponent>(std::move(arguments)));
  builder.component(std::make_unique<fw::UpdaterComponent>());
  builder.component(std::make_unique<fw::ProcessComponent>());
  // No shortcuts and no handler: the page registers its own.
  builder.component(std::make_unique<fw::GlobalShortcutComponent>(fw::open_x11_key_grabber));
  builder.component(std::make_unique<fw::AutostartComponent>(
      std::vector<std::string>{std::string(START_MINIMIZED_ARGUMENT)}));
  // One Shell per application; the commands and the main window's event handler reach it through
  // app.state<Shell>().
  builder.manage_emplace<Shell>();
  builder.invoke_handler(shell_commands());
  builder.setup(std::move(setup));
  return builder;
}

int run_entry(EntryOptions options) {
  fw::Builder builder = assemble_app(std::move(options.setup), std::move(options.arguments));
  // Without an asset factory the context builder receives a null provider.
  auto assets = options.make_assets ? options.make_assets() : nullptr;

  std::optional<fw::AppContext> context;
  std::string failure;
  // Catches every exception so that a failure inside the context build reaches the log and an exit
  // code; context and failure are written only by this worker and read after the call returns.
  auto started = fw::run_on_thread_with_stack(options.context_stack_bytes, [&] {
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
    fw::log::error("unable to create thread with 8MiB stack: " + started.error().message);
    return START_FAILURE_EXIT_CODE;
  }
  if (!context) {
    fw::log::error("the generated application context failed during its creation: " + failure);
    return CONTEXT_PANIC_EXIT_CODE;
  }

  // The runtime is created only now, after a successful context build.
  auto ran = builder.run(std::move(*context), options.make_runtime());
  if (!ran) {
    fw::log::error("erro ao iniciar o Velmor: " + ran.error().message);
    return START_FAILURE_EXIT_CODE;
  }
  // Otherwise the exit code the run loop returned.
  return *ran;
}

}  // namespace velmor
