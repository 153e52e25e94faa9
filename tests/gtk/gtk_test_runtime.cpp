// The shared runtime tests on the GTK runtime.
#include <gtk/gtk.h>

#include "framework/gtk/gtk_runtime.hpp"
#include "tests/runtime_shared/runtime_test_support.hpp"

namespace fw::runtime_testing {

const char* const kDragMoveKnownBroken = nullptr;
const char* const kGeolocationAllowedReport = "error:2";
const char* const kMissingPageReport = "missing:404";

std::unique_ptr<Runtime> make_test_runtime() { return gtk::make_gtk_runtime({kScheme, kHost}); }

size_t open_window_count() {
  GList* toplevels = gtk_window_list_toplevels();
  const size_t count = g_list_length(toplevels);
  g_list_free(toplevels);
  return count;
}

// GTK turns the button into a delete event.
bool press_close_button(const std::string& title) {
  // If several toplevels share the title, the last match in the list is used.
  GtkWidget* widget = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(item->data)), title.c_str()) == 0) {
      widget = GTK_WIDGET(item->data);
    }
  }
  g_list_free(toplevels);
  if (!widget) return false;
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  // The window gets an extra reference because gdk_event_free drops the event's reference to it.
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  // Delivered at once, as if the windowing system had sent it, so the close handling runs before
  // this returns.
  gtk_main_do_event(event);
  gdk_event_free(event);
  return true;
}

}  // namespace fw::runtime_testing
