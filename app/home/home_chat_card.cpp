/*
 * Sizes the chat card, converts its growth phases to and from text, and runs them as a small state
 * machine held in one optional phase. The feed's sheet and panel flags, or a new feed, lead to
 * follow, which starts a card appearing or disappearing; cardLoaded and removalFinished then
 * complete those steps. Phase changes go through setPhase, which keeps the two signals in step
 * with the stored value. The on-screen count and the waiting action live in the feed, while the
 * last seen conversation is kept here to recognise a switch.
 */
#include "app/home/home_chat_card.hpp"

#include <algorithm>
#include <functional>

#include "app/chat/chat_view_model.hpp"
#include "app/home/model/feed_view_model.hpp"

namespace vorla::app {

// A column 1000 wide gives 800, one 700 wide gives 684, and one 10 wide gives 0 instead of -6.
double homeChatCardWidth(double detailWidth) { return std::max(0.0, std::min(detailWidth - 16, 800.0)); }

// The 24-point margin wins over the 440 minimum: a room of 1000 gives 700, 500 gives 440, and 400
// gives 376.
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
  // The strip only ever shortens the card: one 600 tall starts at 136, one 100 tall stays at 100.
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

HomeChatCardBook::HomeChatCardBook(QObject* parent) : HomeViewModels(parent) {
  // The base class signals a new feed after connecting it, so flags already set on that feed count
  // at once; losing the feed sends a standing card out.
  connect(this, &HomeViewModels::feedChanged, this, &HomeChatCardBook::follow);
}

HomeChatCardBook::~HomeChatCardBook() = default;

void HomeChatCardBook::connectFeed(QList<QMetaObject::Connection>& connections) {
  if (!feed()) return;
  connections << connect(feed(), &FeedViewModel::isChatSheetShownChanged, this, &HomeChatCardBook::follow)
              << connect(feed(), &FeedViewModel::isChatInPanelChanged, this, &HomeChatCardBook::follow);
}

void HomeChatCardBook::connectChat(QList<QMetaObject::Connection>& connections) {
  conversationId_.reset();
  if (!chat()) return;
  // The new chat's conversation becomes the baseline, so replacing the chat is not itself taken
  // for a switch.
  conversationId_ = chat()->uiState().rest().conversationId;
  connections << connect(chat(), &chat::ChatViewModel::uiStateChanged, this, &HomeChatCardBook::conversationMayHaveChanged);
}

bool HomeChatCardBook::wantsCard() const { return feed() && feed()->isChatSheetShown() && !feed()->isChatInPanel(); }

QString HomeChatCardBook::phaseName() const { return phase_ ? phaseText(*phase_) : QString(); }

void HomeChatCardBook::setPhase(std::optional<ChatGrowthPhase> phase) {
  if (phase_ == phase) return;
  const bool wasPresent = isPresent();
  phase_ = phase;
  // Presence changes only between no phase and some phase; appearing to shown emits phaseChanged
  // alone. The phase is stored first, so handlers of either signal read the new one.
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
  // A card told to close before it loaded is already disappearing, and a late call must not bring
  // it back.
  if (phase_ == ChatGrowthPhase::appearing) setPhase(ChatGrowthPhase::shown);
}

void HomeChatCardBook::removalFinished() {
  // If the card was wanted again during the transition it is shown by now, and the old
  // transition's end leaves it standing.
  if (phase_ == ChatGrowthPhase::disappearing) setPhase(std::nullopt);
}

void HomeChatCardBook::cardAppeared() {
  if (feed()) feed()->setChatCardsOnScreen(feed()->chatCardsOnScreen() + 1);
}

void HomeChatCardBook::cardDisappeared() {
  if (!feed()) return;
  const int left = std::max(0, feed()->chatCardsOnScreen() - 1);
  feed()->setChatCardsOnScreen(left);
  // With two cards counted, the first to leave brings the count to 1 and the action goes on
  // waiting.
  if (left > 0 || !feed()->hasAfterChatCard()) return;
  // Taken out before it runs: whatever it sets off, it runs this once.
  std::function<void()> action = feed()->takeAfterChatCard();
  feed()->setChatCardGone(true);
  if (action) action();
}

void HomeChatCardBook::close(bool byCommandPeriod) {
  if (byCommandPeriod || !feed()) return;
  feed()->closeChatCard();
}

void HomeChatCardBook::conversationMayHaveChanged() {
  if (!chat()) return;
  std::optional<std::string> next = chat()->uiState().rest().conversationId;
  if (next == conversationId_) return;
  const bool bothPresent = conversationId_.has_value() && next.has_value();
  // Stored even when nothing waits, so the next comparison starts from here. Going from A to none
  // and then to B is never a switch, as each step has one side empty.
  conversationId_ = std::move(next);
  if (!bothPresent || !feed() || !feed()->hasAfterChatCard()) return;
  feed()->dropAfterChatCard();
  feed()->setChatSheetShown(true);
}

}  // namespace vorla::app
