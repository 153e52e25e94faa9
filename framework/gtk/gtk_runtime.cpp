#include "framework/gtk/gtk_runtime.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

#include "framework/core/context.hpp"
#include "framework/core/log.hpp"
#include "framework/core/paths.hpp"
#include "framework/glib/desktop_notifications.hpp"
#include "framework/glib/status_notifier_item.hpp"
#include "framework/gtk/asset_scheme.hpp"
#include "framework/gtk/command_channel.hpp"
#include "framework/gtk/command_channel_protocol.hpp"
#include "framework/gtk/runtime_state.hpp"
#include "framework/gtk/web_view_window.hpp"

namespace fw::gtk {

namespace {

class GtkRuntime final : public Runtime {
 public:
  explicit GtkRuntime(GtkRuntimeOptions options) : state_(std::make_shared<RuntimeState>()) {
    state_->options = std::move(options);
  }
  ~GtkRuntime() override {
    if (web_context_) g_object_unref(web_context_);
  }

  Result<> init(const AppContext& context, RuntimeHost& host) override;
  Result<std::shared_ptr<Window>> build_window(WindowBuildRequest request) override;
  int run(std::function<void()> on_ready) override;
  void exit(int code) override;
  void run_on_ui_thread(std::function<void()> task) override;
  bool on_ui_thread() const override { return state_->ui.current(); }
  Result<std::shared_ptr<TrayBackend>> build_tray(TrayRequest request) override {
    return glib::build_status_notifier_item(std::move(request));
  }
  std::shared_ptr<NotificationService> notification_service() override {
    if (!notifications_) notifications_ = glib::make_desktop_notification_service();
    return notifications_;
  }
  LocalPageAddress local_page_address() const override {
    return {state_->options.asset_scheme, state_->options.asset_host};
  }

 private:
  struct ReadyCall {
    GtkRuntime* runtime;
    std::function<void()>* on_ready;
    bool done = false;
  };
  static gboolean run_ready(gpointer data);

  std::shared_ptr<RuntimeState> state_;
  WebKitWebContext* web_context_ = nullptr;
  std::shared_ptr<NotificationService> notifications_;

  std::mutex loop_mutex_;
  GMainLoop* loop_ = nullptr;
  std::optional<int> exit_code_;
};

Result<> GtkRuntime::init(const AppContext& context, RuntimeHost& host) {
  if (web_context_) return fail("the runtime is already initialised");
  state_->ui.adopt_current_thread();
  if (!gtk_init_check(nullptr, nullptr)) return fail("failed to initialise GTK: no display");

  // Without a home the profile lives in the temporary directory, like the application's other
  // local data, rather than refusing to start.
  auto data_dir = app_local_data_dir(context.config.identifier);
  std::error_code no_temp;
  if (!data_dir) {
    data_dir = std::filesystem::temp_directory_path(no_temp) / context.config.identifier;
  }
  if (no_temp) return fail("no local data directory for the web view profile");
  const auto profile = *data_dir / "webview";
  // A persistent profile keeps sign-ins and storage across runs.
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", profile.c_str(),
                                      "base-cache-directory", (profile / "cache").c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_sandbox_enabled(web_context_, TRUE);
  // Pages reach commands through the web-process extension, which must be known before the
  // first web process starts.
  if (auto extensions = web_extension_directory()) {
    webkit_web_context_set_web_extensions_directory(web_context_, extensions->c_str());
    // The extension refuses a local page the channel when another page frames it.
    webkit_web_context_set_web_extensions_initialization_user_data(
        web_context_,
        g_variant_new(channel::kInitialisationFormat, state_->options.asset_scheme.c_str(),
                      state_->options.asset_host.c_str()));
  } else {
    log::warn("the web-process extension was not found: pages cannot call commands");
  }

  state_->host = &host;
  state_->identifier = context.config.identifier;
  register_asset_scheme(web_context_, state_);
  return {};
}

Result<std::shared_ptr<Window>> GtkRuntime::build_window(WindowBuildRequest request) {
  if (!web_context_) return fail("the runtime is not initialised");
  return state_->ui.call([&]() -> Result<std::shared_ptr<Window>> {
    return WebViewWindow::build(std::move(request), web_context_, state_);
  });
}

gboolean GtkRuntime::run_ready(gpointer data) {
  auto* call = static_cast<ReadyCall*>(data);
  call->done = true;
  if (*call->on_ready) (*call->on_ready)();
  GtkRuntime& runtime = *call->runtime;
  std::lock_guard lock(runtime.loop_mutex_);
  // exit() before the loop ran found no loop to stop.
  if (runtime.exit_code_) g_main_loop_quit(runtime.loop_);
  return G_SOURCE_REMOVE;
}

int GtkRuntime::run(std::function<void()> on_ready) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  {
    std::lock_guard lock(loop_mutex_);
    loop_ = loop;
  }
  state_->ui.start_accepting();
  ReadyCall ready{this, &on_ready};
  guint ready_source = g_idle_add(run_ready, &ready);
  g_main_loop_run(loop);
  if (!ready.done) g_source_remove(ready_source);
  state_->ui.stop_accepting();

  std::lock_guard lock(loop_mutex_);
  loop_ = nullptr;
  g_main_loop_unref(loop);
  int code = exit_code_.value_or(0);
  exit_code_.reset();
  return code;
}

void GtkRuntime::exit(int code) {
  std::lock_guard lock(loop_mutex_);
  if (!exit_code_) exit_code_ = code;
  if (loop_) g_main_loop_quit(loop_);
}

void GtkRuntime::run_on_ui_thread(std::function<void()> task) {
  if (on_ui_thread()) {
    task();
    return;
  }
  state_->ui.post(std::move(task));
}

}  // namespace

namespace {

bool has_render_node() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<Runtime> make_gtk_runtime(GtkRuntimeOptions options) {
  // Without a GPU render node WebKit's DMA-BUF renderer draws in software through an extra
  // path: measured here, turning it off saves ~130 MB and over a second to first paint. Set
  // before any thread or WebKit context exists; a user's own setting wins.
  if (!std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER") && !has_render_node()) {
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  }
  return std::make_unique<GtkRuntime>(std::move(options));
}

}  // namespace fw::gtk
