#pragma once
// How the message list scrolls: the list reports every event that matters for scrolling to its
// one ChatMessageListScrollState and performs the scrolls it asks for through the
// ChatMessageScrollActions it implements. A conversation that opens is pinned to its newest end;
// a sent message is parked at the top while the reply streams in below it (the response runway);
// scrolling up by hand stops everything scrolling by itself and shows the scroll-to-bottom
// button; a target message is landed on with a short timed sequence of scrolls. The reading
// place (what the user is reading, for the next launch) is measured here too.
//
// Main thread only; the tasks run on the main thread (platform::MainTaskSlot) and hold the state
// weakly, so make the state with std::make_shared.

#include <QRectF>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat_scroll_key.hpp"
#include "platform/qt/main_task.hpp"
#include "platform/qt/quick/scroll_geometry.hpp"

namespace vorla::app {

enum class ChatMessageScrollIntent { bottomPinned, responseRunway, responseSettled, userScrolledAway };

enum class ChatScrollPhase { idle, tracking, interacting, decelerating, animating };
// Tracking, interacting and decelerating.
bool isUserDriven(ChatScrollPhase phase);

struct ChatMessageScrollEdgeState {
  bool isAtBottom = false;
  bool isAboveBottom = false;
  bool isPastEnd = false;
  bool isNearBottom = false;
  bool isFlushWithBottom = false;
  double viewportHeight = 0;
  double contentHeight = 0;
  bool operator==(const ChatMessageScrollEdgeState&) const = default;
};

// The edge state of `geometry` with the list's bottom inset `inset`: within 44 points of the
// newest end counts as at (and near) the bottom, more than 44 above as above it, more than 44
// beyond as past it; flush within 1 point; the viewport height is rounded, halves away from 0.
ChatMessageScrollEdgeState chatEdgeState(const platform::ScrollGeometry& geometry, double inset);

// Where the user is reading: the ids of the rows at least partly visible from the reading top
// (the visible top plus the top inset) to the visible bottom, topmost first, and how far the
// first one's top lies above the reading top (whole points, never negative); empty with 0 when
// the newest end is in view.
struct ChatReadingView {
  std::vector<std::string> visibleIds;
  double topOffset = 0;
  bool isEndInView = false;
  bool operator==(const ChatReadingView&) const = default;
};

// The scrolls the list performs on request.
class ChatMessageScrollActions {
 public:
  virtual ~ChatMessageScrollActions() = default;
  virtual void scrollToLatestInstantly() = 0;
  // Eased (0.25 s ease-out): the jump to the newest end.
  virtual void scrollToLatestEdge() = 0;
  // The row of `messageId` with its top at the top of the viewport: a 0.72 s spring (damping
  // 0.94), or at once while the system reduces motion.
  virtual void scrollMessageToTopAnimated(const std::string& messageId) = 0;
  virtual void scrollMessageToTopInstantly(const std::string& messageId) = 0;
  // To the offset `y` (the geometry's measure), at once.
  virtual void scrollToOffsetInstantly(double y) = 0;
  virtual void scrollToTopEdge() = 0;
};
using ChatScrollActionsRef = std::shared_ptr<ChatMessageScrollActions>;

class ChatMessageListScrollState : public std::enable_shared_from_this<ChatMessageListScrollState> {
 public:
  static constexpr std::chrono::milliseconds kSettleDelay{350};
  static constexpr std::chrono::milliseconds kExactLandingHold{100};
  static constexpr std::chrono::milliseconds kAnimatedLandingHold{750};

  explicit ChatMessageListScrollState(platform::MainTaskContext context = platform::MainTaskContext::process());

  // Called after any of the five observed values changed (once per operation that changed any).
  std::function<void()> observedChanged;

  // The observed values.
  bool isInitialLoadComplete() const { return isInitialLoadComplete_; }
  bool isScrollToBottomButtonVisible() const { return isScrollToBottomButtonVisible_; }
  ChatMessageScrollIntent scrollIntent() const { return scrollIntent_; }
  bool isLandingOnTarget() const { return isLandingOnTarget_; }
  const std::optional<std::string>& responseRunwayMessageId() const { return responseRunwayMessageId_; }

  // The bookkeeping, read by the list, the reporter and tests.
  double viewportHeight() const { return viewportHeight_; }
  const std::optional<ChatMessageScrollEdgeState>& lastEdgeState() const { return lastEdgeState_; }
  bool userDrivenScrollIsActive() const { return userDrivenScrollIsActive_; }
  bool programmaticScrollIsAnimating() const { return programmaticScrollIsAnimating_; }
  bool followsLatestEnd() const { return followsLatestEnd_; }
  bool followCorrectionPending() const { return followCorrectionPending_; }
  bool hasBottomScrollTask() const { return bottomScrollTask_.isRunning(); }
  bool hasTopScrollTask() const { return topScrollTask_.isRunning(); }
  const std::optional<platform::ScrollGeometry>& geometry() const { return geometry_; }
  std::int64_t landing() const { return landing_; }
  const std::optional<std::string>& landingTargetId() const { return landingTargetId_; }

  // Each shown row's frame (content coordinates) by message id; the rows write it and nobody is
  // told.
  std::map<std::string, QRectF, std::less<>>& rowFrames() { return rowFrames_; }
  const std::map<std::string, QRectF, std::less<>>& rowFrames() const { return rowFrames_; }

  // The list's events.
  enum class Edge { top, bottom };
  Edge anchorForSizeChanges(bool hasMessages) const;
  void handleAppear(std::size_t messageCount, bool isLoadingInitialHistory, bool isResponding,
                    const std::optional<std::string>& anchorId, const ChatScrollActionsRef& actions);
  void handleInitialHistoryLoading(bool isLoadingInitialHistory, std::size_t messageCount, bool isResponding,
                                   const std::optional<std::string>& anchorId, const ChatScrollActionsRef& actions);
  void handleSyncing(bool isSyncing);
  void handleMessageCount(std::size_t oldCount, std::size_t newCount, bool newestIsOwn, bool isResponding,
                          const std::optional<std::string>& anchorId, const ChatScrollActionsRef& actions);
  void handleResponding(bool isResponding, const std::optional<std::string>& anchorId,
                        const ChatScrollActionsRef& actions);
  void handleResponseAnchor(const std::optional<std::string>& anchorId, bool isResponding,
                            const ChatScrollActionsRef& actions);
  void handleSharedReviewPending(bool isPending, const ChatScrollActionsRef& actions);
  ChatMessageScrollEdgeState edgeState(const platform::ScrollGeometry& geometry, double inset) const {
    return chatEdgeState(geometry, inset);
  }
  void handleEdgeState(const ChatMessageScrollEdgeState& edge, const ChatScrollActionsRef& actions);
  void storeGeometry(const platform::ScrollGeometry& geometry) { geometry_ = geometry; }
  void handleScrollPhase(ChatScrollPhase oldPhase, ChatScrollPhase newPhase, const platform::ScrollGeometry& geometry,
                         double inset);
  void handleKeyboardAvoidanceInset();
  void jumpToLatest(const ChatScrollActionsRef& actions);
  void performKeyScroll(const ChatScrollAction& scroll, const ChatScrollActionsRef& actions);
  void landOnTarget(const std::string& messageId, double landingOffset, const ChatScrollActionsRef& actions);

  // The offset at which the row of `messageId` has its top `x` points above the reading top,
  // within the scrollable range; none without geometry or a frame for the row.
  std::optional<double> landingScrollOffset(const std::string& messageId, double x) const;

  // The reading place of `geometry` (the rows from rowFrames).
  ChatReadingView measureReading(const platform::ScrollGeometry& geometry, double inset) const;
  // The place to hand over now, marked as handed over: none while scrolling or landing, without
  // a place, or when it is the one handed over last.
  std::optional<ChatReadingView> nextReadingToReport();

 private:
  class Notifier;
  void updateIntent(const ChatMessageScrollEdgeState& edge, bool userDriven);
  void updateScrollToBottomButton();
  void completeInitialLoad();
  void pinToLatestEnd(const ChatScrollActionsRef& actions);
  void startResponseRunway(const std::string& anchorId, const ChatScrollActionsRef& actions);
  void settleOnAnchor(const std::string& anchorId, const ChatScrollActionsRef& actions);
  void scrollToLatestAnimated(const ChatScrollActionsRef& actions);
  void finishLanding(std::int64_t generation);
  void startRunwayTask(const std::string& anchorId, const ChatScrollActionsRef& actions, bool animated);
  platform::MainTaskScript<ChatMessageListScrollState> script() { return platform::MainTaskScript(weak_from_this()); }

  bool isInitialLoadComplete_ = false;
  bool isScrollToBottomButtonVisible_ = false;
  ChatMessageScrollIntent scrollIntent_ = ChatMessageScrollIntent::bottomPinned;
  double viewportHeight_ = 0;
  std::optional<ChatMessageScrollEdgeState> lastEdgeState_;
  bool userDrivenScrollIsActive_ = false;
  bool programmaticScrollIsAnimating_ = false;
  bool followsLatestEnd_ = false;
  bool followCorrectionPending_ = false;
  double followCorrectionContentHeight_ = 0;
  platform::MainTaskSlot bottomScrollTask_;
  platform::MainTaskSlot topScrollTask_;
  std::optional<platform::ScrollGeometry> geometry_;
  std::map<std::string, QRectF, std::less<>> rowFrames_;

 public:
  // The reading place's bookkeeping (see ChatReadingReporter): the last measured place, the
  // last one handed over and the last scroll phase.
  std::optional<ChatReadingView> reading;
  std::optional<ChatReadingView> reportedReading;
  ChatScrollPhase readingPhase = ChatScrollPhase::idle;

 private:
  bool isLandingOnTarget_ = false;
  std::int64_t landing_ = 0;
  std::optional<std::string> landingTargetId_;
  std::optional<std::string> responseRunwayMessageId_;
  int notifyDepth_ = 0;
};

// Hands the reading place over when the list is at rest, no landing runs and the place is new.
// `report` receives the place; the list binds it to the home restoration.
class ChatReadingReporter {
 public:
  using Report = std::function<void(const ChatReadingView&)>;
  ChatReadingReporter(std::shared_ptr<ChatMessageListScrollState> state, Report report);

  void setKeyboardAvoidanceInset(double inset) { inset_ = inset; }
  // Measures `geometry`; a place unequal to the last measured one is kept and offered.
  void geometryChanged(const platform::ScrollGeometry& geometry);
  void scrollPhaseChanged(ChatScrollPhase phase);
  void landingChanged() { reportIfNeeded(); }
  void setShowsReadingPlace(bool shows);

 private:
  void reportIfNeeded();

  std::shared_ptr<ChatMessageListScrollState> state_;
  Report report_;
  double inset_ = 0;
  bool showsReadingPlace_ = false;
  std::optional<ChatReadingView> measured_;
};

}  // namespace vorla::app
