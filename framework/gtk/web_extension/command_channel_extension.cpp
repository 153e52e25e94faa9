// Runs inside each web process. Gives every frame a native function that forwards a command
// call to the UI process together with the calling frame's URI and main-frame flag, which the
// page itself cannot forge, and hands the answer back to the page's callback.

#include <webkit2/webkit-web-extension.h>

#include "framework/gtk/command_channel_protocol.hpp"

namespace {

using namespace fw::gtk::channel;

struct FrameBinding {
  WebKitWebPage* page;
  WebKitFrame* frame;
};

GVariant* bytes_of_string(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  GVariant* variant = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes, TRUE);
  g_bytes_unref(bytes);
  return variant;
}

GVariant* bytes_of_array(JSCValue* value) {
  gsize size = 0;
  gconstpointer data = jsc_value_typed_array_get_data(value, &size);
  size = jsc_value_typed_array_get_size(value);
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, data, size, 1);
}

void answer_page(GObject* page, GAsyncResult* result, gpointer data) {
  auto* callback = static_cast<JSCValue*>(data);
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &error);
  gboolean resolved = FALSE;
  const char* text = nullptr;
  bool dropped = false;
  if (reply) {
    GVariant* parameters = webkit_user_message_get_parameters(reply);
    if (g_strcmp0(webkit_user_message_get_name(reply), kDroppedMessage) == 0) {
      dropped = true;
    } else if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(kReplyFormat))) {
      g_variant_get(parameters, "(b&s)", &resolved, &text);
    }
  }
  if (!dropped) {
    // A failed delivery rejects with the transport's message, as a JSON string.
    GString* fallback = g_string_new("\"the command channel failed\"");
    if (!text && error) {
      JSCContext* context = jsc_value_get_context(callback);
      JSCValue* message = jsc_value_new_string(context, error->message);
      char* json = jsc_value_to_json(message, 0);
      g_string_assign(fallback, json);
      g_free(json);
      g_object_unref(message);
    }
    JSCValue* ignored = jsc_value_function_call(callback, G_TYPE_BOOLEAN, resolved, G_TYPE_STRING,
                                                text ? text : fallback->str, G_TYPE_NONE);
    if (ignored) g_object_unref(ignored);
    g_string_free(fallback, TRUE);
  }
  if (reply) g_object_unref(reply);
  if (error) g_error_free(error);
  g_object_unref(callback);
}

// post(command, key, body, callback): body is a JSON text or a Uint8Array.
void post_invoke(GPtrArray* arguments, gpointer data) {
  auto* binding = static_cast<FrameBinding*>(data);
  if (arguments->len < 4) return;
  auto* command = static_cast<JSCValue*>(g_ptr_array_index(arguments, 0));
  auto* key = static_cast<JSCValue*>(g_ptr_array_index(arguments, 1));
  auto* body = static_cast<JSCValue*>(g_ptr_array_index(arguments, 2));
  auto* callback = static_cast<JSCValue*>(g_ptr_array_index(arguments, 3));
  if (!jsc_value_is_function(callback)) return;

  const gboolean raw = jsc_value_is_typed_array(body);
  const char* uri = webkit_frame_get_uri(binding->frame);
  if (!uri || !g_utf8_validate(uri, -1, nullptr)) uri = "";
  GVariant* parameters = g_variant_new(
      "(sb@ay@ay@ayb)", uri, webkit_frame_is_main_frame(binding->frame), bytes_of_string(command),
      bytes_of_string(key), raw ? bytes_of_array(body) : bytes_of_string(body), raw);
  webkit_web_page_send_message_to_view(binding->page,
                                       webkit_user_message_new(kCallMessage, parameters), nullptr,
                                       answer_page, g_object_ref(callback));
}

void forget_binding(gpointer data) {
  auto* binding = static_cast<FrameBinding*>(data);
  g_object_unref(binding->frame);
  delete binding;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* binding = new FrameBinding{page, WEBKIT_FRAME(g_object_ref(frame))};
  JSCValue* function = jsc_value_new_function_variadic(
      context, kNativeFunction, G_CALLBACK(post_invoke), binding, forget_binding, G_TYPE_NONE);
  jsc_context_set_value(context, kNativeFunction, function);
  g_object_unref(function);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
