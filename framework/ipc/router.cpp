#include "framework/ipc/router.hpp"

#include "framework/acl/access_check.hpp"
#include "framework/acl/caller.hpp"
#include "framework/acl/command_route.hpp"
#include "framework/acl/invocation_key.hpp"
#include "framework/core/app.hpp"
#include "framework/core/log.hpp"
#include "framework/ipc/builtin_commands.hpp"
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
  acl::LocalOrigin origin;
  origin.asset_host = address.host;
  origin.frontend_scheme = address.scheme;
  origin.frontend_host = address.host;
  if (!address.scheme.empty()) origin.custom_schemes.push_back(address.scheme);
  return origin;
}

Result<InvokeBody> decode_body(CallBody body) {
  if (auto* raw = std::get_if<RawBytes>(&body)) return InvokeBody(std::move(*raw));
  auto arguments = parse_arguments(std::get<JsonText>(body).text);
  if (!arguments) return std::unexpected(arguments.error());
  return InvokeBody(std::move(*arguments));
}

// "plugin:<component>|<command>": the built-in parts first, then the registered components.
void dispatch_to_component(App& app, std::string_view component, std::string_view command,
                           Invoke& invoke) {
  bool handled = false;
  if (component == "window") {
    handled = handle_window_command(app, command, invoke);
  } else if (component == "app") {
    handled = handle_app_command(app, command, invoke);
  } else if (component == "event") {
    handled = handle_event_command(app, command, invoke);
  } else if (component == "__shell") {
    handled = false;  // no command streams data through a channel yet
  } else if (Component* registered = app.component(component)) {
    handled = registered->handle_command(command, invoke);
  } else {
    invoke.resolver.reject(acl::component_not_found_message(component));
    return;
  }
  if (!handled) invoke.resolver.reject(acl::command_not_found_message(command));
}

}  // namespace

void route_invoke(App& app, IncomingCall call) {
  if (!key_accepted(app, call.invocation_key)) {
    if (call.on_dropped) call.on_dropped();
    return;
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

  const acl::CommandRoute route = acl::route_command(invoke.command);
  if (const auto* component = std::get_if<acl::ComponentCommand>(&route)) {
    dispatch_to_component(app, component->component, component->command, invoke);
    return;
  }
  const auto& handler = app.invoke_handler();
  if (!handler || !handler(invoke)) {
    invoke.resolver.reject(acl::command_not_found_message(invoke.command));
  }
}

}  // namespace fw::ipc
