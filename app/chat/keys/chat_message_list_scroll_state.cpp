/*
 * Decides where the message list scrolls and whether the scroll-to-bottom button shows. Scroll
 * phases and edge measurements update an intent, and so do history, message and response events;
 * the intent then settles how the list treats further changes. Scroll commands leave through the
 * actions object, at once or from one of two delayed tasks, one mainly for the latest end and one
 * for bringing a message to the top. A Notifier merges the changes made by one event into a single
 * callback. The reporter at the end passes on the reading place once scrolling rests.
 */
#include "chat_message_list_scroll_state.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace vorla::app {

using platform::ScrollGeometry;
using Intent = ChatMessageScrollIntent;

namespace {
constexpr double kBottomSlack = 44;
}  // namespace

// Deceleration counts because the list is still moving from the user's gesture; idle and animating
// do not.
bool isUserDriven(ChatScrollPhase phase) {
  return phase == ChatScrollPhase::tracking || phase == ChatScrollPhase::interacting ||
         phase == ChatScrollPhase::decelerating;
}

// With a content height of 1000, a bottom inset of 80 and an inset of 80, the content ends at
// 1000. A visible bottom of 970 is 30 away: at and near the bottom, but not flush, which needs at
// least 999. At 1050 the distance is -50, which is past the end and still at the bottom.
ChatMessageScrollEdgeState chatEdgeState(const ScrollGeometry& geometry, double inset) {
  ChatMessageScrollEdgeState edge;
  const double contentEnd = std::max(0.0, geometry.contentHeight + geometry.bottomInset - inset);
  // Content that fits has nothing to scroll, so it counts as flush however far the view is
  // dragged.
  if (geometry.visibleHeight >= contentEnd) {
    edge.isAtBottom = edge.isNearBottom = edge.isFlushWithBottom = true;
  } else {
    const double distance = contentEnd - geometry.visibleBottom;
    edge.isAtBottom = edge.isNearBottom = distance <= kBottomSlack;
    edge.isAboveBottom = distance > kBottomSlack;
    edge.isPastEnd = distance < -kBottomSlack;
    edge.isFlushWithBottom = geometry.contentHeight + geometry.bottomInset - geometry.visibleBottom <= inset + 1;
  }
  edge.viewportHeight = std::round(geometry.containerHeight);
  edge.contentHeight = geometry.contentHeight;
  return edge;
}

// Calls observedChanged once the outermost operation ends, when an observed value changed.
class ChatMessageListScrollState::Notifier {
 public:
  // Notifiers nest through the shared depth. Only the outermost compares, and it holds the oldest
  // snapshot, so a value that changes and returns within one event causes no callback.
  explicit Notifier(ChatMessageListScrollState& state) : state_(state), before_(snapshot(state)) { ++depth(); }
  ~Notifier() {
    if (--depth() == 0 && snapshot(state_) != before_ && state_.observedChanged) state_.observedChanged();
  }
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

 private:
  using Snapshot = std::tuple<bool, bool, Intent, bool, std::optional<std::string>>;
  static Snapshot snapshot(const ChatMessageListScrollState& s) {
    return {s.isInitialLoadComplete_, s.isScrollToBottomButtonVisible_, s.scrollIntent_, s.isLandingOnTarget_,
            s.responseRunwayMessageId_};
  }
  int& depth() { return state_.notifyDepth_; }
  ChatMessageListScrollState& state_;
  Snapshot before_;
};

ChatMessageListScrollState::ChatMessageListScrollState(platform::MainTaskContext context)
    : bottomScrollTask_(context), topScrollTask_(context) {}

// Only a pinned list without a runway message keeps its bottom edge when sizes change. Otherwise
// the top is held, so what is being read stays in place while text grows below it.
ChatMessageListScrollState::Edge ChatMessageListScrollState::anchorForSizeChanges(bool hasMessages) const {
  if (!hasMessages) return Edge::bottom;
  return responseRunwayMessageId_ || scrollIntent_ != Intent::bottomPinned ? Edge::top : Edge::bottom;
}

// A runway ignores edges until something else ends it. Near the bottom any other intent becomes
// pinned, whoever scrolled, while leaving the bottom counts only when the user did it; otherwise a
// growing reply would look like the user scrolling away.
void ChatMessageListScrollState::updateIntent(const ChatMessageScrollEdgeState& edge, bool userDriven) {
  if (scrollIntent_ == Intent::responseRunway) return;
  if (edge.isNearBottom) {
    scrollIntent_ = Intent::bottomPinned;
  } else if (userDriven && edge.isAboveBottom) {
    scrollIntent_ = Intent::userScrolledAway;
  }
}

void ChatMessageListScrollState::updateScrollToBottomButton() {
  // The list animates the button whenever its shown state changes.
  isScrollToBottomButtonVisible_ = isInitialLoadComplete_ && !programmaticScrollIsAnimating_ &&
                                   scrollIntent_ != Intent::bottomPinned && lastEdgeState_ &&
                                   lastEdgeState_->isAboveBottom;
}

void ChatMessageListScrollState::handleScrollPhase(ChatScrollPhase oldPhase, ChatScrollPhase newPhase,
                                                   const ScrollGeometry& geometry, double inset) {
  Notifier notify(*this);
  const bool wasUserDriven = userDrivenScrollIsActive_;
  userDrivenScrollIsActive_ = isUserDriven(newPhase);
  programmaticScrollIsAnimating_ = newPhase == ChatScrollPhase::animating;
  // The phase being left counts too: the change from decelerating to idle carries the gesture's
  // final position, which has to be judged as the user's.
  const bool userDriven = userDrivenScrollIsActive_ || isUserDriven(oldPhase) || wasUserDriven;
  if (userDriven) {
    // From here the user decides the position, so neither edge corrections nor a delayed pin may
    // pull the list back down.
    followsLatestEnd_ = false;
    bottomScrollTask_.cancel();
  }
  lastEdgeState_ = chatEdgeState(geometry, inset);
  updateIntent(*lastEdgeState_, userDriven);
  updateScrollToBottomButton();
}

void ChatMessageListScrollState::handleEdgeState(const ChatMessageScrollEdgeState& edge,
                                                 const ChatScrollActionsRef& actions) {
  Notifier notify(*this);
  const double previous = viewportHeight_;
  viewportHeight_ = edge.viewportHeight;
  lastEdgeState_ = edge;
  // Passed as not user driven, so a layout change alone can pin the list but never marks it as
  // scrolled away.
  updateIntent(edge, false);
  updateScrollToBottomButton();
  // A runway can start before the list has any height. When the first real height arrives the
  // scroll is made again, one yield later, with a copy of the id taken now.
  if (previous <= 0 && viewportHeight_ > 0 && responseRunwayMessageId_) {
    topScrollTask_.start(script().yield().then([actions, id = *responseRunwayMessageId_](auto&) {
      actions->scrollMessageToTopAnimated(id);
      return true;
    }));
  }
  // While following, one correction is sent and then held back until the list is flush or the
  // content grows by more than 1. After a correction at height 1000, a report at 1000.5 sends
  // nothing and one at 1002 sends another, so repeated reports of the same layout do not each
  // scroll.
  if (edge.isFlushWithBottom) {
    followCorrectionPending_ = false;
  } else if (followsLatestEnd_ && !userDrivenScrollIsActive_ && !programmaticScrollIsAnimating_ &&
             (!followCorrectionPending_ || edge.contentHeight > followCorrectionContentHeight_ + 1)) {
    followCorrectionPending_ = true;
    followCorrectionContentHeight_ = edge.contentHeight;
    actions->scrollToLatestInstantly();
  }
}

// Scrolls three times: now, after a yield and after the settle delay, because rows laid out later
// can move the end. The later two check again that the list still follows and the user is not
// scrolling.
void ChatMessageListScrollState::pinToLatestEnd(const ChatScrollActionsRef& actions) {
  topScrollTask_.cancel();
  bottomScrollTask_.cancel();
  responseRunwayMessageId_.reset();
  scrollIntent_ = Intent::bottomPinned;
  followsLatestEnd_ = true;
  followCorrectionPending_ = false;
  updateScrollToBottomButton();
  actions->scrollToLatestInstantly();
  const auto follow = [actions](ChatMessageListScrollState& state) {
    if (state.followsLatestEnd_ && !state.userDrivenScrollIsActive_) actions->scrollToLatestInstantly();
    return true;
  };
  bottomScrollTask_.start(script().yield().then(follow).sleep(kSettleDelay).then(follow));
}

void ChatMessageListScrollState::startRunwayTask(const std::string& anchorId, const ChatScrollActionsRef& actions,
                                                 bool animated) {
  const auto scroll = [actions, anchorId, animated](auto&) {
    if (animated) {
      actions->scrollMessageToTopAnimated(anchorId);
    } else {
      actions->scrollMessageToTopInstantly(anchorId);
    }
    return true;
  };
  // The second scroll repeats the first after the settle delay, for rows that changed height in
  // between.
  topScrollTask_.start(script().yield().then(scroll).sleep(kSettleDelay).then(scroll));
}

void ChatMessageListScrollState::startResponseRunway(const std::string& anchorId,
                                                     const ChatScrollActionsRef& actions) {
  // Message count, responding and anchor events can all arrive for the same reply. Without this
  // check each would start the scroll again. Once the reply has settled, the same id may start a
  // new runway.
  if (responseRunwayMessageId_ == anchorId && scrollIntent_ == Intent::responseRunway) return;
  bottomScrollTask_.cancel();
  followsLatestEnd_ = false;
  scrollIntent_ = Intent::responseRunway;
  responseRunwayMessageId_ = anchorId;
  updateScrollToBottomButton();
  startRunwayTask(anchorId, actions, true);
}

// Unlike a runway this jumps without animation and leaves the intent settled, so later edges and
// user scrolling can change it.
void ChatMessageListScrollState::settleOnAnchor(const std::string& anchorId, const ChatScrollActionsRef& actions) {
  bottomScrollTask_.cancel();
  followsLatestEnd_ = false;
  scrollIntent_ = Intent::responseSettled;
  responseRunwayMessageId_ = anchorId;
  updateScrollToBottomButton();
  actions->scrollMessageToTopInstantly(anchorId);
  startRunwayTask(anchorId, actions, false);
}

void ChatMessageListScrollState::scrollToLatestAnimated(const ChatScrollActionsRef& actions) {
  topScrollTask_.cancel();
  bottomScrollTask_.cancel();
  actions->scrollToLatestEdge();
  bottomScrollTask_.start(script().sleep(kSettleDelay).then([actions](auto&) {
    actions->scrollToLatestEdge();
    return true;
  }));
}

void ChatMessageListScrollState::jumpToLatest(const ChatScrollActionsRef& actions) {
  Notifier notify(*this);
  // Edge corrections are instant scrolls and would cut into the animated one started below, so
  // following is switched off.
  followsLatestEnd_ = false;
  responseRunwayMessageId_.reset();
  scrollIntent_ = Intent::bottomPinned;
  isScrollToBottomButtonVisible_ = false;
  scrollToLatestAnimated(actions);
}

void ChatMessageListScrollState::performKeyScroll(const ChatScrollAction& scroll,
                                                  const ChatScrollActionsRef& actions) {
  Notifier notify(*this);
  topScrollTask_.cancel();
  bottomScrollTask_.cancel();
  followsLatestEnd_ = false;
  // A runway keeps its intent here. The others stop being pinned or settled, so that later size
  // changes hold the top edge; the next edge report near the bottom pins the list again.
  if (scrollIntent_ == Intent::bottomPinned || scrollIntent_ == Intent::responseSettled) {
    scrollIntent_ = Intent::userScrolledAway;
  }
  if (std::holds_alternative<ScrollToTopEdge>(scroll)) {
    actions->scrollToTopEdge();
  } else if (const auto* offset = std::get_if<ScrollToOffsetInstantly>(&scroll)) {
    actions->scrollToOffsetInstantly(offset->y);
  } else {
    actions->scrollToLatestInstantly();
  }
}

// Leaves the list pinned; callers that find a reply in progress start their runway after this,
// which replaces the intent.
void ChatMessageListScrollState::completeInitialLoad() {
  isInitialLoadComplete_ = true;
  scrollIntent_ = Intent::bottomPinned;
  updateScrollToBottomButton();
}

void ChatMessageListScrollState::handleAppear(std::size_t messageCount, bool isLoadingInitialHistory,
                                              bool isResponding, const std::optional<std::string>& anchorId,
                                              const ChatScrollActionsRef& actions) {
  handleInitialHistoryLoading(isLoadingInitialHistory, messageCount, isResponding, anchorId, actions);
}

void ChatMessageListScrollState::handleInitialHistoryLoading(bool isLoadingInitialHistory, std::size_t messageCount,
                                                             bool isResponding,
                                                             const std::optional<std::string>& anchorId,
                                                             const ChatScrollActionsRef& actions) {
  Notifier notify(*this);
  // After the first load, or while history is still loading with nothing to show, only a reply in
  // progress can move the list. That lets a runway start before the load is complete.
  if (isInitialLoadComplete_ || (isLoadingInitialHistory && messageCount == 0)) {
    if (isResponding && anchorId) startResponseRunway(*anchorId, actions);
    return;
  }
  // Forgets a runway begun during loading; the branch below starts it afresh if the reply is still
  // running.
  responseRunwayMessageId_.reset();
  completeInitialLoad();
  if (isResponding && anchorId) {
    startResponseRunway(*anchorId, actions);
  } else if (messageCount > 0) {
    pinToLatestEnd(actions);
  }
}

void ChatMessageListScrollState::handleSyncing(bool isSyncing) {
  Notifier notify(*this);
  // The end of syncing completes the load even if no message arrived, so an empty chat does not
  // wait for one.
  if (!isSyncing && !isInitialLoadComplete_) completeInitialLoad();
}

void ChatMessageListScrollState::handleMessageCount(std::size_t oldCount, std::size_t newCount, bool newestIsOwn,
                                                    bool isResponding, const std::optional<std::string>& anchorId,
                                                    const ChatScrollActionsRef& actions) {
  Notifier notify(*this);
  if (!isInitialLoadComplete_ && newCount > 0) completeInitialLoad();
  if (!isInitialLoadComplete_) return;
  // The order of the cases matters. A running reply with an anchor wins; otherwise going from 0 to
  // 5 messages pins to the end, and from 5 to 6 with an own newest message starts a runway, unless
  // the list already follows the end. A removal, 6 to 5, scrolls nothing.
  if (isResponding && anchorId) {
    startResponseRunway(*anchorId, actions);
  } else if (oldCount == 0) {
    pinToLatestEnd(actions);
  } else if (!followsLatestEnd_ && newestIsOwn && oldCount < newCount && anchorId) {
    startResponseRunway(*anchorId, actions);
  }
}

void ChatMessageListScrollState::handleResponding(bool isResponding, const std::optional<std::string>& anchorId,
                                                  const ChatScrollActionsRef& actions) {
  Notifier notify(*this);
  if (!isResponding) {
    // The first test keeps two absent ids from counting as a match. The runway id is kept after
    // the reply ends, so size changes still hold the top edge.
    if (responseRunwayMessageId_ && responseRunwayMessageId_ == anchorId) {
      topScrollTask_.cancel();
      scrollIntent_ = Intent::responseSettled;
      updateScrollToBottomButton();
    }
  } else if (anchorId) {
    startResponseRunway(*anchorId, actions);
  }
}

void ChatMessageListScrollState::handleResponseAnchor(const std::optional<std::string>& anchorId, bool isResponding,
                                                      const ChatScrollActionsRef& actions) {
  Notifier notify(*this);
  if (isResponding) {
    if (anchorId) startResponseRunway(*anchorId, actions);
    return;
  }
  if (responseRunwayMessageId_ == anchorId) return;  // equal, or both absent
  // The anchor can get another id after the reply has ended. The list then settles on the new one,
  // unless the user has scrolled away, in which case the runway is just forgotten.
  if (responseRunwayMessageId_ && scrollIntent_ != Intent::userScrolledAway && anchorId) {
    settleOnAnchor(*anchorId, actions);
    return;
  }
  responseRunwayMessageId_.reset();
  // updateIntent() never leaves a runway by itself, so without this the intent would stay there
  // with no message behind it.
  if (scrollIntent_ == Intent::responseRunway) scrollIntent_ = Intent::responseSettled;
  updateScrollToBottomButton();
}

void ChatMessageListScrollState::handleSharedReviewPending(bool isPending, const ChatScrollActionsRef& actions) {
  // Scrolls only if the list is holding a reply and already stands at the bottom, so a reader
  // further up is not moved.
  if (!isPending || !responseRunwayMessageId_ || scrollIntent_ == Intent::userScrolledAway || !lastEdgeState_ ||
      !lastEdgeState_->isAtBottom) {
    return;
  }
  topScrollTask_.cancel();
  bottomScrollTask_.cancel();
  actions->scrollToLatestInstantly();
  // This task holds no reference to the state.
  auto unowned = std::make_shared<int>(0);
  bottomScrollTask_.start(platform::MainTaskScript<int>(unowned).sleep(kSettleDelay).then([actions, unowned](int&) {
    actions->scrollToLatestInstantly();
    return true;
  }));
}

// Cancels the pending scroll only; followsLatestEnd_ stays, so edge reports can still correct a
// pinned list.
void ChatMessageListScrollState::handleKeyboardAvoidanceInset() { bottomScrollTask_.cancel(); }

// Shows one message and holds off reading reports until the landing ends. The intent becomes
// scrolled away, so that size changes hold the top edge instead of pulling the list to the end.
void ChatMessageListScrollState::landOnTarget(const std::string& messageId, double landingOffset,
                                              const ChatScrollActionsRef& actions) {
  Notifier notify(*this);
  bottomScrollTask_.cancel();
  followsLatestEnd_ = false;
  responseRunwayMessageId_.reset();
  scrollIntent_ = Intent::userScrolledAway;
  updateScrollToBottomButton();
  // The older landing is cancelled before the number goes up. If its final step runs at once, the
  // fields it clears are set again below; if it runs later, its old number no longer matches and
  // finishLanding() ignores it.
  topScrollTask_.cancel();
  const std::int64_t generation = ++landing_;
  isLandingOnTarget_ = true;
  landingTargetId_ = messageId;

  // A positive offset means returning to a place inside the message, reached without animation;
  // otherwise the message's top is scrolled to with animation.
  const bool exact = landingOffset > 0;
  const auto firstScroll = [actions, messageId, exact] {
    if (exact) {
      actions->scrollMessageToTopInstantly(messageId);
    } else {
      actions->scrollMessageToTopAnimated(messageId);
    }
  };
  auto landingTask = script().yield().then([firstScroll](auto&) {
    firstScroll();
    return true;
  });
  landingTask.sleep(kSettleDelay);
  if (exact) {
    landingTask
        .then([firstScroll, actions, messageId, landingOffset](ChatMessageListScrollState& state) {
          // The exact offset needs the row's frame, which may be known only after the first scroll
          // has brought the row in. If it is still missing, the message's top is scrolled to
          // again.
          if (const auto offset = state.landingScrollOffset(messageId, landingOffset)) {
            actions->scrollToOffsetInstantly(*offset);
          } else {
            firstScroll();
          }
          return true;
        })
        .sleep(kExactLandingHold);
  } else {
    landingTask
        .then([firstScroll](auto&) {
          firstScroll();
          return true;
        })
        .sleep(kAnimatedLandingHold);
  }
  // Also when cancelled or cut short: only this landing's own generation is finished.
  landingTask.finally([generation](ChatMessageListScrollState& state) { state.finishLanding(generation); });
  topScrollTask_.start(std::move(landingTask));
}

void ChatMessageListScrollState::finishLanding(std::int64_t generation) {
  Notifier notify(*this);
  if (landing_ != generation) return;
  isLandingOnTarget_ = false;
  landingTargetId_.reset();
}

// Finds the scroll offset that puts the reading line x below the row's top. With visibleTop and
// offsetY both 500 and a top inset of 60 the shift is 60, so a row at 900 and x of 25 give 865.
// Content of 2000, a bottom inset of 40 and a container of 800 limit the result to 1240.
std::optional<double> ChatMessageListScrollState::landingScrollOffset(const std::string& messageId, double x) const {
  if (!geometry_) return std::nullopt;
  const auto frame = rowFrames_.find(messageId);
  if (frame == rowFrames_.end()) return std::nullopt;
  const ScrollGeometry& g = *geometry_;
  const double shift = g.visibleTop + g.topInset - g.offsetY;
  const double target = x + frame->second.top() - shift;
  const double maxOffset = g.contentHeight + g.bottomInset - g.containerHeight;
  const double result = std::min(target, maxOffset);
  // For content shorter than the container the upper limit falls below the start, so the start
  // position wins.
  return result <= -g.topInset ? -g.topInset : result;
}

// At the end only that fact is returned, without ids. Otherwise topOffset says how far the first
// visible row has passed the reading line: a row at 900 with the line at 925 gives 25, the x that
// landingScrollOffset() takes. A first row starting below the line gives 0.
ChatReadingView ChatMessageListScrollState::measureReading(const ScrollGeometry& geometry, double inset) const {
  ChatReadingView view;
  view.isEndInView = chatEdgeState(geometry, inset).isAtBottom;
  if (view.isEndInView) return view;
  const double readingTop = geometry.visibleTop + geometry.topInset;
  std::vector<std::pair<double, const std::string*>> visible;
  for (const auto& [id, frame] : rowFrames_) {
    // Both comparisons are strict, so a row that merely touches an edge is not counted as visible.
    if (readingTop < frame.bottom() && frame.top() < geometry.visibleBottom) visible.emplace_back(frame.top(), &id);
  }
  if (visible.empty()) return view;
  std::stable_sort(visible.begin(), visible.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  view.topOffset = std::round(std::max(0.0, readingTop - visible.front().first));
  for (const auto& entry : visible) view.visibleIds.push_back(*entry.second);
  return view;
}

// Hands out each new place once and remembers it. While the list moves or a landing is held it
// returns nothing, and the place stays in reading for a later call.
std::optional<ChatReadingView> ChatMessageListScrollState::nextReadingToReport() {
  if (readingPhase != ChatScrollPhase::idle || isLandingOnTarget_ || !reading) return std::nullopt;
  if (reportedReading == reading) return std::nullopt;
  reportedReading = reading;
  return reading;
}

ChatReadingReporter::ChatReadingReporter(std::shared_ptr<ChatMessageListScrollState> state, Report report)
    : state_(std::move(state)), report_(std::move(report)) {}

void ChatReadingReporter::geometryChanged(const ScrollGeometry& geometry) {
  ChatReadingView measured = state_->measureReading(geometry, inset_);
  if (measured_ == measured) return;
  measured_ = measured;
  state_->reading = std::move(measured);
  reportIfNeeded();
}

void ChatReadingReporter::scrollPhaseChanged(ChatScrollPhase phase) {
  state_->readingPhase = phase;
  // Places measured during a scroll were held back; the change to idle is what releases the last
  // one.
  reportIfNeeded();
}

void ChatReadingReporter::setShowsReadingPlace(bool shows) {
  if (shows == showsReadingPlace_) return;
  showsReadingPlace_ = shows;
  reportIfNeeded();
}

void ChatReadingReporter::reportIfNeeded() {
  // Tested before asking for the place, because nextReadingToReport() marks it as reported. A
  // place measured while hidden is thus still there when showing is switched on.
  if (!showsReadingPlace_) return;
  if (const auto place = state_->nextReadingToReport(); place && report_) report_(*place);
}

}  // namespace vorla::app
