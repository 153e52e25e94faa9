#pragma once
// What a web page may load, open and use: navigation, new-window and permission requests go to
// the window's handlers and the runtime host.

#include <QWebEnginePage>
#include <functional>
#include <vector>

#include "framework/core/runtime.hpp"
#include "framework/core/window.hpp"

namespace fw::qt {

struct PagePolicy {
  NavigationHandler on_navigation;                                  // none: every navigation loads
  NewWindowHandler on_new_window;                                   // none: deny
  std::function<PermissionResponse(PermissionKind)> on_permission;  // none: deny
  // The application's local pages, <scheme>://<host>: kept out of other pages' frames.
  QString local_scheme;
  QString local_host;
};

// The kinds a permission request asks for; a camera-and-microphone request asks for both.
std::vector<PermissionKind> permission_kinds(QWebEnginePage::Feature feature);

class PolicyPage final : public QWebEnginePage {
  Q_OBJECT

 public:
  PolicyPage(QWebEngineProfile* profile, PagePolicy policy, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  void on_feature_permission(const QUrl& origin, Feature feature);
  bool is_local(const QUrl& url) const;

  PagePolicy policy_;
};

}  // namespace fw::qt
