/*
 * Builds a GTK toplevel holding one WebKit web view from a WindowBuildRequest, and turns GTK
 * signals into the window events it delivers. build creates the backend first, then the
 * fw::Window, then the widgets, so signals raised while the widgets are made already find a
 * window. create_widgets sets up the user scripts, WebKit settings, geometry, background, policy
 * handlers and signal handlers, and only then starts the load. Every signal handler gets the
 * backend as its user data, and window_ and view_ being null is what destroyed() reports. The
 * press and release handlers keep the last button press that start_dragging needs.
 */
#include "framework/gtk/web_view_window.hpp"

#include <string>

#include "framework/core/log.hpp"
#include "framework/gtk/browser_args.hpp"
#include "framework/gtk/command_channel.hpp"

namespace fw::gtk {

namespace {

// An absolute URL loads as it is; anything else names one of the embedded pages.
std::string start_url(const std::string& url, const GtkRuntimeOptions& options) {
  if (g_uri_peek_scheme(url.c_str()) != nullptr) return url;
  std::string_view path = url;
  while (path.starts_with('/')) path.remove_prefix(1);
  return options.asset_scheme + "://" + options.asset_host + "/" + std::string(path);
}

void add_user_scripts(WebKitUserContentManager* content, const std::vector<std::string>& scripts,
                      WebKitUserContentInjectedFrames frames) {
  for (const auto& source : scripts) {
    // Each script runs at document start, before the page's own scripts, and the two null allow
    // and block lists mean it applies to every URL.
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    // The content manager keeps its own reference to an added script, so dropping this one does
    // not free it.
    webkit_user_script_unref(script);
  }
}

WebKitSettings* web_settings_for(const WindowBuildRequest& request) {
  WebKitSettings* settings = webkit_settings_new();
  // Capture and WebRTC are on in every window; whether a page actually gets a device is then
  // decided by the permission handler connected in create_widgets.
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_webrtc(settings, TRUE);
  // Tests under Xvfb have no microphone or camera: WebKit's mock capture devices stand in when a
  // test asks for them, as Chromium's fake devices do on the Qt runtime. Requests for them still
  // go through the permission handler.
  if (g_strcmp0(g_getenv("FW_WEBKIT_MOCK_CAPTURE_DEVICES"), "1") == 0) {
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
  }
  // Let every window.open reach the new-window handler, which decides; WebKit's popup blocker
  // would otherwise drop the ones without a user gesture before anyone is asked.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  // The inspector exists only in a window whose configuration turns the developer tools on.
  webkit_settings_set_enable_developer_extras(settings, request.settings.devtools.value_or(false));
  // Arguments carried by the request itself take precedence over those in the window settings;
  // when neither has any, no switch is applied.
  const auto& args = request.additional_browser_args ? request.additional_browser_args
                                                     : request.settings.additional_browser_args;
  if (args) {
    // apply_browser_switches hands back the switches it could not map; they are only logged and
    // never make the build fail.
    for (const auto& unmatched : apply_browser_switches(settings, parse_browser_switches(*args))) {
      log::debug("browser switch --" + unmatched.name + " has no WebKitGTK counterpart");
    }
  }
  // The caller owns this reference; create_widgets drops it once the web view holds the settings.
  return settings;
}

void set_background(GtkWindow* window, WebKitWebView* view, const Color& color) {
  // The Color components run from 0 to 255 and GdkRGBA takes fractions, so 255,128,0,255 becomes
  // 1.0, about 0.502, 0.0 and 1.0.
  GdkRGBA rgba{color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
  // The web view gets the color itself, and the CSS below gives the toplevel the same color.
  webkit_web_view_set_background_color(view, &rgba);
  // GTK parses CSS numbers with a dot whatever the locale, so format them the same way.
  char alpha[G_ASCII_DTOSTR_BUF_SIZE];
  // An alpha of 0.5 is written as "0.500".
  g_ascii_formatd(alpha, sizeof alpha, "%.3f", rgba.alpha);
  std::string css = "window { background-color: rgba(" + std::to_string(color.red) + "," +
                    std::to_string(color.green) + "," + std::to_string(color.blue) + "," + alpha +
                    "); }";
  GtkCssProvider* provider = gtk_css_provider_new();
  // A length of -1 makes GTK read the CSS up to its terminating null.
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  // The provider is added to this window's style context only, at application priority, so it
  // overrides the theme's background for this window alone.
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The style context holds its own reference to the provider.
  g_object_unref(provider);
}

}  // namespace

// Only stores its inputs; no GTK object exists until create_widgets runs.
WebViewWindow::WebViewWindow(WindowBuildRequest request, std::shared_ptr<RuntimeState> state)
    : request_(std::move(request)), state_(std::move(state)) {}

std::shared_ptr<Window> WebViewWindow::build(WindowBuildRequest request, WebKitWebContext* context,
                                             std::shared_ptr<RuntimeState> state) {
  // The label and the host are read here because request and state are moved into the backend on
  // the next line.
  auto label = request.settings.label;
  RuntimeHost* host = state->host;
  // Plain new is used because the constructor is private, which std::make_shared cannot reach.
  std::shared_ptr<WebViewWindow> backend(new WebViewWindow(std::move(request), std::move(state)));
  // The window exists before the widgets, so that their first events find it.
  auto window = Window::create(std::move(label), backend, host);
  backend->create_widgets(context);
  return window;
}

bool WebViewWindow::run_on_ui(const std::function<void()>& task) {
  // Hands the task to the runtime's UI dispatcher and returns its answer unchanged.
  return state_->ui.run_and_wait(task);
}

void WebViewWindow::create_widgets(WebKitWebContext* context) {
  const WindowSettings& settings = request_.settings;

  // The content manager and the settings are passed to the view at construction, so the references
  // created here are dropped as soon as the view holds them.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Every frame gets the framework's scripts (so that an iframe's calls reach the access check
  // and are judged by its own URL); the window's own scripts follow, in the top frame only.
  add_user_scripts(content, request_.frame_scripts, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  add_user_scripts(content, request_.initialization_scripts, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
  WebKitSettings* web_settings = web_settings_for(request_);
  // g_object_new is used so that the shared web context, the content manager and the settings are
  // all construction properties of the view.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", content, "settings", web_settings,
                                       nullptr));
  g_object_unref(content);
  g_object_unref(web_settings);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, settings.title.c_str());
  gtk_window_set_default_size(window_, static_cast<int>(settings.width),
                              static_cast<int>(settings.height));
  // Size hints are set only when at least one minimum is given; a missing one counts as 0, so
  // min_width 400 alone gives a 400 by 0 minimum.
  if (settings.min_width || settings.min_height) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(settings.min_width.value_or(0));
    geometry.min_height = static_cast<int>(settings.min_height.value_or(0));
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window_, settings.resizable);
  gtk_window_set_decorated(window_, settings.decorations);
  if (settings.background_color) set_background(window_, view_, *settings.background_color);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // The view is shown now, so that when the window itself is shown later, here or through show(),
  // the page is already visible in it.
  gtk_widget_show(GTK_WIDGET(view_));

  policy_.on_navigation = request_.on_navigation;
  policy_.on_new_window = request_.on_new_window;
  // The lambda captures this and is evaluated per request; when there is no host or facade() gives
  // nothing, the answer is Default.
  policy_.on_permission = [this](PermissionKind kind) {
    return state_->host && facade() ? state_->host->on_permission_request(*facade(), kind)
                                    : PermissionResponse::Default;
  };
  // The policy's handlers are connected with &policy_ as their data, which is how discard
  // disconnects exactly them.
  connect_web_view_policy(view_, &policy_);
  connect_events();

  // The load starts before the window is shown, so a window built with visible false still loads
  // its page while hidden.
  webkit_web_view_load_uri(view_, start_url(settings.url, state_->options).c_str());
  if (request_.visible) gtk_widget_show_all(GTK_WIDGET(window_));
}

void WebViewWindow::connect_events() {
  // Every handler receives this backend as its user data, so discard can disconnect all of them by
  // data.
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure_event), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button_release), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(on_user_message), this);
}

void WebViewWindow::discard() {
  // A window already destroyed has nothing left to tear down, so a second discard, or one after
  // GTK destroyed the window, returns here.
  if (!window_) return;
  // All handlers are disconnected before the destroy, so on_destroy does not run for this
  // destruction and no Destroyed event is delivered; forget_widgets clears the pointers instead.
  g_signal_handlers_disconnect_by_data(view_, &policy_);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
  forget_widgets();
}

void WebViewWindow::request_close() {
  // Holds a reference from shared_window() for the whole call, so this object outlives whatever
  // the listeners run by deliver do.
  auto keep_alive = shared_window();
  CloseRequest request;
  deliver({WindowEvent::Kind::CloseRequested, &request});
  // A listener may prevent the close, or may already have had the window destroyed, which
  // on_destroy turns into a null window_.
  if (request.prevented() || !window_) return;
  // Destroying fires on_destroy, which clears the pointers and delivers Destroyed.
  gtk_widget_destroy(GTK_WIDGET(window_));
}

void WebViewWindow::forget_widgets() {
  // The view is a child of the window and goes with it, so both pointers are cleared together;
  // without a press, start_dragging refuses to start.
  window_ = nullptr;
  view_ = nullptr;
  last_press_.reset();
}

gboolean WebViewWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<WebViewWindow*>(self)->request_close();
  return TRUE;  // request_close destroys the window itself unless the close was prevented
}

void WebViewWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<WebViewWindow*>(self);
  // The pointers are cleared before Destroyed is delivered, so listeners already see destroyed()
  // as true.
  window->forget_widgets();
  window->deliver({WindowEvent::Kind::Destroyed});
}

gboolean WebViewWindow::on_configure_event(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* window = static_cast<WebViewWindow*>(self);
  auto keep_alive = window->shared_window();
  Geometry now{event->x, event->y, event->width, event->height};
  auto before = window->last_geometry_;
  window->last_geometry_ = now;
  // The first configure event, with no earlier geometry, delivers both Moved and Resized; later
  // only what changed, so going from 100,100,800,600 to 120,100,800,600 delivers Moved alone.
  if (!before || before->x != now.x || before->y != now.y) {
    window->deliver({WindowEvent::Kind::Moved});
  }
  if (!before || before->width != now.width || before->height != now.height) {
    window->deliver({WindowEvent::Kind::Resized});
  }
  // FALSE lets GTK's own handling of the configure event run as well.
  return FALSE;
}

gboolean WebViewWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<WebViewWindow*>(self)->deliver({WindowEvent::Kind::Focused});
  return FALSE;
}

gboolean WebViewWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<WebViewWindow*>(self)->deliver({WindowEvent::Kind::Unfocused});
  return FALSE;
}

gboolean WebViewWindow::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  auto* window = static_cast<WebViewWindow*>(self);
  auto alive = window->shared_window();
  // Once the owning window is gone, the message is left unhandled; otherwise receive_command_call
  // decides, and it gets the reference that kept the window alive.
  return alive && receive_command_call(message, std::move(alive), window->state_);
}

gboolean WebViewWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<WebViewWindow*>(self);
  // Keeps exactly what gtk_window_begin_move_drag needs: the button, the root coordinates and the
  // event time.
  window->last_press_ = ButtonPress{event->button, event->x_root, event->y_root, event->time};
  window->press_held_ = true;
  return FALSE;  // the page gets the press too
}

gboolean WebViewWindow::on_button_release(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<WebViewWindow*>(self);
  // Only releasing the stored press's button counts; releasing another button leaves the drag
  // possible.
  if (window->last_press_ && window->last_press_->button == event->button) {
    window->press_held_ = false;
  }
  return FALSE;
}

}  // namespace fw::gtk
