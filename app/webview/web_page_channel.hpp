#pragma once
// The one channel from a web page to the application (import Vorla.WebView): given a web engine
// view, it puts a web channel on it with a single object, whose only method `post(name, body)`
// becomes `messageReceived`, and the page scripts that make `window.postAppMessage(name, body)`
// before the page's own scripts run. Nothing else of the application is reachable from the page.
// Main thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlWebChannel;

namespace vorla::app {

// What the page sees of the application: one method.
class WebPagePostBox : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  Q_INVOKABLE void post(const QString& name, const QVariant& body) { Q_EMIT posted(name, body); }

 Q_SIGNALS:
  void posted(const QString& name, const QVariant& body);
};

class WebPageChannel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The WebEngineView the channel is put on (once; a later view is refused).
  Q_PROPERTY(QObject* view READ view WRITE setView NOTIFY viewChanged)

 public:
  explicit WebPageChannel(QObject* parent = nullptr);
  ~WebPageChannel() override;

  QObject* view() const { return view_; }
  void setView(QObject* view);

 Q_SIGNALS:
  void viewChanged();
  void messageReceived(const QString& name, const QVariant& body);

 private:
  QPointer<QObject> view_;
  WebPagePostBox* box_;
  QQmlWebChannel* channel_ = nullptr;
};

}  // namespace vorla::app
