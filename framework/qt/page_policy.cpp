#include "framework/qt/page_policy.hpp"

#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <algorithm>

namespace fw::qt {

std::vector<PermissionKind> permission_kinds(QWebEnginePage::Feature feature) {
  switch (feature) {
    case QWebEnginePage::MediaAudioCapture:
      return {PermissionKind::Microphone};
    case QWebEnginePage::MediaVideoCapture:
      return {PermissionKind::Camera};
    case QWebEnginePage::MediaAudioVideoCapture:
      return {PermissionKind::Microphone, PermissionKind::Camera};
    case QWebEnginePage::Geolocation:
      return {PermissionKind::Geolocation};
    case QWebEnginePage::Notifications:
      return {PermissionKind::Notifications};
    default:
      return {PermissionKind::Other};
  }
}

namespace {

// Stops a local document whose frame has an ancestor of another origin before its own scripts
// run; the navigation hook sees only the main frame. In a world of its own, so that no page can
// change what it reads.
QWebEngineScript local_frame_guard(const QString& local_origin) {
  QWebEngineScript script;
  script.setName(QStringLiteral("fw-local-frame-guard"));
  script.setSourceCode(
      QStringLiteral("(function () { const local = '%1';"
                     " if (window === window.top || location.origin !== local) return;"
                     " const ancestors = Array.from(location.ancestorOrigins);"
                     " if (ancestors.every((origin) => origin === local)) return;"
                     " window.stop();"
                     " console.warn('a local page was refused inside a frame of another page: '"
                     " + location.href); })();")
          .arg(local_origin));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::ApplicationWorld);
  script.setRunsOnSubFrames(true);
  return script;
}

}  // namespace

PolicyPage::PolicyPage(QWebEngineProfile* profile, PagePolicy policy, QObject* parent)
    : QWebEnginePage(profile, parent), policy_(std::move(policy)) {
  scripts().insert(local_frame_guard(policy_.local_scheme + "://" + policy_.local_host));
  connect(this, &QWebEnginePage::featurePermissionRequested, this,
          &PolicyPage::on_feature_permission);
  // The runtime builds no popup windows, so a new-window request never opens one whatever the
  // handler answers; the handler still learns about it (to hand the URL elsewhere).
  connect(this, &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& request) {
            if (policy_.on_new_window) {
              (void)policy_.on_new_window(request.requestedUrl().toEncoded().toStdString());
            }
          });
}

bool PolicyPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool main_frame) {
  // The engine applies no framing policy from a page's <meta> (and Qt's scheme replies carry no
  // headers), so a local page is kept out of another page's frames here: it loads in a frame
  // only while the main frame shows a local page too. The frames between are checked by
  // local_frame_guard in the document itself.
  if (!main_frame && is_local(url) && !is_local(this->url())) {
    qWarning("a local page was refused inside a frame of another page: %s",
             qUtf8Printable(url.toString()));
    return false;
  }
  // The handler judges what the main frame shows; frames load as their page asks. The URL goes
  // over fully encoded (an IDNA host in its ASCII form), as a URL parser would serialise it.
  if (!main_frame) return true;
  return !policy_.on_navigation || policy_.on_navigation(url.toEncoded().toStdString());
}

bool PolicyPage::is_local(const QUrl& url) const {
  return url.scheme() == policy_.local_scheme && url.host() == policy_.local_host;
}

QWebEnginePage* PolicyPage::createWindow(WebWindowType) { return nullptr; }

void PolicyPage::on_feature_permission(const QUrl& origin, Feature feature) {
  auto kinds = permission_kinds(feature);
  bool allowed = policy_.on_permission && std::all_of(kinds.begin(), kinds.end(), [&](auto kind) {
                   return policy_.on_permission(kind) == PermissionResponse::Allow;
                 });
  // Default has no prompt to fall back on here: it denies like Deny.
  setFeaturePermission(origin, feature, allowed ? PermissionGrantedByUser : PermissionDeniedByUser);
}

}  // namespace fw::qt
