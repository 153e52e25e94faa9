/*
 * Serves the application's embedded assets under a custom URL scheme in WebKit.
 * register_asset_scheme installs serve as the handler and marks the scheme secure and
 * CORS-enabled. The runtime state stays alive through a heap shared_ptr that the destroy notify
 * frees. serve asks the host for the asset at the request path and passes the result to
 * finish_with, which builds the response.
 */
#include "framework/gtk/asset_scheme.hpp"

#include <string>

namespace fw::gtk {

namespace {

// This function drops its references to the stream and response only after the request has been
// finished with them.
void finish_with(WebKitURISchemeRequest* request, guint status, const char* reason, GBytes* body,
                 const AssetResponse* asset) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, reason);
  if (asset) {
    webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : asset->headers) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& state = *static_cast<std::shared_ptr<RuntimeState>*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<AssetResponse> asset;
  // A null path is asked for as "/"; without a host, every request gets a 404.
  if (state->host) asset = state->host->serve_asset(path ? path : "/");
  if (!asset) {
    // A 404 still needs a stream, so an empty GBytes serves as its body.
    GBytes* empty = g_bytes_new(nullptr, 0);
    finish_with(request, 404, "Not Found", empty, nullptr);
    g_bytes_unref(empty);
    return;
  }
  // g_bytes_new copies the asset's bytes, so the body stays valid after asset goes out of scope.
  GBytes* body = g_bytes_new(asset->body.data(), asset->body.size());
  finish_with(request, 200, "OK", body, &*asset);
  g_bytes_unref(body);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, std::shared_ptr<RuntimeState> state) {
  // Copied before state is moved into the heap pointer below.
  const std::string scheme = state->options.asset_scheme;
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), serve, new std::shared_ptr<RuntimeState>(std::move(state)),
      [](gpointer data) { delete static_cast<std::shared_ptr<RuntimeState>*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace fw::gtk
