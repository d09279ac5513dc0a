#pragma once
// One rename alert's Save, for every alert that renames a chat (the sidebar's, the drawer's and
// the chat's own): from the press until the rename is stored (the alert closes; "Renamed" follows)
// or refused (the alert stays open and says so over the name as typed, ready for another try, and
// the screen reader says it too; a rename that cannot reach the service within its time limit is
// refused). While it saves, the alert takes no other Save, and the chat's title reads the new
// name marked as saving wherever it shows (`ChatRenamesSaving`) until the answer. Closing the
// alert otherwise (Cancel, Escape) leaves the rename going (a reader hears "Saving…"); a refusal
// then opens the alert again
// where it was, over the name as typed and saying so, when its owner still shows that chat and
// has no other alert up; else it shows as a toast over whatever the person is at.
// Main thread; the completion `begin` returns may be called on any thread, once.
//
// QML (import Vorla.ChatList): progress.isSaving, progress.failure ("" when none)

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <string>

namespace vorla::app {

class ChatRenameProgress : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("A rename alert's owner has one")
  Q_PROPERTY(bool isSaving READ isSaving NOTIFY changed)
  Q_PROPERTY(QString failure READ failure NOTIFY changed)

 public:
  using Done = std::function<void(bool stored)>;

  using QObject::QObject;

  bool isSaving() const { return isSaving_; }
  QString failure() const { return failure_; }

  // True when the name holds nothing but white space (the rename would do nothing).
  static bool isBlank(const QString& name);

  // Opens the alert again over `typed` for `chatId`; false where it cannot (the chat no longer
  // shown there, another alert up).
  using Reopen = std::function<bool(const QString& chatId, const QString& typed)>;

  // Save pressed for `chatId` with `typed`: saving, no failure, the title marked as saving. The
  // rename's completion: stored → `closeAlert`; refused → the failure shown here, or, when the
  // alert closed meanwhile, here again through `reopenAlert`, else the toast.
  Done begin(std::function<void()> closeAlert, const QString& chatId = {}, const QString& typed = {},
             Reopen reopenAlert = {});
  // The alert opened or closed: neither saving nor refused; a rename still on its way ends as
  // `begin` says.
  void reset();
  // The alert shown or closed (as `reset`, and whether it is up); closed while saving, the reader
  // is told "Saving…".
  void setShown(bool shown);

 Q_SIGNALS:
  void changed();

 private:
  void finish(int attempt, bool stored, const QString& chatId, const QString& typed, const Reopen& reopen);

  bool isSaving_ = false;
  QString failure_;
  // Each begin and reset adds one: a completion acts on the alert only while it holds its own.
  int attempt_ = 0;
  std::function<void()> closeAlert_;
  bool shown_ = false;
};

}  // namespace vorla::app
