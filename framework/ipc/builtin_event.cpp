// "plugin:event|...": pages listen to, stop listening to and send page events.

#include "framework/core/app.hpp"
#include "framework/ipc/builtin_commands.hpp"

namespace fw::ipc {
namespace {

using nlohmann::json;

Result<std::string> event_name(std::string_view command, const json& arguments) {
  auto event = arguments.find("event");
  if (event == arguments.end()) return fail(missing_key_error(command, "event"));
  if (!event->is_string()) return fail(wrong_type_error(command, "event", "a string"));
  std::string name = event->get<std::string>();
  if (!is_valid_event_name(name)) {
    return fail(wrong_type_error(
        command, "event",
        "an event name of letters, digits and the characters '-', '/', ':' and '_'"));
  }
  return name;
}

json payload_of(const json& arguments) {
  auto payload = arguments.find("payload");
  return payload == arguments.end() ? json(nullptr) : *payload;
}

void listen(App& app, std::string_view command, const json& arguments, Invoke& invoke) {
  auto event = event_name(command, arguments);
  if (!event) return invoke.resolver.reject(event.error().message);
  if (!invoke.window) return invoke.resolver.reject("the calling window is gone");
  invoke.resolver.resolve(app.page_listeners().listen(invoke.window->label(), *event));
}

void unlisten(App& app, std::string_view command, const json& arguments, Invoke& invoke) {
  auto event = event_name(command, arguments);
  if (!event) return invoke.resolver.reject(event.error().message);
  auto id = arguments.find("eventId");
  if (id == arguments.end()) return invoke.resolver.reject(missing_key_error(command, "eventId"));
  if (!id->is_number_unsigned()) {
    return invoke.resolver.reject(wrong_type_error(command, "eventId", "an unsigned integer"));
  }
  if (invoke.window) {
    app.page_listeners().unlisten(invoke.window->label(), *event, id->get<uint64_t>());
  }
  invoke.resolver.resolve(nullptr);
}

void emit(App& app, std::string_view command, const json& arguments, Invoke& invoke) {
  auto event = event_name(command, arguments);
  if (!event) return invoke.resolver.reject(event.error().message);
  app.emit_to_all(*event, payload_of(arguments));
  invoke.resolver.resolve(nullptr);
}

// `target` is a window label, or an object with a `label`; the kind "Any" reaches every window.
void emit_to(App& app, std::string_view command, const json& arguments, Invoke& invoke) {
  auto event = event_name(command, arguments);
  if (!event) return invoke.resolver.reject(event.error().message);
  auto target = arguments.find("target");
  if (target == arguments.end())
    return invoke.resolver.reject(missing_key_error(command, "target"));
  const json* label = &*target;
  if (target->is_object()) {
    if (auto kind = target->find("kind"); kind != target->end() && *kind == "Any") {
      app.emit_to_all(*event, payload_of(arguments));
      return invoke.resolver.resolve(nullptr);
    }
    auto inner = target->find("label");
    label = inner == target->end() ? nullptr : &*inner;
  }
  if (!label || !label->is_string()) {
    return invoke.resolver.reject(
        wrong_type_error(command, "target", "a window label or an object with a `label`"));
  }
  auto sent = app.emit_to(label->get_ref<const std::string&>(), *event, payload_of(arguments));
  if (!sent) return invoke.resolver.reject(sent.error().message);
  invoke.resolver.resolve(nullptr);
}

}  // namespace

bool handle_event_command(App& app, std::string_view command, Invoke& invoke) {
  using Operation = void (*)(App&, std::string_view, const json&, Invoke&);
  Operation operation = command == "listen"     ? listen
                        : command == "unlisten" ? unlisten
                        : command == "emit"     ? emit
                        : command == "emit_to"  ? emit_to
                                                : nullptr;
  if (!operation) return false;
  const json* arguments = argument_object(invoke);
  if (!arguments) {
    invoke.resolver.reject(missing_key_error(command, "event"));
    return true;
  }
  operation(app, command, *arguments, invoke);
  return true;
}

}  // namespace fw::ipc
