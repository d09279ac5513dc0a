#include "app/chatlist/chat_rename_progress.hpp"

#include <QCoreApplication>
#include <QPointer>

#include <memory>
#include <utility>

#include "app/chatlist/chat_renames_saving.hpp"
#include "app/shell/mac_announcements.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/sharedviewmodel/chat/open_conversation_actions.hpp"

namespace vorla::app {

namespace {

using Texts = sharedviewmodel::OpenConversationActions;

void toastRefusal() { model::ToastManager::shared().showToast(Texts::RENAME_FAILED, Texts::FAILURE_ICON); }

}  // namespace

bool ChatRenameProgress::isBlank(const QString& name) { return platform::trim(name.toStdString()).empty(); }

ChatRenameProgress::Done ChatRenameProgress::begin(std::function<void()> closeAlert, const QString& chatId,
                                                   const QString& typed, Reopen reopenAlert) {
  const int attempt = ++attempt_;
  closeAlert_ = std::move(closeAlert);
  isSaving_ = true;
  failure_.clear();
  Q_EMIT changed();
  const QString name = QString::fromStdString(platform::trim(typed.toStdString()));
  const int mark = chatId.isEmpty() ? 0 : ChatRenamesSaving::shared().begin(chatId, name);
  // Read on the main thread only.
  auto self = std::make_shared<QPointer<ChatRenameProgress>>(this);
  return [self, attempt, chatId, typed, mark, reopen = std::move(reopenAlert)](bool stored) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, attempt, stored, chatId, typed, mark, reopen] {
          if (mark != 0) ChatRenamesSaving::shared().end(chatId, mark, stored);
          if (*self) {
            (*self)->finish(attempt, stored, chatId, typed, reopen);
          } else if (!stored) {
            toastRefusal();
          }
        },
        Qt::QueuedConnection);
  };
}

void ChatRenameProgress::reset() {
  ++attempt_;
  closeAlert_ = nullptr;
  if (!isSaving_ && failure_.isEmpty()) return;
  isSaving_ = false;
  failure_.clear();
  Q_EMIT changed();
}

void ChatRenameProgress::setShown(bool shown) {
  // Closed with its Save on its way: the spinner goes with the alert, so the reader is told.
  const bool leftSaving = shown_ && !shown && isSaving_;
  shown_ = shown;
  reset();
  if (leftSaving) MacAnnouncements::announce(ChatRenamesSaving::shared().savingText());
}

void ChatRenameProgress::finish(int attempt, bool stored, const QString& chatId, const QString& typed,
                                const Reopen& reopen) {
  bool reopened = false;
  if (attempt != attempt_) {
    if (stored) return;
    // Closed meanwhile: said where it was asked, when that place still shows the chat.
    if (shown_ || !reopen || !reopen(chatId, typed)) {
      toastRefusal();
      return;
    }
    reopened = true;
  }
  isSaving_ = false;
  if (!stored) {
    failure_ = QString::fromUtf8(Texts::RENAME_FAILED);
    Q_EMIT changed();
    // Said as it shows, for whoever hears the alert rather than sees it; an alert opening with it
    // says it as it opens.
    if (!reopened) MacAnnouncements::announce(failure_);
    return;
  }
  Q_EMIT changed();
  auto close = std::exchange(closeAlert_, nullptr);
  if (close) close();
}

}  // namespace vorla::app
