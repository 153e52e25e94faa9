#pragma once
// The running application as its code sees it: context, managed state, windows by label,
// components, the asynchronous runtime and the exit operation.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/component.hpp"
#include "framework/app/permission_store.hpp"
#include "framework/app/resource_table.hpp"
#include "framework/core/async_runtime.hpp"
#include "framework/core/context.hpp"
#include "framework/core/invoke.hpp"
#include "framework/core/runtime.hpp"
#include "framework/core/state_registry.hpp"
#include "framework/ipc/command.hpp"
#include "framework/ipc/message_parts.hpp"
#include "framework/ipc/page_listeners.hpp"

namespace fw {

using PermissionRequestHandler = std::function<PermissionResponse(Window&, PermissionKind)>;
using AppEventHandler = std::function<void(const std::string& payload)>;

class App final : public RuntimeHost {
 public:
  struct Parts {
    AppContext context;
    std::unique_ptr<Runtime> runtime;
    std::vector<std::unique_ptr<Component>> components;
    PermissionRequestHandler permission_handler;
    // The program's own commands, which pages call by their bare names.
    std::vector<ipc::Command> commands;
  };
  explicit App(Parts parts);
  ~App() override;

  const AppContext& context() const { return context_; }
  const AppConfig& config() const { return context_.config; }
  Runtime& runtime() { return *runtime_; }
  AsyncRuntime& async() { return async_; }

  StateRegistry& registry() { return registry_; }
  // What pages hold by resource id.
  ResourceTable& resources() { return resources_; }
  template <class T>
  bool manage(T value) {
    return registry_.manage<T>(std::move(value));
  }
  template <class T>
  T* state() {
    return registry_.try_get<T>();
  }

  std::optional<std::filesystem::path> app_config_dir() const;
  std::optional<std::filesystem::path> app_local_data_dir() const;

  // Stores a standing decision in the webview profile's permission store, which answers the
  // pages of `origin` ("scheme://host[:port]") before the permission handler is asked.
  Result<> set_webview_permission(std::string_view origin, PermissionKind kind,
                                  PermissionResponse state);

  // Builds a window and its webview; components see it before this returns.
  Result<std::shared_ptr<Window>> build_window(WindowBuildRequest request);
  std::shared_ptr<Window> get_window(std::string_view label) const;
  // The settings a window was built with.
  std::optional<WindowSettings> window_settings(std::string_view label) const;
  std::vector<std::shared_ptr<Window>> windows() const;

  // Builds a tray icon through the runtime and keeps it under its id until the program ends.
  Result<std::shared_ptr<TrayIcon>> build_tray(TrayRequest request);
  std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) const;

  // The components the program registered, in registration order.
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // A registered component or one of the framework's own parts, by name.
  Component* component(std::string_view name) const;
  // The command a page calls by `key`: the program's by its bare name, a component's as
  // "plugin:<component>|<command>"; null when nobody declared it.
  const ipc::Command* find_command(std::string_view key) const;
  // The scripts every page gets, before a window's key and label are written in: the
  // context's own, the page API, then each component's.
  const std::vector<std::string>& page_scripts() const { return page_scripts_; }

  // Application-level events between components and the program (not page events).
  void listen(std::string event, AppEventHandler handler);
  void emit(const std::string& event, const std::string& payload);

  // Page events: delivered to the listeners the pages of a window registered through the page
  // API. An unknown window is an error; a window without such listeners gets nothing.
  Result<> emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload);
  void emit_to_all(std::string_view event, const nlohmann::json& payload);
  ipc::PageListeners& page_listeners() { return page_listeners_; }
  // Messages that arrive in parts, until each is whole.
  ipc::MessageParts& message_parts() { return message_parts_; }

  // The key every page's call must carry this run; made from the kernel's random source when
  // the application is built (empty when that failed: then every call is dropped).
  const std::string& invocation_key() const { return invocation_key_; }

  void run_on_ui_thread(std::function<void()> task) { runtime_->run_on_ui_thread(std::move(task)); }
  // Lets components save, then ends the event loop with `code`.
  void exit(int code);
  // Runs `action` once the application is wholly torn down, runtime included (the last thing
  // its destruction does); a later call replaces an earlier one.
  void after_teardown(std::function<void()> action);

  // RuntimeHost
  void on_window_event(Window& window, const WindowEvent& event) override;
  std::optional<AssetResponse> serve_asset(std::string_view path) override;
  PermissionResponse on_permission_request(Window& window, PermissionKind kind) override;
  void on_incoming_call(ipc::IncomingCall call) override;

 private:
  // Declared first, so destroyed last: after the runtime has saved and closed everything.
  struct AfterTeardown {
    std::mutex mutex;
    std::function<void()> action;
    ~AfterTeardown() {
      if (action) action();
    }
  } after_teardown_;
  AppContext context_;
  std::unique_ptr<Runtime> runtime_;
  std::vector<std::unique_ptr<Component>> builtin_components_;
  std::vector<std::unique_ptr<Component>> components_;
  PermissionRequestHandler permission_handler_;
  PermissionStore webview_permissions_;
  std::map<std::string, ipc::Command, std::less<>> commands_;
  std::vector<std::string> page_scripts_;
  StateRegistry registry_;
  ResourceTable resources_;
  AsyncRuntime async_;

  mutable std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<Window>, std::less<>> windows_;
  std::map<std::string, WindowSettings, std::less<>> window_settings_;
  std::map<std::string, std::shared_ptr<TrayIcon>, std::less<>> trays_;

  std::string invocation_key_;
  ipc::PageListeners page_listeners_;
  ipc::MessageParts message_parts_;

  std::mutex listeners_mutex_;
  std::multimap<std::string, AppEventHandler> listeners_;
  std::once_flag exiting_;
};

}  // namespace fw
