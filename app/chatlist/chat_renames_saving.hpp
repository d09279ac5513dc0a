#pragma once
// The renames on their way, for every place that shows a chat's title (the card's header, the
// sidebar's and the drawer's rows): from Save until the service answers, a chat's title reads
// the name it is being renamed to, marked as saving; once stored it reads that name, no longer
// marked, until the chat list and each chat screen showing the chat show it too (or, for one that
// never catches up, `kStoredHold` has passed), then the chat's own title follows; once refused
// the old title is back. One per process, main thread; `ChatRenameProgress` writes it, the chat
// list tells it what it lists, each chat's view model what its screen shows.
//
// QML (import Vorla.ChatList): ChatRenamesSaving.names[chatId] (the name, undefined while none
// is on its way or just stored), ChatRenamesSaving.saving[chatId] (true while on its way),
// ChatRenamesSaving.savingText ("Saving…")

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/async/timer_clock.hpp"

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
  Q_PROPERTY(QVariantMap saving READ saving NOTIFY changed)
  Q_PROPERTY(QString savingText READ savingText CONSTANT)

 public:
  static ChatRenamesSaving& shared();
  static ChatRenamesSaving* create(QQmlEngine*, QJSEngine*);

  // How long a stored name stands in for a chat list that does not show it.
  static constexpr std::chrono::seconds kStoredHold{10};

  QVariantMap names() const { return names_; }
  QVariantMap saving() const { return saving_; }
  QString savingText() const;
  // The name `chatId` shows for a rename on its way or just stored; empty while none.
  QString nameOf(const QString& chatId) const { return names_.value(chatId).toString(); }
  bool isSaving(const QString& chatId) const { return saving_.contains(chatId); }

  // A rename of `chatId` to `name` has begun; the returned mark ends it (a later rename of the
  // same chat takes its place, and the earlier one's end leaves it). Stored, the name stays
  // until the chat list shows it; refused, it goes.
  int begin(const QString& chatId, const QString& name);
  void end(const QString& chatId, int mark, bool stored);
  // The chat list now shows `title` for `chatId`.
  void listed(const QString& chatId, const QString& title);
  // A chat's own screen (its view model: the card's, the quick chat's) now shows `title` for
  // `chatId` (empty: no conversation). A stored name stands in until the list and every screen
  // showing that chat show it, so that a screen whose own state comes later never reads the old
  // title on the way. A screen gone shows nothing.
  void shownByScreen(const QObject* screen, const QString& chatId, const QString& title);

  // The clock `kStoredHold` runs on (the system's by default).
  void setClockForTesting(std::shared_ptr<platform::TimerClock> clock);

 Q_SIGNALS:
  void changed();

 private:
  // Not default-constructible, so that QML takes the one `create` gives.
  explicit ChatRenamesSaving(QObject* parent) : QObject(parent) {}

  void drop(const QString& chatId);
  // Whether the list and every screen showing `chatId` show the name held for it.
  bool caughtUp(const QString& chatId) const;
  platform::TimerClock& clock();

  QVariantMap names_;
  QVariantMap saving_;
  QMap<QString, int> marks_;
  // What the list last showed of each chat in `names_`.
  QMap<QString, QString> listed_;
  // What each chat screen shows: the chat's id and its title.
  QHash<const QObject*, QPair<QString, QString>> screens_;
  // The hold of each stored name.
  QMap<QString, std::uint64_t> holds_;
  QMap<QString, int> heldMarks_;
  int lastMark_ = 0;
  std::shared_ptr<platform::TimerClock> clock_;
};

}  // namespace vorla::app
