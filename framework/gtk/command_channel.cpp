/*
 * Receives command calls that the web process sends as WebKitUserMessages and answers them.
 * receive_command_call unpacks the parameters into an ipc::IncomingCall and keeps the message
 * alive through a HeldMessage. That HeldMessage is shared by the resolver and the dropped
 * callback, and either one replies through send_reply on the UI thread. web_extension_directory
 * finds the web-process extension file.
 */
#include "framework/gtk/command_channel.hpp"

#include <nlohmann/json.hpp>
#include <system_error>

#include "framework/gtk/command_channel_protocol.hpp"
#include "framework/core/incoming_call.hpp"

namespace fw::gtk {
namespace {

// Copies the bytes of an ay variant; the length comes from the variant, so no terminator is
// needed.
std::string string_of(GVariant* bytes) {
  gsize size = 0;
  const void* data = g_variant_get_fixed_array(bytes, &size, 1);
  return std::string(static_cast<const char*>(data), size);
}

ipc::RawBytes raw_of(GVariant* bytes) {
  gsize size = 0;
  const auto* data = static_cast<const uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
  return ipc::RawBytes(data, data + size);
}

// The call message, released on the UI thread whichever thread lets go of it last.
using HeldMessage = std::shared_ptr<WebKitUserMessage>;

// Takes its own reference so the message outlives this call. The deleter drops it directly when
// the state is gone or this is the UI thread, and posts the drop otherwise.
HeldMessage hold(WebKitUserMessage* message, const std::shared_ptr<RuntimeState>& state) {
  g_object_ref(message);
  std::weak_ptr<RuntimeState> weak_state = state;
  return HeldMessage(message, [weak_state](WebKitUserMessage* held) {
    auto state = weak_state.lock();
    if (!state || state->ui.current()) {
      g_object_unref(held);
    } else {
      state->ui.post([held] { g_object_unref(held); });
    }
  });
}

void send_reply(const HeldMessage& message, const std::shared_ptr<RuntimeState>& state,
                WebKitUserMessage* reply) {
  // Claims the floating reply so it survives until send runs, possibly later on the UI thread.
  g_object_ref_sink(reply);
  auto send = [message, reply] {
    webkit_user_message_send_reply(message.get(), reply);
    g_object_unref(reply);
  };
  if (state->ui.current()) {
    send();
  } else {
    state->ui.post(send);
  }
}

}  // namespace

bool receive_command_call(WebKitUserMessage* message, std::shared_ptr<Window> window,
                          const std::shared_ptr<RuntimeState>& state) {
  if (g_strcmp0(webkit_user_message_get_name(message), channel::kCallMessage) != 0) return false;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(channel::kCallFormat))) {
    return false;  // WebKit answers an unhandled message itself
  }
  const char* frame_uri = nullptr;
  gboolean main_frame = FALSE, raw = FALSE;
  GVariant *command = nullptr, *key = nullptr, *body = nullptr;
  // &s borrows frame_uri from parameters, which the message keeps alive. The @ay values are new
  // references, released below once copied.
  g_variant_get(parameters, "(&sb@ay@ay@ayb)", &frame_uri, &main_frame, &command, &key, &body,
                &raw);

  HeldMessage held = hold(message, state);
  ipc::IncomingCall call;
  call.window = std::move(window);
  call.frame_url = frame_uri;
  call.is_main_frame = main_frame;
  call.command = string_of(command);
  call.invocation_key = string_of(key);
  if (raw) {
    call.body = raw_of(body);
  } else {
    call.body = ipc::JsonText{string_of(body)};
  }
  g_variant_unref(command);
  g_variant_unref(key);
  g_variant_unref(body);

  call.resolver = ipc::InvokeResolver([held, state](bool ok, nlohmann::json payload) {
    // The replace handler turns invalid UTF-8 into replacement characters instead of throwing.
    const std::string text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    send_reply(held, state,
               webkit_user_message_new(channel::kReplyMessage,
                                       g_variant_new(channel::kReplyFormat, ok, text.c_str())));
  });
  call.on_dropped = [held, state] {
    send_reply(held, state, webkit_user_message_new(channel::kDroppedMessage, nullptr));
  };
  // Without a host the call is discarded, and the held message is released with the last callback
  // copy.
  if (state->host) state->host->on_incoming_call(std::move(call));
  return true;
}

std::optional<std::filesystem::path> web_extension_directory() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path build_dir = FW_WEB_EXTENSION_BUILD_DIR;
  std::vector<std::filesystem::path> candidates;
  if (!error) candidates.push_back(program.parent_path() / "web-extensions");
  // A program in the build tree takes the extension built with it; an installed one never
  // looks into a build tree.
  const bool in_build_tree =
      !error && program.string().starts_with(build_dir.parent_path().string() + "/");
  candidates.push_back(in_build_tree ? build_dir : FW_WEB_EXTENSION_INSTALL_DIR);
  for (const auto& directory : candidates) {
    // The error_code overload makes an unreadable directory count as absent instead of throwing.
    if (std::filesystem::exists(directory / FW_WEB_EXTENSION_FILE, error)) return directory;
  }
  return std::nullopt;
}

}  // namespace fw::gtk
