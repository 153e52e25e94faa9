#include "framework/qt/web_view_window.hpp"

#include <QCloseEvent>
#include <QColor>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <string>

#include "framework/qt/command_channel.hpp"
#include "framework/qt/page_policy.hpp"

namespace fw::qt {

namespace {

// An absolute URL loads as it is; anything else names one of the embedded pages.
QUrl start_url(const std::string& url, const QtRuntimeOptions& options) {
  QUrl absolute(QString::fromStdString(url));
  if (!absolute.scheme().isEmpty()) return absolute;
  std::string_view path = url;
  while (path.starts_with('/')) path.remove_prefix(1);
  return QUrl(QString::fromStdString(options.asset_scheme + "://" + options.asset_host + "/" +
                                     std::string(path)));
}

void add_user_scripts(QWebEngineScriptCollection& collection,
                      const std::vector<std::string>& scripts, bool all_frames) {
  for (const auto& source : scripts) {
    QWebEngineScript script;
    // Scripts with the same name replace each other; each one gets its own.
    script.setName(QStringLiteral("fw-script-%1").arg(collection.count()));
    script.setSourceCode(QString::fromStdString(source));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(all_frames);
    collection.insert(script);
  }
}

}  // namespace

void WindowWidget::closeEvent(QCloseEvent* event) {
  // The window goes away only once the program had its say; request_close takes it down.
  event->ignore();
  if (owner_) owner_->request_close();
}

void WindowWidget::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (owner_) owner_->deliver_event(WindowEvent::Kind::Moved);
}

void WindowWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (owner_) owner_->deliver_event(WindowEvent::Kind::Resized);
}

void WindowWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (!owner_ || event->type() != QEvent::ActivationChange) return;
  const bool active = isActiveWindow();
  if (active == owner_->was_active_) return;
  owner_->was_active_ = active;
  owner_->deliver_event(active ? WindowEvent::Kind::Focused : WindowEvent::Kind::Unfocused);
}

WebViewWindow::WebViewWindow(WindowBuildRequest request, std::shared_ptr<RuntimeState> state)
    : request_(std::move(request)), state_(std::move(state)) {}

WebViewWindow::~WebViewWindow() {
  if (widget_) widget_->forget_owner();
}

std::shared_ptr<Window> WebViewWindow::build(WindowBuildRequest request,
                                             std::shared_ptr<RuntimeState> state) {
  auto label = request.settings.label;
  RuntimeHost* host = state->host;
  std::shared_ptr<WebViewWindow> backend(new WebViewWindow(std::move(request), std::move(state)));
  // The window exists before the widgets, so that their first events find it.
  auto window = Window::create(std::move(label), backend, host);
  backend->channel_name_ = new_channel_window_name();
  backend->state_->channel_windows.emplace(backend->channel_name_, window);
  backend->create_widgets();
  return window;
}

bool WebViewWindow::run_on_ui(const std::function<void()>& task) {
  return state_->ui.run_and_wait(task);
}

void WebViewWindow::create_widgets() {
  const WindowSettings& settings = request_.settings;

  widget_ = new WindowWidget(this);
  widget_->setWindowTitle(QString::fromStdString(settings.title));
  if (!settings.decorations) widget_->setWindowFlag(Qt::FramelessWindowHint, true);
  widget_->resize(static_cast<int>(settings.width), static_cast<int>(settings.height));
  if (settings.min_width || settings.min_height) {
    widget_->setMinimumSize(static_cast<int>(settings.min_width.value_or(0)),
                            static_cast<int>(settings.min_height.value_or(0)));
  }
  if (!settings.resizable) widget_->setFixedSize(widget_->size());

  PagePolicy policy{
      .on_navigation = request_.on_navigation,
      .on_new_window = request_.on_new_window,
      .on_permission =
          [this](PermissionKind kind) {
            return state_->host && facade() ? state_->host->on_permission_request(*facade(), kind)
                                            : PermissionResponse::Default;
          },
      .local_scheme = QString::fromStdString(state_->options.asset_scheme),
      .local_host = QString::fromStdString(state_->options.asset_host),
  };
  view_ = new QWebEngineView(widget_);
  page_ = new PolicyPage(state_->profile, std::move(policy), view_);
  // Every document gets the channel first, as the GTK runtime's web-process extension gives it
  // before any script runs.
  add_user_scripts(page_->scripts(), {channel_page_script(channel_name_)}, true);
  // Every frame gets the framework's scripts (so that an iframe's calls reach the access check
  // and are judged by its own origin); the window's own scripts follow, in the top frame only.
  add_user_scripts(page_->scripts(), request_.frame_scripts, true);
  add_user_scripts(page_->scripts(), request_.initialization_scripts, false);
  if (settings.background_color) {
    const Color& color = *settings.background_color;
    QColor background(color.red, color.green, color.blue, color.alpha);
    page_->setBackgroundColor(background);
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::Window, background);
    widget_->setPalette(palette);
    widget_->setAutoFillBackground(true);
  }
  view_->setPage(page_);

  auto* layout = new QVBoxLayout(widget_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(view_);

  page_->load(start_url(settings.url, state_->options));
  if (request_.visible) widget_->show();
}

void WebViewWindow::deliver_event(WindowEvent::Kind kind) {
  auto keep_alive = shared_window();
  deliver({kind});
}

void WebViewWindow::discard() { destroy_widgets(false); }

void WebViewWindow::request_close() {
  auto keep_alive = shared_window();
  CloseRequest request;
  deliver({WindowEvent::Kind::CloseRequested, &request});
  if (request.prevented() || !widget_) return;
  destroy_widgets(true);
}

void WebViewWindow::destroy_widgets(bool report) {
  if (!widget_) return;
  auto keep_alive = shared_window();
  widget_->forget_owner();
  widget_->hide();
  // Calls still on their way find no window.
  state_->channel_windows.erase(channel_name_);
  // Later, since this may run inside one of the widget's own event handlers; the page goes with
  // its view, before the profile it uses.
  widget_->deleteLater();
  widget_ = nullptr;
  view_ = nullptr;
  page_ = nullptr;
  if (report) deliver({WindowEvent::Kind::Destroyed});
}

}  // namespace fw::qt
