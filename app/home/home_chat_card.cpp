#include "app/home/home_chat_card.hpp"

#include <algorithm>
#include <functional>

#include "app/chat/chat_view_model.hpp"
#include "app/home/model/feed_view_model.hpp"

namespace vorla::app {

double homeChatCardWidth(double detailWidth) { return std::max(0.0, std::min(detailWidth - 16, 800.0)); }

double homeChatCardHeight(double room) { return std::max(0.0, std::min(std::max(room * 0.7, 440.0), room - 24)); }

std::optional<ChatGrowthPhase> chatGrowthPhaseNamed(const QString& name) {
  if (name == QLatin1String("appearing")) return ChatGrowthPhase::appearing;
  if (name == QLatin1String("shown")) return ChatGrowthPhase::shown;
  if (name == QLatin1String("disappearing")) return ChatGrowthPhase::disappearing;
  return std::nullopt;
}

namespace {

QString phaseText(ChatGrowthPhase phase) {
  switch (phase) {
    case ChatGrowthPhase::appearing:
      return QStringLiteral("appearing");
    case ChatGrowthPhase::shown:
      return QStringLiteral("shown");
    case ChatGrowthPhase::disappearing:
      return QStringLiteral("disappearing");
  }
  return {};
}

ChatGrowthPhase phaseOr(const QString& name) { return chatGrowthPhaseNamed(name).value_or(ChatGrowthPhase::shown); }

}  // namespace

double MacChatGrowth::visibleHeight(ChatGrowthPhase phase) const {
  if (phase != ChatGrowthPhase::shown && !reduceMotion && height > kChatCardStrip) return kChatCardStrip;
  return height;
}

double MacChatGrowth::opacity(ChatGrowthPhase phase) const {
  return reduceMotion && phase != ChatGrowthPhase::shown ? 0.0 : 1.0;
}

double MacChatGrowth::backdropOpacity(ChatGrowthPhase phase) { return phase == ChatGrowthPhase::shown ? 1.0 : 0.0; }

double HomeChatCardRules::growthHeight(const QString& phase, double height, bool reduceMotion) const {
  return MacChatGrowth{height, reduceMotion}.visibleHeight(phaseOr(phase));
}

HomeChatCardBook::HomeChatCardBook(QObject* parent) : QObject(parent) {}

HomeChatCardBook::~HomeChatCardBook() = default;

QObject* HomeChatCardBook::feedObject() const { return feed_.data(); }
void HomeChatCardBook::setFeedObject(QObject* feed) { setFeed(qobject_cast<FeedViewModel*>(feed)); }
QObject* HomeChatCardBook::chatObject() const { return chat_.data(); }
void HomeChatCardBook::setChatObject(QObject* chat) { setChat(qobject_cast<chat::ChatViewModel*>(chat)); }

void HomeChatCardBook::setFeed(FeedViewModel* feed) {
  if (feed_ == feed) return;
  disconnect(feedSheet_);
  disconnect(feedPanel_);
  feed_ = feed;
  if (feed_) {
    feedSheet_ = connect(feed_, &FeedViewModel::isChatSheetShownChanged, this, &HomeChatCardBook::follow);
    feedPanel_ = connect(feed_, &FeedViewModel::isChatInPanelChanged, this, &HomeChatCardBook::follow);
  }
  Q_EMIT feedChanged();
  follow();
}

void HomeChatCardBook::setChat(chat::ChatViewModel* chat) {
  if (chat_ == chat) return;
  disconnect(chatState_);
  chat_ = chat;
  conversationId_.reset();
  if (chat_) {
    conversationId_ = chat_->uiState().conversationId;
    chatState_ = connect(chat_, &chat::ChatViewModel::uiStateChanged, this, &HomeChatCardBook::conversationMayHaveChanged);
  }
  Q_EMIT chatChanged();
}

bool HomeChatCardBook::wantsCard() const { return feed_ && feed_->isChatSheetShown() && !feed_->isChatInPanel(); }

QString HomeChatCardBook::phaseName() const { return phase_ ? phaseText(*phase_) : QString(); }

void HomeChatCardBook::setPhase(std::optional<ChatGrowthPhase> phase) {
  if (phase_ == phase) return;
  const bool wasPresent = isPresent();
  phase_ = phase;
  if (wasPresent != isPresent()) Q_EMIT isPresentChanged();
  Q_EMIT phaseChanged();
}

void HomeChatCardBook::follow() {
  const bool wanted = wantsCard();
  if (wanted != wanted_) {
    wanted_ = wanted;
    Q_EMIT wantsCardChanged();
  }
  if (wanted) {
    // A card on its way out comes back as it is; none yet is made and grows.
    if (!phase_) {
      setPhase(ChatGrowthPhase::appearing);
    } else if (*phase_ == ChatGrowthPhase::disappearing) {
      setPhase(ChatGrowthPhase::shown);
    }
  } else if (phase_ && *phase_ != ChatGrowthPhase::disappearing) {
    setPhase(ChatGrowthPhase::disappearing);
  }
}

void HomeChatCardBook::cardLoaded() {
  if (phase_ == ChatGrowthPhase::appearing) setPhase(ChatGrowthPhase::shown);
}

void HomeChatCardBook::removalFinished() {
  if (phase_ == ChatGrowthPhase::disappearing) setPhase(std::nullopt);
}

void HomeChatCardBook::cardAppeared() {
  if (feed_) feed_->setChatCardsOnScreen(feed_->chatCardsOnScreen() + 1);
}

void HomeChatCardBook::cardDisappeared() {
  if (!feed_) return;
  const int left = std::max(0, feed_->chatCardsOnScreen() - 1);
  feed_->setChatCardsOnScreen(left);
  if (left > 0 || !feed_->hasAfterChatCard()) return;
  // Taken out before it runs: whatever it sets off, it runs this once.
  std::function<void()> action = feed_->takeAfterChatCard();
  feed_->setChatCardGone(true);
  if (action) action();
}

void HomeChatCardBook::close(bool byCommandPeriod) {
  if (byCommandPeriod || !feed_) return;
  feed_->closeChatCard();
}

void HomeChatCardBook::conversationMayHaveChanged() {
  if (!chat_) return;
  std::optional<std::string> next = chat_->uiState().conversationId;
  if (next == conversationId_) return;
  const bool bothPresent = conversationId_.has_value() && next.has_value();
  conversationId_ = std::move(next);
  if (!bothPresent || !feed_ || !feed_->hasAfterChatCard()) return;
  feed_->dropAfterChatCard();
  feed_->setChatSheetShown(true);
}

}  // namespace vorla::app
