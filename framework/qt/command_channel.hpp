#pragma once
// The command channel on Qt WebEngine: pages call through requests of an internal scheme, which
// the engine hands over together with the origin of the document that made them. The page end
// (page_scripts/channel.js) gives the page API the native function it expects.

#include <QWebEngineUrlSchemeHandler>
#include <memory>
#include <string>
#include <string_view>

#include "framework/qt/runtime_state.hpp"

namespace fw::qt {

// ipc://localhost: the form of the channel that the pages' security policy admits.
inline constexpr char kChannelScheme[] = "ipc";
inline constexpr char kChannelHost[] = "localhost";
// The longest body piece one request carries. Chromium takes URLs of up to 2 MiB; a request
// holds a piece and at most as much of the command name besides its few fields.
inline constexpr std::size_t kChannelPartChars = 1'000'000;

// Registers the scheme's properties with Qt WebEngine; must run before the Qt application exists.
void register_channel_scheme();

// A new name for a window's channel. The window's pages carry it in their requests so that the
// program knows which window called; the access check still judges each caller by its origin.
std::string new_channel_window_name();

// The page end of the channel, for the pages of the window named `window_name`.
std::string channel_page_script(std::string_view window_name);

class ChannelSchemeHandler final : public QWebEngineUrlSchemeHandler {
  Q_OBJECT

 public:
  explicit ChannelSchemeHandler(std::shared_ptr<RuntimeState> state, QObject* parent = nullptr);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  std::shared_ptr<RuntimeState> state_;
};

}  // namespace fw::qt
