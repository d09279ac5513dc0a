#include "app/chatlist/chat_renames_saving.hpp"

#include <QCoreApplication>
#include <QQmlEngine>

namespace vorla::app {

ChatRenamesSaving& ChatRenamesSaving::shared() {
  static auto* saving = new ChatRenamesSaving(nullptr);
  return *saving;
}

ChatRenamesSaving* ChatRenamesSaving::create(QQmlEngine*, QJSEngine*) {
  ChatRenamesSaving* saving = &shared();
  QQmlEngine::setObjectOwnership(saving, QQmlEngine::CppOwnership);
  return saving;
}

QString ChatRenamesSaving::savingText() const {
  return QCoreApplication::translate("ChatRenamesSaving", "Saving\u2026");
}

int ChatRenamesSaving::begin(const QString& chatId, const QString& name) {
  const int mark = ++lastMark_;
  marks_.insert(chatId, mark);
  names_.insert(chatId, name);
  Q_EMIT changed();
  return mark;
}

void ChatRenamesSaving::end(const QString& chatId, int mark) {
  if (marks_.value(chatId) != mark) return;
  marks_.remove(chatId);
  names_.remove(chatId);
  Q_EMIT changed();
}

}  // namespace vorla::app
