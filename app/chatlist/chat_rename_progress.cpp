#include "app/chatlist/chat_rename_progress.hpp"

#include <QCoreApplication>
#include <QPointer>

#include <memory>
#include <utility>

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

ChatRenameProgress::Done ChatRenameProgress::begin(std::function<void()> closeAlert) {
  const int attempt = ++attempt_;
  closeAlert_ = std::move(closeAlert);
  isSaving_ = true;
  failure_.clear();
  Q_EMIT changed();
  // Read on the main thread only.
  auto self = std::make_shared<QPointer<ChatRenameProgress>>(this);
  return [self, attempt](bool stored) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, attempt, stored] {
          if (*self) {
            (*self)->finish(attempt, stored);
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

void ChatRenameProgress::finish(int attempt, bool stored) {
  if (attempt != attempt_) {
    if (!stored) toastRefusal();
    return;
  }
  isSaving_ = false;
  if (!stored) {
    failure_ = QString::fromUtf8(Texts::RENAME_FAILED);
    Q_EMIT changed();
    // Said as it shows, for whoever hears the alert rather than sees it.
    MacAnnouncements::announce(failure_);
    return;
  }
  Q_EMIT changed();
  auto close = std::exchange(closeAlert_, nullptr);
  if (close) close();
}

}  // namespace vorla::app
