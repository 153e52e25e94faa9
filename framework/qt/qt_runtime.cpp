#include "framework/qt/qt_runtime.hpp"

#include <QApplication>
#include <QLoggingCategory>
#include <QTimer>
#include <QWebEngineProfile>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

#include "framework/core/context.hpp"
#include "framework/core/log.hpp"
#include "framework/core/paths.hpp"
#include "framework/glib/desktop_notifications.hpp"
#include "framework/glib/status_notifier_item.hpp"
#include "framework/qt/asset_scheme.hpp"
#include "framework/qt/chromium_flags.hpp"
#include "framework/qt/command_channel.hpp"
#include "framework/qt/runtime_state.hpp"
#include "framework/qt/web_view_window.hpp"

namespace fw::qt {

namespace {

bool has_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

class QtRuntime final : public Runtime {
 public:
  explicit QtRuntime(QtRuntimeOptions options) : state_(std::make_shared<RuntimeState>()) {
    state_->options = std::move(options);
  }
  ~QtRuntime() override;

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
  // Starts Chromium (with the window's browser switches) and makes the profile.
  void start_engine(const WindowBuildRequest& request);

  std::shared_ptr<RuntimeState> state_;
  std::shared_ptr<NotificationService> notifications_;
  std::filesystem::path profile_dir_;
  std::string engine_args_;  // the browser switches the engine started with
  // QApplication keeps references to its argument count and vector for its whole life.
  // The process's own name (glibc keeps argv[0] for the life of the process).
  int argc_ = 1;
  char* argv_[2] = {program_invocation_name, nullptr};
  std::unique_ptr<QApplication> app_;

  std::mutex loop_mutex_;
  bool running_ = false;
  std::optional<int> exit_code_;
};

QtRuntime::~QtRuntime() {
  if (!app_) return;
  // Pages before the profile they use, the profile before the application.
  for (QWidget* widget : QApplication::topLevelWidgets()) delete widget;
  delete state_->profile;
  state_->profile = nullptr;
  app_.reset();
}

Result<> QtRuntime::init(const AppContext& context, RuntimeHost& host) {
  if (app_) return fail("the runtime is already initialised");
  state_->ui.adopt_current_thread();
  // QApplication ends the process when it finds no display; answer an error instead.
  if (!has_display()) return fail("failed to initialise Qt: no display");
  // Qt WebEngine draws through a context shared with the application's.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Qt WebEngine 6.4 prints its whole start-up configuration to the terminal unless told not to.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  app_ = std::make_unique<QApplication>(argc_, argv_);
  // Closing the last window ends nothing: the program decides when to leave.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setDesktopFileName(QString::fromStdString(context.config.identifier));
  // Qt WebEngine writes a profile's first settings to the application's data location before
  // the profile is pointed elsewhere: let that be the application's own local data directory.
  QApplication::setApplicationName(QString::fromStdString(context.config.identifier));

  // Without a home the profile lives in the temporary directory, like the application's other
  // local data, rather than refusing to start.
  auto data_dir = app_local_data_dir(context.config.identifier);
  std::error_code no_temp;
  if (!data_dir) {
    data_dir = std::filesystem::temp_directory_path(no_temp) / context.config.identifier;
  }
  if (no_temp) return fail("no local data directory for the web view profile");
  profile_dir_ = *data_dir / "webview";
  state_->host = &host;
  state_->identifier = context.config.identifier;
  return {};
}

void QtRuntime::start_engine(const WindowBuildRequest& request) {
  // Chromium starts with the profile and reads its switches then, once for the process: the
  // first window's switches are the ones it gets.
  const auto& args = request.additional_browser_args ? request.additional_browser_args
                                                     : request.settings.additional_browser_args;
  if (args) {
    const char* inherited = std::getenv(kChromiumFlagsVariable);
    const std::string flags = chromium_flags(inherited ? inherited : "", *args);
    setenv(kChromiumFlagsVariable, flags.c_str(), 1);
  }
  engine_args_ = args.value_or("");
  // A named profile is kept on disk: sign-ins and storage survive across runs.
  auto* profile = new QWebEngineProfile(QStringLiteral("webview"));
  profile->setPersistentStoragePath(QString::fromStdString(profile_dir_.string()));
  profile->setCachePath(QString::fromStdString((profile_dir_ / "cache").string()));
  state_->profile = profile;
  profile->installUrlSchemeHandler(QByteArray::fromStdString(state_->options.asset_scheme),
                                   new AssetSchemeHandler(state_, profile));
  profile->installUrlSchemeHandler(kChannelScheme, new ChannelSchemeHandler(state_, profile));
}

Result<std::shared_ptr<Window>> QtRuntime::build_window(WindowBuildRequest request) {
  if (!app_) return fail("the runtime is not initialised");
  return state_->ui.call([&]() -> Result<std::shared_ptr<Window>> {
    if (!state_->profile) {
      start_engine(request);
    } else if (request.additional_browser_args &&
               *request.additional_browser_args != engine_args_) {
      log::warn(
          "browser switches apply to the whole engine, which runs with the first window's;"
          " those of window " +
          request.settings.label + " are not applied");
    }
    return WebViewWindow::build(std::move(request), state_);
  });
}

int QtRuntime::run(std::function<void()> on_ready) {
  if (!app_) return 1;
  {
    std::lock_guard lock(loop_mutex_);
    running_ = true;
  }
  state_->ui.start_accepting();
  // A timer of this call's own, so that it never fires into a later run.
  QTimer ready;
  ready.setSingleShot(true);
  QObject::connect(&ready, &QTimer::timeout, [&] {
    if (on_ready) on_ready();
    std::lock_guard lock(loop_mutex_);
    // exit() before the loop ran found no loop to stop.
    if (exit_code_) QCoreApplication::exit(*exit_code_);
  });
  ready.start(0);
  QApplication::exec();
  state_->ui.stop_accepting();

  std::lock_guard lock(loop_mutex_);
  running_ = false;
  int code = exit_code_.value_or(0);
  exit_code_.reset();
  return code;
}

void QtRuntime::exit(int code) {
  std::lock_guard lock(loop_mutex_);
  if (!exit_code_) exit_code_ = code;
  if (!running_) return;
  // Qt's loop is stopped from its own thread.
  state_->ui.post([code] { QCoreApplication::exit(code); });
}

void QtRuntime::run_on_ui_thread(std::function<void()> task) {
  if (on_ui_thread()) {
    task();
    return;
  }
  state_->ui.post(std::move(task));
}

}  // namespace

std::unique_ptr<Runtime> make_qt_runtime(QtRuntimeOptions options) {
  register_asset_scheme_name(options.asset_scheme);
  register_channel_scheme();
  return std::make_unique<QtRuntime>(std::move(options));
}

}  // namespace fw::qt
