#pragma once
// The application's embedded pages under its local scheme. Qt WebEngine 6.4's scheme replies
// carry no response headers, so a page's content security policy travels inside the page.

#include <QWebEngineUrlSchemeHandler>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/qt/runtime_state.hpp"

namespace fw::qt {

// Registers the scheme's properties with Qt WebEngine; must run before the Qt application exists.
void register_asset_scheme_name(const std::string& scheme);

// `html` with one <meta http-equiv="Content-Security-Policy"> per Content-Security-Policy header
// of `headers`, placed right after the <head> tag so that it is in force before any script.
// Without a <head> tag the policies go first (after a doctype), where the parser's implied head
// takes them.
std::string with_policy_meta(std::string_view html,
                             const std::vector<std::pair<std::string, std::string>>& headers);

class AssetSchemeHandler final : public QWebEngineUrlSchemeHandler {
  Q_OBJECT

 public:
  explicit AssetSchemeHandler(std::shared_ptr<RuntimeState> state, QObject* parent = nullptr);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  std::shared_ptr<RuntimeState> state_;
};

}  // namespace fw::qt
