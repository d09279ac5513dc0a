#pragma once
// The renames on their way, for every place that shows a chat's title (the card's header, the
// sidebar's and the drawer's rows): from Save until the service answers, a chat's title reads
// the name it is being renamed to, marked as saving; once stored the chat's own title follows,
// once refused the old title is back. One per process, main thread; `ChatRenameProgress` writes it.
//
// QML (import Vorla.ChatList): ChatRenamesSaving.names[chatId] (the name, undefined while none
// is on its way), ChatRenamesSaving.savingText ("Saving…")

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QQmlEngine;
class QJSEngine;
QT_END_NAMESPACE

namespace vorla::app {

class ChatRenamesSaving : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QVariantMap names READ names NOTIFY changed)
  Q_PROPERTY(QString savingText READ savingText CONSTANT)

 public:
  static ChatRenamesSaving& shared();
  static ChatRenamesSaving* create(QQmlEngine*, QJSEngine*);

  QVariantMap names() const { return names_; }
  QString savingText() const;
  // The name `chatId` is being renamed to; empty while none is on its way.
  QString nameOf(const QString& chatId) const { return names_.value(chatId).toString(); }

  // A rename of `chatId` to `name` has begun; the returned mark ends it (a later rename of the
  // same chat takes its place, and the earlier one's end leaves it).
  int begin(const QString& chatId, const QString& name);
  void end(const QString& chatId, int mark);

 Q_SIGNALS:
  void changed();

 private:
  // Not default-constructible, so that QML takes the one `create` gives.
  explicit ChatRenamesSaving(QObject* parent) : QObject(parent) {}

  QVariantMap names_;
  QMap<QString, int> marks_;
  int lastMark_ = 0;
};

}  // namespace vorla::app
