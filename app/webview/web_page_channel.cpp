/*
 * Links a page to the application through a web channel holding one object, the post box. What the
 * page posts leaves the box as its posted signal and is passed on as messageReceived. The view is
 * reached only through property names and invoked methods, so it is handled as a plain QObject.
 */
#include "app/webview/web_page_channel.hpp"

#include <QFile>
#include <QQmlWebChannel>
#include <QWebEngineScript>

namespace vorla::app {

namespace {

QString resourceText(const QString& path) {
  QFile file(path);
  // A resource that cannot be opened gives an empty string, and the script is then inserted with
  // no source.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

QWebEngineScript pageScript(const QString& name, const QString& source) {
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(source);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  // The main world is the one the page's own scripts run in, so they can see what this script
  // defines; frames inside the page don't get it.
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  return script;
}

}  // namespace

WebPageChannel::WebPageChannel(QObject* parent) : QObject(parent), box_(new WebPagePostBox(this)) {
  connect(box_, &WebPagePostBox::posted, this, &WebPageChannel::messageReceived);
}

WebPageChannel::~WebPageChannel() = default;

void WebPageChannel::setView(QObject* view) {
  // Null, the same view again, or another view while the first lives: nothing changes and no
  // signal goes out.
  if (view == view_ || view == nullptr || view_ != nullptr) return;
  view_ = view;
  channel_ = new QQmlWebChannel(this);
  channel_->registerObject(QStringLiteral("appChannel"), box_);
  view->setProperty("webChannel", QVariant::fromValue(channel_));
  // A view without a userScripts object gets the channel but neither script.
  if (QObject* scripts = view->property("userScripts").value<QObject*>()) {
    QMetaObject::invokeMethod(
        scripts, "insert",
        Q_ARG(QWebEngineScript, pageScript(QStringLiteral("appChannelLibrary"),
                                           resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")))));
    QMetaObject::invokeMethod(
        scripts, "insert",
        Q_ARG(QWebEngineScript, pageScript(QStringLiteral("appChannel"),
                                           resourceText(QStringLiteral(":/Vorla/WebView/qml/app_channel.js")))));
  }
  Q_EMIT viewChanged();
}

}  // namespace vorla::app
