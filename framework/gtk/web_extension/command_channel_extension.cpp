// Runs inside each web process. Gives every document a native function that forwards a command
// call to the UI process together with that document's URI and main-frame flag, which the page
// itself cannot forge, and hands the answer back to the page's callback.
//
// The function belongs to the document it was made for, not to its frame: a function kept from a
// document that its frame has since replaced is refused here and nothing is sent, so a page cannot
// call with the identity of whatever its frame shows later. Sizes are bounded here as well, so an
// oversized message is refused before it is copied or sent. A local page inside another page's
// frame is stopped and gets no channel.

#include <webkit2/webkit-web-extension.h>

#include <optional>
#include <string>
#include <string_view>

#include "framework/gtk/command_channel_protocol.hpp"
#include "framework/core/message_limit.hpp"

namespace {

using namespace fw::gtk::channel;

// The program's local pages, as the UI process names them at start.
struct LocalOrigin {
  std::string scheme;
  std::string host;
  WebKitScriptWorld* isolated_world;  // where the extension reads a frame's ancestors untouched
};

// One document's native function, with the document's URI as it was when the document got its
// window object.
struct DocumentBinding {
  WebKitWebPage* page;
  WebKitFrame* frame;
  WebKitScriptWorld* world;
  std::string uri;
  gboolean main_frame;
};

// Whether the document whose function is running is still the one its frame shows: its global
// object is the frame's current one. A new document gets a new global object; a fragment change
// or history.pushState keeps it, and so does a document brought back from the back-forward cache.
bool still_shown(const DocumentBinding& binding) {
  JSCContext* calling = jsc_context_get_current();
  JSCContext* shown = webkit_frame_get_js_context_for_script_world(binding.frame, binding.world);
  const bool same = calling && calling == shown;
  if (shown) g_object_unref(shown);
  return same;
}

// A JavaScript string's length in UTF-16 code units, read without copying its text.
std::optional<std::size_t> utf16_length(JSCValue* value) {
  if (!jsc_value_is_string(value)) return std::nullopt;
  JSCValue* length = jsc_value_object_get_property(value, "length");
  const double units = jsc_value_is_number(length) ? jsc_value_to_double(length) : -1;
  g_object_unref(length);
  if (units < 0) return std::nullopt;
  return static_cast<std::size_t>(units);
}

// The text's length in UTF-16 code units, counted from its UTF-8 form.
std::size_t utf16_units(std::string_view utf8) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

// The string's UTF-8 bytes, or none when the string is not valid Unicode (a lone surrogate): the
// conversion would drop or replace it, and a shortened command name must never be sent.
GBytes* exact_utf8(JSCValue* value, std::size_t units) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  if (!g_utf8_validate_len(data, size, nullptr) ||
      utf16_units(std::string_view(data, size)) != units) {
    g_bytes_unref(bytes);
    return nullptr;
  }
  return bytes;
}

GVariant* variant_of(GBytes* bytes) {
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

// Answers the page's callback at once with a rejection; nothing reaches the UI process.
void refuse(JSCValue* callback, const std::string& message) {
  JSCContext* context = jsc_value_get_context(callback);
  JSCValue* text = jsc_value_new_string(context, message.c_str());
  char* json = jsc_value_to_json(text, 0);
  JSCValue* ignored =
      jsc_value_function_call(callback, G_TYPE_BOOLEAN, FALSE, G_TYPE_STRING,
                              json ? json : "\"the call was refused\"", G_TYPE_NONE);
  if (ignored) g_object_unref(ignored);
  g_free(json);
  g_object_unref(text);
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

// post(command, key, body, callback): command and key are strings, body is a JSON text or a
// Uint8Array.
void post_invoke(GPtrArray* arguments, gpointer data) {
  auto* binding = static_cast<DocumentBinding*>(data);
  if (arguments->len < 4) return;
  auto* command = static_cast<JSCValue*>(g_ptr_array_index(arguments, 0));
  auto* key = static_cast<JSCValue*>(g_ptr_array_index(arguments, 1));
  auto* body = static_cast<JSCValue*>(g_ptr_array_index(arguments, 2));
  auto* callback = static_cast<JSCValue*>(g_ptr_array_index(arguments, 3));
  if (!jsc_value_is_function(callback)) return;

  if (!still_shown(*binding)) {
    refuse(callback,
           "the command channel refused the call: the document that made it is no longer shown");
    return;
  }
  const gboolean raw = jsc_value_is_typed_array(body);
  const auto command_units = utf16_length(command);
  const auto key_units = utf16_length(key);
  const auto body_units = raw ? std::optional<std::size_t>(0) : utf16_length(body);
  if (!command_units || !key_units || !body_units) {
    refuse(callback, "the command channel refused the call: invalid arguments");
    return;
  }
  // Every UTF-16 unit takes at least one UTF-8 byte, so this is a floor of the size the UI
  // process measures; past the limit the call is refused without copying the text.
  const std::size_t body_floor = raw ? jsc_value_typed_array_get_size(body) : *body_units;
  if (*command_units + body_floor > fw::ipc::kMaxMessageBytes) {
    refuse(callback, fw::ipc::message_too_large(*command_units + body_floor));
    return;
  }
  GBytes* command_bytes = exact_utf8(command, *command_units);
  GBytes* key_bytes = exact_utf8(key, *key_units);
  GBytes* body_bytes = raw ? nullptr : exact_utf8(body, *body_units);
  if (!command_bytes || !key_bytes || (!raw && !body_bytes)) {
    refuse(callback, command_bytes ? "the command channel refused the call: a text is not valid "
                                     "Unicode (it has a lone surrogate)"
                                   : "the command channel refused the call: the command name is "
                                     "not valid Unicode (it has a lone surrogate)");
    for (GBytes* bytes : {command_bytes, key_bytes, body_bytes}) {
      if (bytes) g_bytes_unref(bytes);
    }
    return;
  }
  const std::size_t size =
      g_bytes_get_size(command_bytes) + (raw ? body_floor : g_bytes_get_size(body_bytes));
  if (size > fw::ipc::kMaxMessageBytes) {
    refuse(callback, fw::ipc::message_too_large(size));
    for (GBytes* bytes : {command_bytes, key_bytes, body_bytes}) {
      if (bytes) g_bytes_unref(bytes);
    }
    return;
  }
  GVariant* parameters = g_variant_new("(sb@ay@ay@ayb)", binding->uri.c_str(), binding->main_frame,
                                       variant_of(command_bytes), variant_of(key_bytes),
                                       raw ? bytes_of_array(body) : variant_of(body_bytes), raw);
  webkit_web_page_send_message_to_view(binding->page,
                                       webkit_user_message_new(kCallMessage, parameters), nullptr,
                                       answer_page, g_object_ref(callback));
}

void forget_binding(gpointer data) {
  auto* binding = static_cast<DocumentBinding*>(data);
  g_object_unref(binding->frame);
  delete binding;
}

bool is_local(const LocalOrigin& local, const char* uri) {
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  const bool local_page = g_strcmp0(g_uri_get_scheme(parsed), local.scheme.c_str()) == 0 &&
                          g_strcmp0(g_uri_get_host(parsed), local.host.c_str()) == 0 &&
                          g_uri_get_port(parsed) == -1 && !g_uri_get_userinfo(parsed);
  g_uri_unref(parsed);
  return local_page;
}

// Whether every frame around the frame of `isolated` shows a local page too. Read in a world of the
// extension's own, where the page cannot have replaced what the check uses.
bool ancestors_are_local(const LocalOrigin& local, JSCContext* isolated) {
  JSCValue* origins =
      jsc_context_evaluate(isolated,
                           "typeof location.ancestorOrigins === 'object' ? "
                           "Array.prototype.join.call(location.ancestorOrigins, ' ') : null",
                           -1);
  bool all_local = false;
  if (jsc_value_is_string(origins)) {
    char* text = jsc_value_to_string(origins);
    const std::string own = local.scheme + "://" + local.host;
    all_local = true;
    gchar** names = g_strsplit(text, " ", -1);
    for (gchar** name = names; *name; ++name) all_local = all_local && own == *name;
    g_strfreev(names);
    g_free(text);
  }
  g_object_unref(origins);
  return all_local;
}

// A local page in a frame of another page is not shown: its loading stops before any of it is
// parsed, and the frame stays empty. The engine does not apply framing headers to the local
// scheme's responses, so this is where local pages are kept out of other pages' frames.
bool refuse_foreign_frame(const LocalOrigin& local, WebKitFrame* frame, const char* uri) {
  if (webkit_frame_is_main_frame(frame) || !is_local(local, uri)) return false;
  JSCContext* isolated = webkit_frame_get_js_context_for_script_world(frame, local.isolated_world);
  const bool foreign = !ancestors_are_local(local, isolated);
  if (foreign) {
    g_warning("a local page was refused inside a frame of another page: %s", uri);
    JSCValue* ignored = jsc_context_evaluate(isolated, "window.stop();", -1);
    g_object_unref(ignored);
  }
  g_object_unref(isolated);
  return foreign;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer data) {
  const auto& local = *static_cast<const LocalOrigin*>(data);
  const char* uri = webkit_frame_get_uri(frame);
  if (!uri || !g_utf8_validate(uri, -1, nullptr)) uri = "";
  const gboolean main_frame = webkit_frame_is_main_frame(frame);
  // A refused local page gets no channel either: it would speak with the local page's identity
  // on behalf of whatever page holds the frame.
  if (refuse_foreign_frame(local, frame, uri)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* binding =
      new DocumentBinding{page, WEBKIT_FRAME(g_object_ref(frame)), world, uri, main_frame};
  JSCValue* function = jsc_value_new_function_variadic(
      context, kNativeFunction, G_CALLBACK(post_invoke), binding, forget_binding, G_TYPE_NONE);
  jsc_context_set_value(context, kNativeFunction, function);
  g_object_unref(function);
  g_object_unref(context);
}

}  // namespace

// The UI process names its local pages' scheme and host, kInitialisationFormat.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension*, const GVariant* user_data) {
  auto* local = new LocalOrigin{{}, {}, webkit_script_world_new()};  // lives as long as the process
  auto* parameters = const_cast<GVariant*>(user_data);
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(kInitialisationFormat))) {
    const char *scheme = nullptr, *host = nullptr;
    g_variant_get(parameters, "(&s&s)", &scheme, &host);
    local->scheme = scheme;
    local->host = host;
  }
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), local);
}
