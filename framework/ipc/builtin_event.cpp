// "plugin:event|...": pages listen to, stop listening to and send page events.

#include "framework/acl/framework_manifests.hpp"
#include "framework/app/app.hpp"
#include "framework/ipc/builtin_commands.hpp"

namespace fw {
namespace ipc {
namespace {

using nlohmann::json;

// A page event's name, checked for the characters an event name may hold.
struct EventName {
  // Built through the ArgumentReader below, so a command receiving an EventName gets a checked
  // name.
  std::string text;
};

// Where `emit_to` sends: one window by label, or every window (the kind "Any").
struct EmitTarget {
  // Holds a window label, or none for every window.
  std::optional<std::string> label;  // none: every window
};

}  // namespace

template <>
struct ArgumentReader<EventName> {
  // A value that is not a string, or a name that fails is_valid_event_name, is refused with a
  // message before the command body can run.
  static std::expected<EventName, std::string> read(const json& value) {
    auto text = ArgumentReader<std::string>::read(value);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!is_valid_event_name(*text)) {
      return std::unexpected(
          "expected an event name of letters, digits and the characters '-', '/', ':' and '_'");
    }
    return EventName{std::move(*text)};
  }
};

// A window label, or an object with a `label`; an object of the kind "Any" reaches every window.
template <>
struct ArgumentReader<EmitTarget> {
  static std::expected<EmitTarget, std::string> read(const json& value) {
    const json* label = &value;
    if (value.is_object()) {
      // "Any" wins over a label, so {"kind":"Any","label":"main"} reaches every window.
      if (auto kind = value.find("kind"); kind != value.end() && *kind == "Any") {
        return EmitTarget{};
      }
      auto inner = value.find("label");
      // An object without `label` leaves a null pointer and is refused below; a plain string keeps
      // pointing at the value itself.
      label = inner == value.end() ? nullptr : &*inner;
    }
    if (!label || !label->is_string()) {
      return std::unexpected("expected a window label or an object with a `label`");
    }
    return EmitTarget{label->get<std::string>()};
  }
};

namespace {

// A missing payload becomes JSON null.
json payload_of(std::optional<json> payload) { return payload ? std::move(*payload) : json(); }

class EventComponent final : public Component {
 public:
  std::string_view name() const override { return "event"; }
  const acl::ManifestData* manifest() const override {
    return acl::find_framework_manifest("core:event");
  }

  std::vector<Command> commands() override {
    return {
        command("listen", Runs::UiThread, {"event"},
                [](Invoke& invoke, EventName event) -> CommandReply {
                  // Listeners are kept per window label, so listening needs the calling window.
                  if (!invoke.window) return std::unexpected("the calling window is gone");
                  return invoke.app->page_listeners().listen(invoke.window->label(), event.text);
                }),
        command("unlisten", Runs::UiThread, {"event", "eventId"},
                [](Invoke& invoke, EventName event, uint64_t id) {
                  // Unlistening from a window that is gone does nothing.
                  if (!invoke.window) return;
                  invoke.app->page_listeners().unlisten(invoke.window->label(), event.text, id);
                }),
        command("emit", Runs::UiThread, {"event", "payload"},
                [](App& app, EventName event, std::optional<json> payload) {
                  app.emit_to_all(event.text, payload_of(std::move(payload)));
                }),
        command("emit_to", Runs::UiThread, {"event", "target", "payload"},
                [](App& app, EventName event, EmitTarget target,
                   std::optional<json> payload) -> CommandReply {
                  // Without a label, emit_to behaves exactly like emit.
                  if (!target.label) {
                    app.emit_to_all(event.text, payload_of(std::move(payload)));
                    return nullptr;
                  }
                  auto sent =
                      app.emit_to(*target.label, event.text, payload_of(std::move(payload)));
                  // Only the error's message is passed back to the page.
                  if (!sent) return std::unexpected(std::move(sent.error().message));
                  return nullptr;
                }),
    };
  }
};

}  // namespace

std::unique_ptr<Component> make_event_component() { return std::make_unique<EventComponent>(); }

}  // namespace ipc
}  // namespace fw
