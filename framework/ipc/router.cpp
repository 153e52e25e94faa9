#include "framework/ipc/router.hpp"

#include "framework/acl/access_check.hpp"
#include "framework/acl/caller.hpp"
#include "framework/acl/command_route.hpp"
#include "framework/acl/invocation_key.hpp"
#include "framework/app/app.hpp"
#include "framework/core/log.hpp"
#include "framework/ipc/channel_limits.hpp"

namespace fw::ipc {
namespace {

// A wrong key is logged by its length alone: a key in a log line would end up in the session
// journal. The call is then dropped without a reply.
bool key_accepted(const App& app, std::string_view received) {
  const std::string& expected = app.invocation_key();
  if (acl::invocation_key_matches(expected, received)) return true;
  log::warn(
      "invalid invocation key: " + std::string(expected.empty() ? "this run has no key; " : "") +
      "received a wrong key of " + std::to_string(received.size()) + " bytes");
  return false;
}

acl::LocalOrigin local_origin(App& app) {
  const LocalPageAddress address = app.runtime().local_page_address();
  // Only the local asset origin itself: http(s) pages on the asset host or on
  // "<scheme>.localhost" would be served by whatever listens on the loopback, not by the
  // runtime, so any local program could speak as the application's own page.
  acl::LocalOrigin origin;
  origin.frontend_scheme = address.scheme;
  origin.frontend_host = address.host;
  return origin;
}

Result<InvokeBody> decode_body(CallBody body) {
  if (auto* raw = std::get_if<RawBytes>(&body)) return InvokeBody(std::move(*raw));
  auto arguments = parse_arguments(std::get<JsonText>(body).text);
  if (!arguments) return std::unexpected(arguments.error());
  return InvokeBody(std::move(*arguments));
}

}  // namespace

void route_invoke(App& app, IncomingCall call) {
  if (!key_accepted(app, call.invocation_key)) {
    if (call.on_dropped) call.on_dropped();
    return;
  }
  // Each part passed the key on its own; the whole message then passes everything else.
  if (call.part) {
    auto whole = app.message_parts().add(std::move(call));
    if (!whole) return;
    call = std::move(*whole);
  }
  if (auto within = check_channel_limits(call.command, call.body); !within) {
    call.resolver.reject(within.error().message);
    return;
  }

  const acl::Caller caller = acl::classify_caller(call.frame_url, local_origin(app));
  const std::string label = call.window ? call.window->label() : std::string();
  const auto& table = app.context().permissions;
  if (!table) {
    call.resolver.reject(acl::not_allowed_message(call.command));
    return;
  }
  // The access check's answer is a value; the table it points into lives as long as the app.
  if (auto allowed = acl::authorize_command(*table, call.command, label, label, caller); !allowed) {
    call.resolver.reject(allowed.error().message);
    return;
  }

  auto body = decode_body(std::move(call.body));
  if (!body) {
    call.resolver.reject(body.error().message);
    return;
  }
  Invoke invoke{&app, call.command, std::move(*body), call.window, call.resolver};

  // "plugin:<component>|<command>" reaches a registered component or a built-in part; any
  // other name is the program's own.
  // What follows a second "|" is not part of the command's name.
  std::string_view name = invoke.command;
  std::string key;
  const acl::CommandRoute route = acl::route_command(invoke.command);
  if (const auto* component = std::get_if<acl::ComponentCommand>(&route)) {
    if (!app.component(component->component)) {
      invoke.resolver.reject(acl::component_not_found_message(component->component));
      return;
    }
    name = component->command;
    key.append("plugin:").append(component->component).append("|").append(name);
  }
  const Command* command = app.find_command(key.empty() ? invoke.command : key);
  if (!command) {
    invoke.resolver.reject(acl::command_not_found_message(name));
    return;
  }
  run_command(app, *command, std::move(invoke));
}

// A task takes the call with it (a cache value may be megabytes); commands live as long as the
// app, so the task may hold on to its command.
void run_command(App& app, const Command& command, Invoke invoke) {
  if (command.runs == Runs::UiThread) {
    command.run(invoke);
    return;
  }
  app.async().spawn([&command, invoke = std::move(invoke)]() mutable { command.run(invoke); });
}

}  // namespace fw::ipc
