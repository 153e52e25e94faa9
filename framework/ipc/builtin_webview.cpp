// "plugin:webview|..." and "plugin:resources|...": the web views' queries and developer tools,
// and the release of resources pages hold.

#include "framework/acl/framework_manifests.hpp"
#include "framework/app/app.hpp"
#include "framework/ipc/builtin_commands.hpp"

namespace fw::ipc {
namespace {

using nlohmann::json;

// Each window has one web view, which fills it and carries the window's label.
Result<std::shared_ptr<Window>> web_view(const Invoke& invoke,
                                         const std::optional<std::string>& label) {
  // A named label is looked up among all windows, whatever window made the call; only when no
  // label is given is the caller used.
  if (label) {
    auto named = invoke.app->get_window(*label);
    if (!named) return fail(ErrorCode::NotFound, "webview `" + *label + "` not found");
    return named;
  }
  // The caller's window pointer is null when the window is gone, and the call is refused rather
  // than dereferencing it.
  if (!invoke.window) return fail("the calling window is gone");
  return invoke.window;
}

template <class Operation>
CommandReply on_web_view(const Invoke& invoke, const std::optional<std::string>& label,
                         Operation operation) {
  // The local result holds the shared pointer while `operation` runs, so the window stays alive
  // for the whole operation.
  auto window = web_view(invoke, label);
  // Only the message reaches the page; the NotFound code set in web_view is dropped here.
  if (!window) return std::unexpected(window.error().message);
  return operation(**window);
}

class WebViewComponent final : public Component {
 public:
  std::string_view name() const override { return "webview"; }
  const acl::ManifestData* manifest() const override {
    return acl::find_framework_manifest("core:webview");
  }

  std::vector<Command> commands() override {
    return {
        command("get_all_webviews", Runs::UiThread,
                [](App& app) {
                  // With no windows the reply is an empty array. Both fields carry the window's
                  // label because each window's single web view shares it.
                  json all = json::array();
                  for (const auto& window : app.windows()) {
                    all.push_back({{"label", window->label()}, {"windowLabel", window->label()}});
                  }
                  return all;
                }),
        // Within its window, in physical pixels: the web view fills the window.
        command("webview_position", Runs::UiThread, {"label"},
                [](Invoke& invoke, std::optional<std::string> label) {
                  // The label is still resolved, so an unknown label fails even though the reply
                  // never depends on the window.
                  return on_web_view(invoke, label, [](Window&) -> CommandReply {
                    return json{{"x", 0}, {"y", 0}};
                  });
                }),
        command("webview_size", Runs::UiThread, {"label"},
                [](Invoke& invoke, std::optional<std::string> label) {
                  return on_web_view(invoke, label, [](Window& window) -> CommandReply {
                    // The window's inner size doubles as the web view's size, because the view
                    // fills the window.
                    auto size = window.inner_size();
                    if (!size) return std::unexpected(size.error().message);
                    return json{{"width", size->width}, {"height", size->height}};
                  });
                }),
        command("internal_toggle_devtools", Runs::UiThread, {"label"},
                [](Invoke& invoke, std::optional<std::string> label) {
                  return on_web_view(invoke, label, [](Window& window) -> CommandReply {
                    auto toggled = window.toggle_devtools();
                    if (!toggled) return std::unexpected(toggled.error().message);
                    // Success replies null; a failed toggle rejects the call with its message.
                    return nullptr;
                  });
                }),
    };
  }
};

// Pages hold resources (images, menus, tray icons) by id; this framework hands none out yet, so
// no id names one.
class ResourcesComponent final : public Component {
 public:
  std::string_view name() const override { return "resources"; }
  const acl::ManifestData* manifest() const override {
    return acl::find_framework_manifest("core:resources");
  }

  std::vector<Command> commands() override {
    return {
        command("close", Runs::UiThread, {"rid"},
                [](App& app, uint32_t rid) -> CommandReply {
                  // A false from close becomes the rejection: rid 7 gives "resource id 7 is
                  // invalid".
                  if (!app.resources().close(rid))
                    return std::unexpected("resource id " + std::to_string(rid) + " is invalid");
                  return nullptr;
                }),
    };
  }
};

}  // namespace

std::unique_ptr<Component> make_webview_component() { return std::make_unique<WebViewComponent>(); }
std::unique_ptr<Component> make_resources_component() {
  return std::make_unique<ResourcesComponent>();
}

}  // namespace fw::ipc
