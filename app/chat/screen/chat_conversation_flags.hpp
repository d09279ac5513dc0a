#pragma once
// What the chat view shares with its header, its options button and its two alerts: the rename
// alert is up while `isRenaming` (its field bound to `renameText`, which whoever opens the alert
// fills with the current name first) and saves through `saveRename`, which keeps it up until the
// name is stored and says so over the name when it is refused (`renameProgress`); the delete
// confirmation is up while `isConfirmingDelete`. The alerts clear their flag when they close.
// Main thread.
//
// QML (import Vorla.Chat.Screen): ChatConversationFlags { id: flags }; flags.isRenaming = true;
//   flags.saveRename(viewModel.sharedViewModel); flags.renameProgress.failure

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/chat/chat_shared_actions.hpp"
#include "app/chatlist/chat_rename_progress.hpp"

namespace vorla::app {

class ChatConversationFlags : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isRenaming READ isRenaming WRITE setRenaming NOTIFY isRenamingChanged)
  Q_PROPERTY(QString renameText READ renameText WRITE setRenameText NOTIFY renameTextChanged)
  Q_PROPERTY(bool isConfirmingDelete READ isConfirmingDelete WRITE setConfirmingDelete NOTIFY isConfirmingDeleteChanged)
  Q_PROPERTY(vorla::app::ChatRenameProgress* renameProgress READ renameProgress CONSTANT)

 public:
  using QObject::QObject;

  bool isRenaming() const { return isRenaming_; }
  // Opening and closing the alert both leave it neither saving nor refused.
  void setRenaming(bool value);
  QString renameText() const { return renameText_; }
  void setRenameText(const QString& text);
  bool isConfirmingDelete() const { return isConfirmingDelete_; }
  void setConfirmingDelete(bool value);
  ChatRenameProgress* renameProgress() const { return renameProgress_; }

  // "Save": the text as typed to the shared chat's rename (which trims it); a blank one renames
  // nothing and closes the alert at once. Nothing while a save is on its way.
  Q_INVOKABLE void saveRename(vorla::app::chat::ChatSharedActions* actions);

 Q_SIGNALS:
  void isRenamingChanged();
  void renameTextChanged();
  void isConfirmingDeleteChanged();

 private:
  bool isRenaming_ = false;
  QString renameText_;
  bool isConfirmingDelete_ = false;
  ChatRenameProgress* renameProgress_ = new ChatRenameProgress(this);
};

}  // namespace vorla::app
