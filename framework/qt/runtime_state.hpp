#pragma once
// What the runtime shares with its windows and its scheme handler; they keep it alive, so a
// window that outlives the runtime object still finds its UI thread and host.

#include <map>
#include <memory>
#include <string>

#include "framework/core/runtime.hpp"
#include "framework/glib/ui_thread.hpp"
#include "framework/qt/qt_runtime.hpp"

class QWebEngineProfile;

namespace fw::qt {

struct RuntimeState {
  QtRuntimeOptions options;
  glib::UiThread ui;
  RuntimeHost* host = nullptr;
  std::string identifier;
  QWebEngineProfile* profile = nullptr;  // owned by the runtime
  // The windows by the name their pages' channel requests carry; UI thread only.
  std::map<std::string, std::weak_ptr<Window>, std::less<>> channel_windows;
};

}  // namespace fw::qt
