#pragma once
// What the runtime shares with its windows and its scheme handler; they keep it alive, so a
// window that outlives the runtime object still finds its UI thread and host.

#include <string>

#include "framework/core/runtime.hpp"
#include "framework/gtk/gtk_runtime.hpp"
#include "framework/glib/ui_thread.hpp"

namespace fw::gtk {

struct RuntimeState {
  GtkRuntimeOptions options;
  glib::UiThread ui;
  RuntimeHost* host = nullptr;
  std::string identifier;
};

}  // namespace fw::gtk
