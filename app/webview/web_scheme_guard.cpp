/*
 * Holds a profile's requests to the web schemes. The guard owns the interceptor and lends its
 * address to one profile at a time, taking it back on a change of profile or on destruction. The
 * interceptor blocks and counts what webSchemeAllowed turns down, apart from page texts announced
 * beforehand.
 */
#include "app/webview/web_scheme_guard.hpp"

#include <QtWebEngineCore/QWebEngineNavigationRequest>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

namespace vorla::app {

bool webSchemeAllowed(const QUrl& url) {
  const QString scheme = url.scheme();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void WebSchemeInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (webSchemeAllowed(info.requestUrl())) return;
  // With one page text expected, the first main-frame "data:" request passes and brings the count
  // to 0; a second is refused. A "data:" request from a subframe or an image is refused without
  // using up the count.
  if (expectedPageTexts_ > 0 && info.requestUrl().scheme() == QLatin1String("data") &&
      info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) {
    --expectedPageTexts_;
    return;
  }
  ++refused_;
  info.block(true);
}

WebSchemeGuard::WebSchemeGuard(QObject* parent) : QObject(parent) {}

// The interceptor is a member and dies with the guard, so the profile must let go of it first. If
// the profile went earlier, the QPointer is null and the cast gives null.
WebSchemeGuard::~WebSchemeGuard() {
  if (auto* profile = qobject_cast<QQuickWebEngineProfile*>(profile_.data())) profile->setUrlRequestInterceptor(nullptr);
}

void WebSchemeGuard::setProfile(QObject* profile) {
  if (profile == profile_) return;
  if (auto* old = qobject_cast<QQuickWebEngineProfile*>(profile_.data())) old->setUrlRequestInterceptor(nullptr);
  profile_ = profile;
  if (auto* guarded = qobject_cast<QQuickWebEngineProfile*>(profile)) guarded->setUrlRequestInterceptor(&interceptor_);
  Q_EMIT profileChanged();
}

// Mapped case by case, so WebNavigation's numbers don't depend on the engine's; a kind not listed
// becomes Other.
int WebSchemeGuard::navigationType(int engineType) {
  switch (engineType) {
    case QWebEngineNavigationRequest::LinkClickedNavigation:
      return web_navigation::LinkClicked;
    case QWebEngineNavigationRequest::TypedNavigation:
      return web_navigation::Typed;
    case QWebEngineNavigationRequest::FormSubmittedNavigation:
      return web_navigation::FormSubmitted;
    case QWebEngineNavigationRequest::BackForwardNavigation:
      return web_navigation::BackForward;
    case QWebEngineNavigationRequest::ReloadNavigation:
      return web_navigation::Reload;
    case QWebEngineNavigationRequest::RedirectNavigation:
      return web_navigation::Redirect;
    default:
      break;
  }
  return web_navigation::Other;
}

}  // namespace vorla::app
