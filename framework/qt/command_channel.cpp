#include "framework/qt/command_channel.hpp"

#include <QBuffer>
#include <QPointer>
#include <QRandomGenerator>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <span>

#include "framework/core/incoming_call.hpp"
#include "framework/core/message_limit.hpp"

namespace fw::qt {

namespace embedded {
std::span<const uint8_t> channel_js();
}

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The request's query fields, each value percent-decoded. The page end writes each field once.
std::map<std::string, QByteArray, std::less<>> query_fields(const QUrl& url) {
  std::map<std::string, QByteArray, std::less<>> fields;
  const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
  for (const QByteArray& field : query.split('&')) {
    const auto equals = field.indexOf('=');
    if (equals < 0) continue;
    fields.emplace(field.left(equals).toStdString(),
                   QByteArray::fromPercentEncoding(field.mid(equals + 1)));
  }
  return fields;
}

std::optional<std::uint32_t> number(const QByteArray& text) {
  bool ok = false;
  const uint value = text.toUInt(&ok);
  if (!ok) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Answers the request on the UI thread, unless the engine has given it up meanwhile (its
// document went away).
void reply(const std::shared_ptr<RuntimeState>& state, QPointer<QWebEngineUrlRequestJob> job,
           std::string text) {
  auto send = [job, text = std::move(text)] {
    if (!job) return;
    auto* buffer = new QBuffer(job.data());
    buffer->setData(QByteArray::fromStdString(text));
    job->reply(QByteArrayLiteral("text/plain;charset=utf-8"), buffer);
  };
  if (state->ui.current()) {
    send();
  } else {
    state->ui.post(std::move(send));
  }
}

// The call a request carries, or none when it is not a call of one of the runtime's windows.
std::optional<ipc::IncomingCall> call_of(QWebEngineUrlRequestJob* job, const RuntimeState& state) {
  if (job->requestMethod() != "GET") return std::nullopt;
  auto fields = query_fields(job->requestUrl());
  auto field = [&fields](std::string_view name) -> const QByteArray* {
    auto found = fields.find(name);
    return found == fields.end() ? nullptr : &found->second;
  };
  const QByteArray *window_name = field("w"), *key = field("k"), *raw = field("r"),
                   *body = field("b");
  if (!window_name || !key || !raw || !body) return std::nullopt;
  auto window = state.channel_windows.find(window_name->toStdString());
  if (window == state.channel_windows.end()) return std::nullopt;

  ipc::IncomingCall call;
  call.window = window->second.lock();
  if (!call.window) return std::nullopt;
  // The origin of the document that made the request, as the engine saw it; an opaque origin
  // reads "null", which matches nothing.
  call.frame_url = job->initiator().toString(QUrl::FullyEncoded).toStdString();
  // The engine does not say which frame asked; nothing decides on this flag.
  call.is_main_frame = false;
  call.invocation_key = key->toStdString();
  if (const QByteArray* command = field("c")) call.command = command->toStdString();
  if (*raw == "1") {
    auto bytes = QByteArray::fromBase64Encoding(
        *body, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) return std::nullopt;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.decoded.constData());
    call.body = ipc::RawBytes(data, data + bytes.decoded.size());
  } else {
    call.body = ipc::JsonText{body->toStdString()};
  }
  if (const QByteArray* id = field("m")) {
    const QByteArray *index = field("i"), *count = field("n");
    if (!index || !count || !number(*index) || !number(*count)) return std::nullopt;
    call.part = ipc::MessagePart{id->toStdString(), *number(*index), *number(*count)};
  } else if (!field("c")) {
    return std::nullopt;
  }
  return call;
}

}  // namespace

void register_channel_scheme() {
  QWebEngineUrlScheme channel(kChannelScheme);
  channel.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure, so that secure pages may call it; CORS-enabled, so that every page may request it
  // and the engine names the requesting origin.
  channel.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(channel);
}

std::string new_channel_window_name() {
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  std::string name;
  for (quint32 word : words) name += QString::number(word, 16).rightJustified(8, '0').toStdString();
  return name;
}

std::string channel_page_script(std::string_view window_name) {
  const auto source = embedded::channel_js();
  std::string script(reinterpret_cast<const char*>(source.data()), source.size());
  replace_all(script, "__FW_CHANNEL_BASE__",
              std::string(kChannelScheme) + "://" + kChannelHost + "/");
  replace_all(script, "__FW_CHANNEL_WINDOW__", window_name);
  replace_all(script, "__FW_MAX_MESSAGE_BYTES__", std::to_string(ipc::kMaxMessageBytes));
  replace_all(script, "__FW_PART_CHARS__", std::to_string(kChannelPartChars));
  return script;
}

ChannelSchemeHandler::ChannelSchemeHandler(std::shared_ptr<RuntimeState> state, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), state_(std::move(state)) {}

void ChannelSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  auto call = call_of(job, *state_);
  if (!call || !state_->host) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  QPointer<QWebEngineUrlRequestJob> held(job);
  call->resolver = ipc::InvokeResolver([held, state = state_](bool ok, nlohmann::json payload) {
    reply(
        state, held,
        (ok ? "1" : "0") + payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  });
  call->on_dropped = [held, state = state_] { reply(state, held, "-"); };
  state_->host->on_incoming_call(std::move(*call));
}

}  // namespace fw::qt
