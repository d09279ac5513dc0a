#pragma once
// The home chat card: the chat screen floating over the main window in a rounded panel at the
// bottom of the detail column, growing out of a 136-point strip as it opens and shrinking back
// into it as it closes.
//
// Rules without a window: the card's size (homeChatCardWidth, homeChatCardHeight) and what the
// growth transition shows in each phase (MacChatGrowth).
//
// HomeChatCardBook is the card's bookkeeping over the home feed's view model: whether a card
// stands on screen and in which phase, the cards counted on screen (cardAppeared,
// cardDisappeared: the last one leaving takes the waiting action out, marks the card gone and
// runs the action, so it runs once), the close action (Command-period never closes) and the
// conversation observer (a switch from one conversation to another while a close waits drops
// the waiting action and keeps the card; a switch to or from no conversation does not).
// Main thread.
//
// QML (import Vorla.Home):
//   HomeChatCardBook { id: book; feed: root.feed; chat: root.chat }
//   Loader { active: book.isPresent }  book.phase ("appearing", "shown", "disappearing")
//   book.cardLoaded(); book.removalFinished(); book.cardAppeared(); book.cardDisappeared()
//   book.close(false)
//   HomeChatCardRules.width(detailWidth), HomeChatCardRules.height(room),
//   HomeChatCardRules.growthHeight(phase, height, reduceMotion)

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

#include "app/chat/chat_view_model.hpp"
#include "app/home/home_view_models.hpp"
#include "app/home/model/feed_view_model.hpp"

namespace vorla::app {

// The card's width over a detail column `detailWidth` wide: min(detail − 16, 800), never negative.
double homeChatCardWidth(double detailWidth);
// The card's height in a layer `room` tall: min(max(room × 0.7, 440), room − 24), never negative.
double homeChatCardHeight(double room);

// The strip a card grows out of and shrinks into.
inline constexpr double kChatCardStrip = 136;

enum class ChatGrowthPhase { appearing, shown, disappearing };
// "appearing", "shown", "disappearing"; none for another text.
std::optional<ChatGrowthPhase> chatGrowthPhaseNamed(const QString& name);

// The growth transition of a card `height` tall.
struct MacChatGrowth {
  double height = 0;
  bool reduceMotion = false;

  // The visible part's height: the strip while not shown (without reduced motion, for a card
  // taller than the strip), else the full height.
  double visibleHeight(ChatGrowthPhase phase) const;
  // The content's opacity: 0 while not shown with reduced motion (the card fades), else 1.
  double opacity(ChatGrowthPhase phase) const;
  // The panel's opacity: 1 shown, 0 otherwise.
  static double backdropOpacity(ChatGrowthPhase phase);
};

class HomeChatCardRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE double width(double detailWidth) const { return homeChatCardWidth(detailWidth); }
  Q_INVOKABLE double height(double room) const { return homeChatCardHeight(room); }
  // An unknown phase counts as shown.
  Q_INVOKABLE double growthHeight(const QString& phase, double height, bool reduceMotion) const;
};

// feed and chat: the home feed's and the chat screen's view models (HomeViewModels).
class HomeChatCardBook : public vorla::app::HomeViewModels {
  Q_OBJECT
  QML_ELEMENT
  // A card is wanted: isChatSheetShown and not isChatInPanel.
  Q_PROPERTY(bool wantsCard READ wantsCard NOTIFY wantsCardChanged)
  // A card stands on screen (wanted, or leaving until its removal has finished).
  Q_PROPERTY(bool isPresent READ isPresent NOTIFY isPresentChanged)
  // "appearing" (made, not yet grown), "shown", "disappearing"; "" with no card.
  Q_PROPERTY(QString phase READ phaseName NOTIFY phaseChanged)

 public:
  explicit HomeChatCardBook(QObject* parent = nullptr);
  ~HomeChatCardBook() override;

  bool wantsCard() const;
  bool isPresent() const { return phase_.has_value(); }
  std::optional<ChatGrowthPhase> phase() const { return phase_; }
  QString phaseName() const;

  // The card was made: it grows to its full height.
  Q_INVOKABLE void cardLoaded();
  // The closing transition has run to its end: the card goes.
  Q_INVOKABLE void removalFinished();

  // A card's content came on screen: one more card counted.
  Q_INVOKABLE void cardAppeared();
  // A card's content left the screen: one fewer (never below 0); with none left, a waiting
  // action is taken out, the card marked gone and the action run.
  Q_INVOKABLE void cardDisappeared();
  // The card's close action: nothing for Command-period, else the feed's closeChatCard with
  // its default action.
  Q_INVOKABLE void close(bool byCommandPeriod);

 Q_SIGNALS:
  void wantsCardChanged();
  void isPresentChanged();
  void phaseChanged();

 protected:
  void connectFeed(QList<QMetaObject::Connection>& connections) override;
  void connectChat(QList<QMetaObject::Connection>& connections) override;

 private:
  void follow();
  void setPhase(std::optional<ChatGrowthPhase> phase);
  void conversationMayHaveChanged();

  std::optional<std::string> conversationId_;
  bool wanted_ = false;
  std::optional<ChatGrowthPhase> phase_;
};

}  // namespace vorla::app
