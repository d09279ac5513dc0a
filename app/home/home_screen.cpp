#include "app/home/home_screen.hpp"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <vector>

#include "app/chat/chat_view_model.hpp"
#include "app/composer/drop_targets.hpp"
#include "app/home/model/feed_view_model.hpp"
#include "platform/qt/quick/key_hub.hpp"

namespace vorla::app {

bool isCommandPeriod(int key, std::uint32_t flags) {
  namespace k = platform::keyflags;
  return key == Qt::Key_Period && (flags & (k::shift | k::control | k::option | k::command)) == k::command;
}

HomeScreenState::HomeScreenState(QObject* parent) : QObject(parent) {}

HomeScreenState::~HomeScreenState() = default;

QObject* HomeScreenState::feedObject() const { return feed_.data(); }
void HomeScreenState::setFeedObject(QObject* feed) { setFeed(qobject_cast<FeedViewModel*>(feed)); }
QObject* HomeScreenState::chatObject() const { return chat_.data(); }
void HomeScreenState::setChatObject(QObject* chat) { setChat(qobject_cast<chat::ChatViewModel*>(chat)); }

void HomeScreenState::setFeed(FeedViewModel* feed) {
  if (feed_ == feed) return;
  feed_ = feed;
  connectFeed();
  Q_EMIT feedChanged();
  refreshEscape();
}

void HomeScreenState::setChat(chat::ChatViewModel* chat) {
  if (chat_ == chat) return;
  chat_ = chat;
  connectChat();
  Q_EMIT chatChanged();
  refreshEscape();
}

void HomeScreenState::connectFeed() {
  for (const auto& c : feedConnections_) disconnect(c);
  feedConnections_.clear();
  isShowingFeed_ = feed_ && feed_->isShowingFeed();
  if (!feed_) return;
  feedConnections_ << connect(feed_, &FeedViewModel::derivedChanged, this, &HomeScreenState::feedDerivedChanged)
                   << connect(feed_, &FeedViewModel::isChatInPanelChanged, this, &HomeScreenState::handOffComposerFocus)
                   << connect(feed_, &FeedViewModel::uiStateChanged, this, &HomeScreenState::refreshEscape)
                   << connect(feed_, &FeedViewModel::isChatSheetShownChanged, this, &HomeScreenState::refreshEscape);
}

void HomeScreenState::connectChat() {
  for (const auto& c : chatConnections_) disconnect(c);
  chatConnections_.clear();
  focusComposer_ = chat_ && chat_->uiState().focusComposer;
  if (!chat_) return;
  chatConnections_ << connect(chat_, &chat::ChatViewModel::uiStateChanged, this, &HomeScreenState::chatStateApplied)
                   << connect(chat_, &chat::ChatViewModel::isInputFocusedChanged, this, &HomeScreenState::refreshEscape);
}

void HomeScreenState::chatStateApplied() {
  const bool focus = chat_ && chat_->uiState().focusComposer;
  if (focus == focusComposer_) return;
  focusComposer_ = focus;
  handOffComposerFocus();
}

void HomeScreenState::feedDerivedChanged() {
  const bool showing = feed_ && feed_->isShowingFeed();
  if (showing == isShowingFeed_) return;
  isShowingFeed_ = showing;
  handOffComposerFocus();
}

void HomeScreenState::setCanAcquireFocus(bool can) {
  if (canAcquireFocus_ == can) return;
  canAcquireFocus_ = can;
  Q_EMIT canAcquireFocusChanged();
  handOffComposerFocus();
}

void HomeScreenState::setChatVisible(bool visible) {
  if (isChatVisible_ == visible) return;
  isChatVisible_ = visible;
  Q_EMIT isChatVisibleChanged();
  refreshEscape();
}

bool HomeScreenState::escapeGoesBack() const {
  return isChatVisible_ && feed_ && feed_->uiState().step == flowcoordinator::NotesFlowStep::FOCUS &&
         !feed_->isChatSheetShown() && !(chat_ && chat_->isInputFocused());
}

void HomeScreenState::refreshEscape() {
  const bool escape = escapeGoesBack();
  if (escape == escape_) return;
  escape_ = escape;
  Q_EMIT escapeGoesBackChanged();
}

void HomeScreenState::appeared() { handOffComposerFocus(); }

void HomeScreenState::handOffComposerFocus() {
  if (!feed_ || !chat_) return;
  if (!chat_->uiState().focusComposer || !canAcquireFocus_ || feed_->isChatInPanel()) return;
  if (!feed_->isShowingFeed()) {
    // Back to the feed first; the request stays and the feed showing runs this again.
    feed_->showFeed();
    return;
  }
  chat_->sharedActions()->consumeComposerFocus();
  QTimer::singleShot(0, this, [this] {
    if (feed_ && chat_ && feed_->isShowingFeed()) chat_->setInputFocused(true);
  });
}

void HomeScreenState::goBack(bool byCommandPeriod) {
  if (byCommandPeriod || !feed_ || feed_->path().empty()) return;
  feed_->pop({});
}

void HomeScreenState::receiveDrops(QObject* target) {
  auto* drop = qobject_cast<MacAttachmentDropTarget*>(target);
  if (drop == nullptr) return;
  // The intake delivers off the main thread: the files cross over to the chat, if the screen
  // and the chat are still there and the screen still takes drops.
  drop->setPerform([self = QPointer<HomeScreenState>(this)](const std::vector<std::filesystem::path>& paths) {
    QMetaObject::invokeMethod(qApp, [self, paths] {
      if (!self || !self->chat_ || !self->isChatVisible_) return;
      QList<QUrl> urls;
      for (const auto& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path.string()));
      self->chat_->dropFilesOnHome(urls);
    });
  });
}

void HomeScreenActions::dismissSendFailure(QObject* chat) const {
  auto* model = qobject_cast<chat::ChatViewModel*>(chat);
  if (!model) return;
  model->sharedActions()->dismissSendFailure();
  model->setInputFocused(true);
}

void HomeScreenActions::dismissNoteUpdateFailure(QObject* feed) const {
  if (auto* model = qobject_cast<FeedViewModel*>(feed)) model->dismissNoteUpdateFailure();
}

bool HomeScreenActions::isCommandPeriod(int key, int flags) const {
  return app::isCommandPeriod(key, static_cast<std::uint32_t>(flags));
}

}  // namespace vorla::app
