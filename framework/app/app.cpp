/*
 * App owns the runtime, components, windows and tray icons, and carries page calls, events and
 * permission requests between them. The constructor merges application commands and each
 * component's "plugin:<name>|" commands into one lookup map. It also gathers the scripts every
 * window receives together with the invocation key. The window, tray and settings maps share
 * windows_mutex_, while listeners have their own mutex and their handlers run after it is
 * released. A window's destruction removes its records, and the last one ends the program.
 */
#include "framework/app/app.hpp"

#include "framework/acl/invocation_key.hpp"
#include "framework/app/development_build.hpp"
#include "framework/assets/local_pages.hpp"
#include "framework/core/paths.hpp"
#include "framework/ipc/builtin_commands.hpp"
#include "framework/ipc/page_scripts.hpp"
#include "framework/ipc/router.hpp"
#include "framework/url/url.hpp"

namespace fw {

namespace {

// Beside the runtimes' webview profile. Without a local data directory the decisions stay in
// memory: a file at a predictable place in the shared temporary directory could have been
// planted by another user, and would answer for the microphone and camera.
std::optional<std::filesystem::path> permission_store_path(const std::string& identifier) {
  auto data_dir = fw::app_local_data_dir(identifier);
  if (!data_dir) return std::nullopt;
  return *data_dir / "webview" / PERMISSION_STORE_FILENAME;
}

}  // namespace

// webview_permissions_ reads context_, so context_ must stay declared before it. If the key cannot
// be made, invocation_key_ is empty and build_window injects no frame scripts.
App::App(Parts parts)
    : context_(std::move(parts.context)),
      runtime_(std::move(parts.runtime)),
      builtin_components_(ipc::builtin_components()),
      components_(std::move(parts.components)),
      permission_handler_(std::move(parts.permission_handler)),
      webview_permissions_(permission_store_path(context_.config.identifier)),
      invocation_key_(acl::make_invocation_key().value_or("")) {
  // name is copied first because command is moved into the map in the same call. On a duplicate
  // name, emplace keeps the earlier command.
  for (auto& command : parts.commands) {
    auto name = command.name;
    commands_.emplace(std::move(name), std::move(command));
  }
  // Order of injection: global scripts, then the page API script, then component scripts in
  // registration order.
  page_scripts_ = context_.global_scripts;
  page_scripts_.push_back(ipc::page_api_script());
  // Only what is registered reaches pages: its commands, and its script.
  for (const auto* part : {&builtin_components_, &components_}) {
    for (const auto& component : *part) {
      const std::string prefix = "plugin:" + std::string(component->name()) + "|";
      for (auto& command : component->commands()) {
        // Keys take the "plugin:<name>|<command>" form that route_command splits. emplace does not
        // overwrite, so an existing entry under the same key keeps its place.
        commands_.emplace(prefix + command.name, std::move(command));
      }
      if (auto script = component->page_script()) page_scripts_.push_back(std::move(*script));
    }
  }
}

// Runs in the destructor body, before any member is destroyed.
App::~App() { async_.shutdown(); }

// Only one action is kept; each call replaces the previous one under the mutex.
void App::after_teardown(std::function<void()> action) {
  std::lock_guard lock(after_teardown_.mutex);
  after_teardown_.action = std::move(action);
}

std::optional<std::filesystem::path> App::app_config_dir() const {
  return fw::app_config_dir(context_.config.identifier);
}

std::optional<std::filesystem::path> App::app_local_data_dir() const {
  return fw::app_local_data_dir(context_.config.identifier);
}

Result<std::shared_ptr<Window>> App::build_window(WindowBuildRequest request) {
  // Labels key both windows_ and window_settings_, so an empty or taken label is refused before
  // the runtime builds anything.
  if (request.settings.label.empty()) return fail("a window needs a label");
  if (get_window(request.settings.label)) {
    return fail("a window with the label `" + request.settings.label + "` already exists");
  }
  // The frame scripts carry the invocation key and the window's label. Without a key, the
  // request's own frame_scripts pass through unchanged.
  if (!invocation_key_.empty()) {
    request.frame_scripts =
        ipc::scripts_for_window(page_scripts_, invocation_key_, request.settings.label);
  }
  // Copied before request is moved into the runtime, so the settings can be stored once the build
  // succeeds.
  WindowSettings settings = request.settings;
  auto window = runtime_->build_window(std::move(request));
  if (!window) return window;
  {
    std::lock_guard lock(windows_mutex_);
    windows_.emplace((*window)->label(), *window);
    // insert_or_assign replaces stale settings for a reused label, while emplace into windows_
    // keeps any existing entry.
    window_settings_.insert_or_assign(settings.label, std::move(settings));
  }
  // Runs outside the lock and only for registered components; built-in ones are not notified.
  for (auto& component : components_) component->on_window_created(*this, **window);
  return window;
}

std::shared_ptr<Window> App::get_window(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

Result<std::shared_ptr<TrayIcon>> App::build_tray(TrayRequest request) {
  if (request.id.empty()) return fail(ErrorCode::InvalidArgument, "a tray icon needs an id");
  if (tray_by_id(request.id)) {
    return fail(ErrorCode::InvalidArgument, "tray icon '" + request.id + "' already exists");
  }
  // Title and application id always come from the config, replacing whatever the caller set.
  request.title = context_.config.product_name;
  request.application_id = context_.config.identifier;
  std::string id = request.id;
  FW_TRY_ASSIGN(backend, runtime_->build_tray(std::move(request)));
  auto icon = std::make_shared<TrayIcon>(id, std::move(backend));
  // Tray icons share windows_mutex_ with the window maps.
  std::lock_guard lock(windows_mutex_);
  trays_.insert_or_assign(std::move(id), icon);
  return icon;
}

std::shared_ptr<TrayIcon> App::tray_by_id(std::string_view id) const {
  std::lock_guard lock(windows_mutex_);
  auto it = trays_.find(id);
  return it == trays_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Window>> App::windows() const {
  std::lock_guard lock(windows_mutex_);
  std::vector<std::shared_ptr<Window>> all;
  for (const auto& [label, window] : windows_) all.push_back(window);
  return all;
}

std::optional<WindowSettings> App::window_settings(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  auto it = window_settings_.find(label);
  if (it == window_settings_.end()) return std::nullopt;
  return it->second;
}

Component* App::component(std::string_view name) const {
  // Built-in components are searched first, so a registered component with the same name is never
  // returned.
  for (const auto* part : {&builtin_components_, &components_}) {
    for (const auto& component : *part) {
      if (component->name() == name) return component.get();
    }
  }
  return nullptr;
}

const ipc::Command* App::find_command(std::string_view key) const {
  auto found = commands_.find(key);
  return found == commands_.end() ? nullptr : &found->second;
}

void App::listen(std::string event, AppEventHandler handler) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.emplace(std::move(event), std::move(handler));
}

void App::emit(const std::string& event, const std::string& payload) {
  std::vector<AppEventHandler> handlers;
  {
    std::lock_guard lock(listeners_mutex_);
    // Handlers are copied under the lock and called after it is released, so a handler may call
    // listen or emit again.
    auto [begin, end] = listeners_.equal_range(event);
    for (auto it = begin; it != end; ++it) handlers.push_back(it->second);
  }
  for (auto& handler : handlers) handler(payload);
}

Result<> App::emit_to(std::string_view label, std::string_view event,
                      const nlohmann::json& payload) {
  auto window = get_window(label);
  if (!window) return fail("window `" + std::string(label) + "` not found");
  // A window with no page listener for the event gets no script, and the call still succeeds.
  if (!page_listeners_.listens(label, event)) return {};
  return window->eval(ipc::event_dispatch_script(event, payload));
}

void App::emit_to_all(std::string_view event, const nlohmann::json& payload) {
  for (const auto& label : page_listeners_.windows_listening(event)) {
    (void)emit_to(label, event, payload);
  }
}

void App::exit(int code) {
  // call_once runs the components' on_exit hooks a single time, even across repeated or concurrent
  // calls. runtime_->exit still runs on every call.
  std::call_once(exiting_, [&] {
    for (auto& component : components_) component->on_exit(*this);
  });
  runtime_->exit(code);
}

void App::on_window_event(Window& window, const WindowEvent& event) {
  for (auto& component : components_) component->on_window_event(*this, window, event);
  // Components see every event; only Destroyed goes on to the cleanup below.
  if (event.kind != WindowEvent::Kind::Destroyed) return;
  bool last = false;
  {
    std::lock_guard lock(windows_mutex_);
    windows_.erase(window.label());
    window_settings_.erase(window.label());
    // Read under the same lock as the erase, so it reflects the map just after this window left
    // it.
    last = windows_.empty();
  }
  page_listeners_.forget_window(window.label());
  // The program ends with its last window.
  if (last) exit(0);
}

std::optional<AssetResponse> App::serve_asset(std::string_view path) {
  // Without bundled assets nothing is served, and the caller gets nullopt.
  if (!context_.assets) return std::nullopt;
  return serve_local_page(*context_.assets, context_.config.security, development_build(), path);
}

void App::on_incoming_call(ipc::IncomingCall call) { ipc::route_invoke(*this, std::move(call)); }

Result<> App::set_webview_permission(std::string_view origin, PermissionKind kind,
                                     PermissionResponse state) {
  return webview_permissions_.set(origin, kind, state);
}

PermissionResponse App::on_permission_request(Window& window, PermissionKind kind) {
  // The profile's standing decision for the shown page's origin answers first, as an engine
  // answers from its profile without raising the request.
  if (auto shown = window.url()) {
    if (auto page = url::Url::parse(*shown)) {
      if (auto stored = webview_permissions_.decision(page->origin().ascii_serialization(), kind)) {
        return *stored;
      }
    }
  }
  // Without a handler, the engine's default response is returned.
  return permission_handler_ ? permission_handler_(window, kind) : PermissionResponse::Default;
}

}  // namespace fw
