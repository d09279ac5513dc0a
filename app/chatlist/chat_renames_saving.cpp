/*
 * Keeps the name each chat shows while its rename is under way and shortly after. `begin` records
 * the name under a fresh mark and `end` accepts only the chat's latest mark. A refused name is
 * dropped at once, a stored one when `listed` and `shownByScreen` report it everywhere or the hold
 * timer runs out. A chat has a mark or a hold, not both, and `drop` clears what remains.
 */
#include "app/chatlist/chat_renames_saving.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>

#include <utility>

namespace vorla::app {

ChatRenamesSaving& ChatRenamesSaving::shared() {
  // Never deleted, so the reference stays valid until the process ends.
  static auto* saving = new ChatRenamesSaving(nullptr);
  return *saving;
}

ChatRenamesSaving* ChatRenamesSaving::create(QQmlEngine*, QJSEngine*) {
  ChatRenamesSaving* saving = &shared();
  // Without this the QML engine would own the singleton and delete it along with itself.
  QQmlEngine::setObjectOwnership(saving, QQmlEngine::CppOwnership);
  return saving;
}

QString ChatRenamesSaving::savingText() const {
  return QCoreApplication::translate("ChatRenamesSaving", "Saving\u2026");
}

int ChatRenamesSaving::begin(const QString& chatId, const QString& name) {
  // Marks start at 1, so the 0 that a lookup gives for an unknown chat matches no rename.
  const int mark = ++lastMark_;
  if (holds_.contains(chatId)) clock().cancelTimer(holds_.take(chatId));
  marks_.insert(chatId, mark);
  names_.insert(chatId, name);
  saving_.insert(chatId, true);
  Q_EMIT changed();
  return mark;
}

void ChatRenamesSaving::end(const QString& chatId, int mark, bool stored) {
  // If marks 1 and 2 were begun for one chat, ending 1 does nothing and only 2 settles the name.
  if (marks_.value(chatId) != mark) return;
  marks_.remove(chatId);
  saving_.remove(chatId);
  // Stored while the list and the chat's screens already show it, or refused: the chat's own
  // title is the one to show.
  if (!stored || caughtUp(chatId)) {
    drop(chatId);
    return;
  }
  // Stored ahead of the list: the stored name stands in until the list shows it, so that no
  // place reads the old title on the way.
  const QPointer<ChatRenamesSaving> self(this);
  heldMarks_.insert(chatId, mark);
  holds_.insert(chatId, clock().schedule(clock().now() + kStoredHold, [self, chatId, mark] {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [self, chatId, mark] {
          // Checked again on the main thread: between the timer firing and this call, the name may
          // have been dropped or a newer rename may have replaced the hold.
          if (self && self->holds_.contains(chatId) && self->heldMarks_.value(chatId) == mark) self->drop(chatId);
        },
        Qt::QueuedConnection);
  }));
  Q_EMIT changed();
}

void ChatRenamesSaving::listed(const QString& chatId, const QString& title) {
  if (!names_.contains(chatId)) return;
  listed_.insert(chatId, title);
  // While the rename is under way the title is only recorded; `end` weighs it later.
  if (!marks_.contains(chatId) && caughtUp(chatId)) drop(chatId);
}

void ChatRenamesSaving::shownByScreen(const QObject* screen, const QString& chatId, const QString& title) {
  if (screen == nullptr) return;
  if (!screens_.contains(screen)) {
    // The dying screen serves only as a key here. Its removal can settle a name it alone was
    // holding back.
    connect(screen, &QObject::destroyed, this, [this, screen] {
      const QString left = screens_.take(screen).first;
      if (names_.contains(left) && !marks_.contains(left) && caughtUp(left)) drop(left);
    });
  }
  const QString before = screens_.value(screen).first;
  screens_.insert(screen, {chatId, title});
  // The chat it showed before, or the one it shows now, may have caught up.
  for (const QString& chat : {before, chatId}) {
    if (!chat.isEmpty() && names_.contains(chat) && !marks_.contains(chat) && caughtUp(chat)) drop(chat);
  }
}

bool ChatRenamesSaving::caughtUp(const QString& chatId) const {
  const QString name = names_.value(chatId).toString();
  // A chat the list has not reported since its rename began reads as empty here, so it has not
  // caught up.
  if (listed_.value(chatId) != name) return false;
  for (auto each = screens_.cbegin(); each != screens_.cend(); ++each) {
    if (each->first == chatId && each->second != name) return false;
  }
  return true;
}

void ChatRenamesSaving::drop(const QString& chatId) {
  if (holds_.contains(chatId)) clock().cancelTimer(holds_.take(chatId));
  names_.remove(chatId);
  saving_.remove(chatId);
  listed_.remove(chatId);
  heldMarks_.remove(chatId);
  Q_EMIT changed();
}

void ChatRenamesSaving::setClockForTesting(std::shared_ptr<platform::TimerClock> clock) { clock_ = std::move(clock); }

platform::TimerClock& ChatRenamesSaving::clock() {
  if (!clock_) clock_ = platform::systemTimerClock();
  return *clock_;
}

}  // namespace vorla::app
