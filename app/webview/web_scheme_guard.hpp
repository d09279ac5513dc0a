#pragma once
// What keeps a web page view to the web: an interceptor on the view's own profile that refuses
// every request whose scheme is not "http" or "https" ("file:", "data:", "ftp:" and the
// engine's own pages included; only the page the view was itself given as text passes once),
// and the translation of the engine's navigation kinds into
// WebNavigation values.
//
// QML (import Vorla.WebView), inside WebPageView:
//   WebEngineProfile { id: profile; offTheRecord: true }
//   WebSchemeGuard { profile: profile }

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <QtWebEngineCore/QWebEngineUrlRequestInterceptor>

#include "app/webview/web_navigation.hpp"

namespace vorla::app {

// Whether a request for `url` may go out: its scheme is exactly "http" or "https" (QUrl keeps
// schemes in lower case).
bool webSchemeAllowed(const QUrl& url);

class WebSchemeInterceptor final : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;
  // Requests refused so far.
  int refused() const { return refused_; }
  // Lets the next main-frame "data:" request through: the page the view itself was given as
  // text (loadHtml) and nothing else.
  void expectPageText() { ++expectedPageTexts_; }

 private:
  int refused_ = 0;
  int expectedPageTexts_ = 0;
};

class WebSchemeGuard : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The WebEngineProfile to guard; the guard installs its interceptor on it and removes it
  // when it goes first.
  Q_PROPERTY(QObject* profile READ profile WRITE setProfile NOTIFY profileChanged)

 public:
  explicit WebSchemeGuard(QObject* parent = nullptr);
  ~WebSchemeGuard() override;

  QObject* profile() const { return profile_; }
  void setProfile(QObject* profile);
  int refused() const { return interceptor_.refused(); }

  // Whether a navigation to `url` may go out at all (webSchemeAllowed).
  Q_INVOKABLE static bool allows(const QUrl& url) { return webSchemeAllowed(url); }
  // The view is about to load a page given as text: its one main-frame "data:" request goes.
  Q_INVOKABLE void expectPageText() { interceptor_.expectPageText(); }
  // The WebNavigation value of one of the engine's navigation kinds.
  Q_INVOKABLE static int navigationType(int engineType);

 Q_SIGNALS:
  void profileChanged();

 private:
  WebSchemeInterceptor interceptor_;
  QPointer<QObject> profile_;
};

}  // namespace vorla::app
