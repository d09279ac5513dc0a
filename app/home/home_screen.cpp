#include "app/home/home_screen.hpp"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <utility>
#include <vector>

#include "app/chat/chat_view_model.hpp"
#include "app/composer/drop_targets.hpp"
#include "app/home/keyboard_hand_off.hpp"
#include "app/home/model/feed_view_model.hpp"
#include "platform/qt/quick/key_hub.hpp"

namespace vorla::app {

namespace {

// Whether the keyboard of `window` lies in the home's chat card.
bool keyboardInTheCard(const QQuickWindow* window) {
  for (const QQuickItem* at = window != nullptr ? window->activeFocusItem() : nullptr; at != nullptr; at = at->parentItem()) {
    if (at->objectName() == QLatin1String("homeChatCard")) return true;
  }
  return false;
}

}  // namespace

bool isCommandPeriod(int key, std::uint32_t flags) {
  namespace k = platform::keyflags;
  return key == Qt::Key_Period && (flags & (k::shift | k::control | k::option | k::command)) == k::command;
}

HomeScreenState::HomeScreenState(QObject* parent) : HomeViewModels(parent) {
  connect(this, &HomeViewModels::feedChanged, this, &HomeScreenState::refreshEscape);
  connect(this, &HomeViewModels::chatChanged, this, &HomeScreenState::refreshEscape);
}

HomeScreenState::~HomeScreenState() = default;

void HomeScreenState::connectFeed(QList<QMetaObject::Connection>& connections) {
  isShowingFeed_ = feed() && feed()->isShowingFeed();
  if (!feed()) return;
  connections << connect(feed(), &FeedViewModel::derivedChanged, this, &HomeScreenState::feedDerivedChanged)
              << connect(feed(), &FeedViewModel::isChatInPanelChanged, this, &HomeScreenState::handOffComposerFocus)
              << connect(feed(), &FeedViewModel::uiStateChanged, this, &HomeScreenState::refreshEscape)
              << connect(feed(), &FeedViewModel::uiStateChanged, this, &HomeScreenState::keyboardToTheBar)
              << connect(feed(), &FeedViewModel::isChatSheetShownChanged, this, &HomeScreenState::refreshEscape)
              << connect(feed(), &FeedViewModel::isChatSheetShownChanged, this, &HomeScreenState::chatSheetShownChanged);
}

void HomeScreenState::connectChat(QList<QMetaObject::Connection>& connections) {
  focusComposer_ = chat() && chat()->uiState().rest().focusComposer;
  if (!chat()) return;
  connections << connect(chat(), &chat::ChatViewModel::uiStateChanged, this, &HomeScreenState::chatStateApplied)
              << connect(chat(), &chat::ChatViewModel::isInputFocusedChanged, this, &HomeScreenState::refreshEscape)
              << connect(chat(), &chat::ChatViewModel::isInputFocusedChanged, this,
                         &HomeScreenState::chatInputFocusChanged);
}

void HomeScreenState::chatInputFocusChanged() {
  // While the card shows, the chat's flag is its composer's: the card stands over the bar.
  if (feed() && chat() && feed()->isChatSheetShown()) cardHeldKeyboard_ = chat()->isInputFocused();
}

void HomeScreenState::chatSheetShownChanged() {
  if (!feed() || !chat()) return;
  if (feed()->isChatSheetShown()) {
    cardHeldKeyboard_ = chat()->isInputFocused();
    barTakesKeyboard_ = false;
    return;
  }
  // The card closes however it was asked to (its close button, Back, Escape): it gives up the
  // keyboard it held (in its composer, or on one of its controls: its close button by the keys),
  // and the home's bar beneath takes it, so that typing goes on there: at once, and again once
  // the close has settled (the chat no longer shown), then no more.
  barTakesKeyboard_ = std::exchange(cardHeldKeyboard_, false) || keyboardInTheCard(keyboardWindowOf(this));
  QTimer::singleShot(0, this, [this] { keyboardToTheBar(); });
}

void HomeScreenState::keyboardToTheBar() {
  if (!barTakesKeyboard_ || !feed() || !chat() || feed()->isChatSheetShown()) return;
  if (!feed()->isChatShown()) barTakesKeyboard_ = false;
  // Never out of a list or a field the keyboard was taken to meanwhile (the sidebar's list, its
  // search): the close's keyboard is then spent.
  if (keyboardStaysWhereItIs(keyboardWindowOf(this))) {
    barTakesKeyboard_ = false;
    return;
  }
  if (canAcquireFocus_) chat()->refocusInput();
}


void HomeScreenState::chatStateApplied() {
  const bool focus = chat() && chat()->uiState().rest().focusComposer;
  if (focus == focusComposer_) return;
  focusComposer_ = focus;
  handOffComposerFocus();
}

void HomeScreenState::feedDerivedChanged() {
  const bool showing = feed() && feed()->isShowingFeed();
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
  return isChatVisible_ && feed() && feed()->uiState().step == flowcoordinator::NotesFlowStep::FOCUS &&
         !feed()->isChatSheetShown() && !(chat() && chat()->isInputFocused());
}

void HomeScreenState::refreshEscape() {
  const bool escape = escapeGoesBack();
  if (escape == escape_) return;
  escape_ = escape;
  Q_EMIT escapeGoesBackChanged();
}

void HomeScreenState::appeared() { handOffComposerFocus(); }

void HomeScreenState::handOffComposerFocus() {
  if (!feed() || !chat()) return;
  if (!chat()->uiState().rest().focusComposer || !canAcquireFocus_ || feed()->isChatInPanel()) return;
  if (!feed()->isShowingFeed()) {
    // Back to the feed first; the request stays and the feed showing runs this again.
    feed()->showFeed();
    return;
  }
  chat()->sharedActions()->consumeComposerFocus();
  QTimer::singleShot(0, this, [this] {
    if (feed() && chat() && feed()->isShowingFeed()) chat()->setInputFocused(true);
  });
}

void HomeScreenState::goBack(bool byCommandPeriod) {
  if (byCommandPeriod || !feed() || feed()->path().empty()) return;
  feed()->pop({});
}

void HomeScreenState::receiveDrops(QObject* target) {
  auto* drop = qobject_cast<MacAttachmentDropTarget*>(target);
  if (drop == nullptr) return;
  // The intake delivers off the main thread: the files cross over to the chat, if the screen
  // and the chat are still there and the screen still takes drops.
  drop->setPerform([self = QPointer<HomeScreenState>(this)](const std::vector<std::filesystem::path>& paths) {
    QMetaObject::invokeMethod(qApp, [self, paths] {
      if (!self || !self->chat() || !self->isChatVisible_) return;
      QList<QUrl> urls;
      for (const auto& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path.string()));
      self->chat()->dropFilesOnHome(urls);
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
