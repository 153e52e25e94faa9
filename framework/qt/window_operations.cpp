// The window's primitives, on the UI thread of a window that exists. Qt counts in
// device-independent pixels; the interface counts in physical ones, so sizes and positions go
// through the window's device pixel ratio.

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWebEngineView>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "framework/glib/launcher_badge.hpp"
#include "framework/qt/page_policy.hpp"
#include "framework/qt/web_view_window.hpp"

namespace fw::qt {

namespace {

int to_logical(int64_t physical, double ratio) {
  return static_cast<int>(std::lround(static_cast<double>(physical) / ratio));
}

int32_t to_physical(int logical, double ratio) {
  return static_cast<int32_t>(std::lround(logical * ratio));
}

PhysicalSize physical_size(const QSize& size, double ratio) {
  return {static_cast<uint32_t>(std::max<int32_t>(0, to_physical(size.width(), ratio))),
          static_cast<uint32_t>(std::max<int32_t>(0, to_physical(size.height(), ratio)))};
}

std::optional<Monitor> to_monitor(const QScreen* screen) {
  if (!screen) return std::nullopt;
  const double ratio = screen->devicePixelRatio();
  const QRect area = screen->geometry();
  const QString model = screen->model();
  return Monitor{
      .name = (model.isEmpty() ? screen->name() : model).toStdString(),
      .size = physical_size(area.size(), ratio),
      .position = {to_physical(area.x(), ratio), to_physical(area.y(), ratio)},
      .scale_factor = ratio,
  };
}

// Moves a top-level widget with the pointer until the button is let go. Under X11 Qt's request to
// the window manager (startSystemMove) reaches openbox, yet the window does not follow the
// pointer, so there the runtime moves the window itself from the pointer's motion.
class PointerMove final : public QObject {
 public:
  static constexpr const char* kName = "fw-pointer-move";

  PointerMove(QWidget* window, QPoint pointer) : QObject(window), window_(window) {
    setObjectName(QString::fromLatin1(kName));
    offset_ = window->pos() - pointer;
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease) {
      finish();
      return false;  // the page still gets its button release
    }
    if (event->type() != QEvent::MouseMove) return false;
    auto* motion = static_cast<QMouseEvent*>(event);
    if (motion->buttons() == Qt::NoButton) {
      finish();
      return false;
    }
    window_->move(motion->globalPosition().toPoint() + offset_);
    return true;  // a move, not a drag inside the page
  }

 private:
  void finish() {
    QCoreApplication::instance()->removeEventFilter(this);
    deleteLater();
  }

  QWidget* window_;
  QPoint offset_;
};

}  // namespace

Result<> WebViewWindow::show() {
  widget_->show();
  return {};
}

Result<> WebViewWindow::hide() {
  widget_->hide();
  return {};
}

Result<> WebViewWindow::close() {
  request_close();
  return {};
}

Result<> WebViewWindow::minimize() {
  widget_->setWindowState(widget_->windowState() | Qt::WindowMinimized);
  return {};
}

Result<> WebViewWindow::unminimize() {
  widget_->setWindowState((widget_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  return {};
}

Result<> WebViewWindow::maximize() {
  widget_->setWindowState(widget_->windowState() | Qt::WindowMaximized);
  return {};
}

Result<> WebViewWindow::unmaximize() {
  widget_->setWindowState(widget_->windowState() & ~Qt::WindowMaximized);
  return {};
}

Result<> WebViewWindow::toggle_maximize() { return is_maximized() ? unmaximize() : maximize(); }

Result<> WebViewWindow::set_fullscreen(bool fullscreen) {
  widget_->setWindowState(fullscreen ? widget_->windowState() | Qt::WindowFullScreen
                                     : widget_->windowState() & ~Qt::WindowFullScreen);
  return {};
}

Result<> WebViewWindow::set_focus() {
  widget_->show();
  widget_->raise();
  widget_->activateWindow();
  return {};
}

Result<> WebViewWindow::set_size(PhysicalSize size) {
  const double ratio = scale_factor();
  QSize logical(std::max(1, to_logical(size.width, ratio)),
                std::max(1, to_logical(size.height, ratio)));
  if (request_.settings.resizable) {
    widget_->resize(logical);
  } else {
    widget_->setFixedSize(logical);
  }
  return {};
}

Result<> WebViewWindow::set_position(PhysicalPosition position) {
  const double ratio = scale_factor();
  // A top-level widget moves by its frame's corner, which outer_position reports.
  widget_->move(to_logical(position.x, ratio), to_logical(position.y, ratio));
  return {};
}

Result<> WebViewWindow::set_decorations(bool decorations) {
  const bool visible = widget_->isVisible();
  // Changing the window flags hides the window; show it again when it was shown.
  widget_->setWindowFlag(Qt::FramelessWindowHint, !decorations);
  if (visible) widget_->show();
  return {};
}

Result<> WebViewWindow::set_theme(std::optional<Theme>) {
  // Qt 6.4 lets an application choose neither its decorations' colour scheme nor the page's
  // preferred one: both follow the desktop.
  return fail(ErrorCode::Unavailable,
              "Qt 6.4 cannot set a window's theme: the window and its page follow the desktop's "
              "colour scheme");
}

Result<> WebViewWindow::set_icon(const RgbaImage& icon) {
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != static_cast<size_t>(icon.width) * icon.height * 4) {
    return fail("the icon's pixels do not match its size");
  }
  QImage image(icon.rgba.data(), static_cast<int>(icon.width), static_cast<int>(icon.height),
               static_cast<qsizetype>(icon.width) * 4, QImage::Format_RGBA8888);
  // fromImage copies the pixels, so the image may point into `icon` meanwhile.
  widget_->setWindowIcon(QIcon(QPixmap::fromImage(image)));
  return {};
}

Result<> WebViewWindow::set_badge_count(std::optional<int64_t> count) {
  return glib::send_launcher_badge(state_->identifier, count);
}

Result<> WebViewWindow::start_dragging() {
  if (QGuiApplication::mouseButtons() == Qt::NoButton) {
    return fail("no mouse button is held on the window");
  }
  if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
    if (!widget_->findChild<QObject*>(QString::fromLatin1(PointerMove::kName),
                                      Qt::FindDirectChildrenOnly)) {
      new PointerMove(widget_, QCursor::pos());
    }
    return {};
  }
  QWindow* handle = widget_->windowHandle();
  if (!handle || !handle->startSystemMove()) return fail("the window system refused the move");
  return {};
}

Result<> WebViewWindow::navigate(std::string_view url) {
  page_->load(QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()))));
  return {};
}

Result<> WebViewWindow::eval(std::string script) {
  page_->runJavaScript(QString::fromStdString(script));
  return {};
}

bool WebViewWindow::is_visible() const { return widget_->isVisible(); }
bool WebViewWindow::is_minimized() const { return widget_->isMinimized(); }
bool WebViewWindow::is_maximized() const { return widget_->isMaximized(); }
bool WebViewWindow::is_fullscreen() const { return widget_->isFullScreen(); }
bool WebViewWindow::is_focused() const { return widget_->isActiveWindow(); }

bool WebViewWindow::is_decorated() const {
  return !widget_->windowFlags().testFlag(Qt::FramelessWindowHint);
}

std::string WebViewWindow::title() const { return widget_->windowTitle().toStdString(); }

double WebViewWindow::scale_factor() const { return widget_->devicePixelRatioF(); }

PhysicalPosition WebViewWindow::outer_position() const {
  const double ratio = scale_factor();
  const QPoint corner = widget_->pos();
  return {to_physical(corner.x(), ratio), to_physical(corner.y(), ratio)};
}

PhysicalSize WebViewWindow::inner_size() const {
  return physical_size(widget_->size(), scale_factor());
}

PhysicalSize WebViewWindow::outer_size() const {
  // The frame geometry includes the window manager's decorations once the window is shown.
  return physical_size(widget_->frameGeometry().size(), scale_factor());
}

std::optional<Monitor> WebViewWindow::current_monitor() const {
  return to_monitor(widget_->screen());
}

std::optional<Monitor> WebViewWindow::primary_monitor() const {
  return to_monitor(QGuiApplication::primaryScreen());
}

std::vector<Monitor> WebViewWindow::available_monitors() const {
  std::vector<Monitor> monitors;
  for (const QScreen* screen : QGuiApplication::screens()) monitors.push_back(*to_monitor(screen));
  return monitors;
}

Result<std::string> WebViewWindow::url() const {
  const QUrl url = page_->url();
  if (url.isEmpty()) return fail("the web view shows no page");
  return url.toString().toStdString();
}

}  // namespace fw::qt
