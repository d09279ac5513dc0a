/*
 * Keeps the open state of the rename alert and the delete confirmation, and carries a typed name
 * to the shared chat actions. Each setter returns early on an equal value, so a QML binding that
 * writes back what it read raises no second signal. saveRename passes along what the rename
 * progress makes of two closures, one closing the alert, the other reopening it.
 */
#include "app/chat/screen/chat_conversation_flags.hpp"

#include <QPointer>

namespace vorla::app {

void ChatConversationFlags::setRenaming(bool value) {
  if (isRenaming_ == value) return;
  isRenaming_ = value;
  // Told before the signal goes out, so a handler of isRenamingChanged already finds the progress
  // updated.
  renameProgress_->setShown(value);
  Q_EMIT isRenamingChanged();
}

void ChatConversationFlags::setRenameText(const QString& text) {
  if (renameText_ == text) return;
  renameText_ = text;
  Q_EMIT renameTextChanged();
}

void ChatConversationFlags::setConfirmingDelete(bool value) {
  if (isConfirmingDelete_ == value) return;
  isConfirmingDelete_ = value;
  Q_EMIT isConfirmingDeleteChanged();
}

void ChatConversationFlags::saveRename(chat::ChatSharedActions* actions) {
  if (renameProgress_->isSaving()) return;
  if (actions == nullptr || ChatRenameProgress::isBlank(renameText_)) {
    setRenaming(false);
    if (actions != nullptr) actions->renameConversation(renameText_);
    return;
  }
  // Taken now, since another chat may be displayed by the time the closure compares ids.
  const QString chatId = actions->displayedConversationId();
  QPointer<chat::ChatSharedActions> heldActions(actions);
  actions->renameConversation(
      renameText_, renameProgress_->begin([this] { setRenaming(false); }, chatId, renameText_,
                                          [this, heldActions](const QString& id, const QString& typed) {
                                            // Again while this chat is the one shown here.
                                            if (isRenaming_ || isConfirmingDelete_ || !heldActions ||
                                                heldActions->displayedConversationId() != id)
                                              return false;
                                            // Text first, so the alert opens on the typed name.
                                            setRenameText(typed);
                                            setRenaming(true);
                                            return true;
                                          }));
}

}  // namespace vorla::app
