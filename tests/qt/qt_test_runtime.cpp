// The shared runtime tests on the Qt runtime.
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>

#include "framework/qt/qt_runtime.hpp"
#include "tests/runtime_shared/runtime_test_support.hpp"

namespace fw::runtime_testing {

const char* const kDragMoveKnownBroken = nullptr;
const char* const kGeolocationAllowedReport = "error:3";
const char* const kMissingPageReport = "missing:failed";

std::unique_ptr<Runtime> make_test_runtime() {
  // Chromium refuses to run its sandbox as root, as CI runs; a normal user keeps it.
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  return qt::make_qt_runtime({kScheme, kHost});
}

size_t open_window_count() {
  size_t count = 0;
  for (const QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isWindow()) ++count;
  }
  return count;
}

// Qt turns the button into a close event of the widget, as QWidget::close does.
bool press_close_button(const std::string& title) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->windowTitle() == QString::fromStdString(title)) {
      widget->close();
      return true;
    }
  }
  return false;
}

}  // namespace fw::runtime_testing
