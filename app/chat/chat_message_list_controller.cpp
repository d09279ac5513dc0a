/*
 * Scrolls a chat list by keeping one scroll state fed with what the ListView and the QML inputs
 * do, and by carrying out the scrolls that state asks for. Changed inputs, rows and geometry are
 * stored first and passed to the state once appear() has run, which hands over the values gathered
 * until then. The state answers through the shared actions object, which moves contentY, and that
 * movement comes back as new geometry, row frames, edge and phase. The state's change callback
 * then refreshes the runway and decides whether to ask for older history. Offsets here are
 * measured from the content's top, while contentY also carries the view's originY.
 */
#include "app/chat/chat_message_list_controller.hpp"

#include <QEasingCurve>

#include <algorithm>
#include <cmath>

#include "app/chat/chat_message_list_rows.hpp"
#include "platform/qt/spring.hpp"
#include "shared/desktop/restoration/home_restoration.hpp"

namespace vorla::app::chat {

using platform::ScrollGeometry;

namespace {

// A null or invalid variant means no id. An empty string that is not null stays a value, so it is
// not the same as having no id.
std::optional<std::string> textOf(const QVariant& value) {
  if (value.isNull() || !value.isValid()) return std::nullopt;
  return value.toString().toStdString();
}

QVariant valueOf(const std::optional<std::string>& text) {
  return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

constexpr int kListViewBeginning = 0;  // ListView.Beginning
// How long after the last wheel turn the list still counts as being scrolled by the user; each
// turn starts the wait again.
constexpr int kWheelQuietMs = 200;
// The sentinel counts as in view while the reading top is within this of the content's top.
constexpr double kSentinelReach = 24;

// Null until a clock is set, and then taskContext() keeps the process's own. It is read when a
// controller is constructed, so a later change does not reach the scroll states already made.
std::shared_ptr<platform::TimerClock>& taskClock() {
  static std::shared_ptr<platform::TimerClock> clock;
  return clock;
}

platform::MainTaskContext taskContext() {
  auto context = platform::MainTaskContext::process();
  if (taskClock()) context.clock = taskClock();
  return context;
}

// A row's frame in the content's coordinates (the geometry's offset measure).
QRectF frameOf(const QQuickItem& row, double originY) {
  // A ListView may move its content's origin away from 0, so row.y() alone is no distance from the
  // top: with originY at -300, a row at y -100 lies 200 below the content's top.
  return QRectF(row.x(), row.y() - originY, row.width(), row.height());
}

// The largest offset the list can take. Content 1000 high with a bottom inset of 50 in a 600 high
// view gives 450; content 300 high would give -250, so with a top inset of 20 the result is -20.
// It is never below -topInset, which the std::clamp calls here need for a valid range.
double maxOffsetOf(const ScrollGeometry& g) {
  return std::max(g.contentHeight + g.bottomInset - g.containerHeight, -g.topInset);
}

}  // namespace

// The scroll actions on the list's ListView. Each lays the view out first; an animated scroll
// runs on one property animation of contentY (the list's phase is "animating" meanwhile).
class ListViewScrollActions : public ChatMessageScrollActions {
 public:
  // The animation has no parent: the list's tasks may keep the actions past the list.
  explicit ListViewScrollActions(ChatMessageListController* owner) : owner_(owner) {
    animation_.setPropertyName("contentY");
    // The owner is the context of both connections, so they end with it even when the animation
    // lives on.
    QObject::connect(&animation_, &QAbstractAnimation::stateChanged, owner, [owner] { owner->refreshPhase(); });
    // The view's heights are estimates until its rows are made: an eased scroll to the newest
    // end lands on the end as laid out when it finishes.
    QObject::connect(&animation_, &QAbstractAnimation::finished, owner, [this] {
      // The flag is cleared before settling, so one ease to the end settles once. An ease stopped
      // midway does not emit finished and so does not settle.
      if (std::exchange(toLatestEnd_, false)) settleAtLatestEnd();
    });
  }

  bool isAnimating() const { return animation_.state() == QAbstractAnimation::Running; }
  // Leaves contentY where the animation had brought it. The end flag may stay set here; prepared()
  // clears it before another scroll starts.
  void stop() { animation_.stop(); }

  void scrollToLatestInstantly() override {
    if (prepared()) settleAtLatestEnd();
  }

  void scrollToLatestEdge() override {
    auto* view = prepared();
    if (!view) return;
    // How far the end is, by the view's estimate; then the end as laid out there (the rows'
    // heights, not the estimate), eased to.
    const auto before = platform::scrollGeometryOf(view);
    if (!before) return;
    const double distance = std::max(0.0, maxOffsetOf(*before) - before->offsetY);
    // Jumping to the end makes the last rows, so the end comes from their real heights. With a
    // distance of 800 and an end laid out at contentY 4300, the ease is asked to start at 3500,
    // and in a view 600 high easeTo() moves that start to 3700.
    settleAtLatestEnd();
    const double end = view->property("contentY").toDouble();
    easeTo(view, end - distance, end, 250, QEasingCurve(QEasingCurve::OutCubic));
    // Set after prepared(), which clears it, so that the finished handler settles this ease and
    // not one towards a message.
    toLatestEnd_ = true;
  }

  void scrollMessageToTopAnimated(const std::string& messageId) override {
    if (owner_ && owner_->reduceMotion()) return scrollMessageToTopInstantly(messageId);
    auto* view = prepared();
    if (!view) return;
    // Read before rowTopOffset(), which may move the view to create the row; read later, the ease
    // could start from the row itself.
    const double from = view->property("contentY").toDouble();
    const auto target = rowTopOffset(view, messageId);
    if (!target) return;
    // Read after rowTopOffset(), as placing the row can shift the origin. The target is an offset,
    // and adding originY turns it into a contentY.
    const double originY = view->property("originY").toDouble();
    // Over the settling time of a 0.72 s spring (damping 0.94), easing out.
    const platform::Spring spring{0.72, 0.94};
    easeTo(view, from, *target + originY, static_cast<int>(spring.settlingTime() * 1000),
           QEasingCurve(QEasingCurve::OutCubic));
  }

  void scrollMessageToTopInstantly(const std::string& messageId) override {
    auto* view = prepared();
    if (!view) return;
    if (const auto target = rowTopOffset(view, messageId)) platform::scrollInstantly(view, *target);
  }

  void scrollToOffsetInstantly(double y) override {
    if (auto* view = prepared()) platform::scrollInstantly(view, y);
  }

  void scrollToTopEdge() override {
    auto* view = prepared();
    if (!view) return;
    // Going to the beginning first gets the first rows made and laid out; the jump to -topInset
    // then places the content's top just below the inset.
    QMetaObject::invokeMethod(view, "positionViewAtBeginning");
    layOut(view);
    if (const auto g = platform::scrollGeometryOf(view)) platform::scrollInstantly(view, -g->topInset);
  }

 private:
  // A ListView otherwise applies pending row changes at its next polish, so positions read before
  // this could be those of the old rows.
  static void layOut(QQuickItem* view) { QMetaObject::invokeMethod(view, "forceLayout"); }

  // Checks the owner and view itself, because it also runs when an animation finishes, without
  // prepared(). Positioning at the end can change the content's height as rows are made, so the
  // final offset is computed from geometry read after the layout.
  void settleAtLatestEnd() {
    if (!owner_ || !owner_->listView_) return;
    QQuickItem* view = owner_->listView_;
    QMetaObject::invokeMethod(view, "positionViewAtEnd");
    layOut(view);
    if (const auto g = platform::scrollGeometryOf(view)) platform::scrollInstantly(view, maxOffsetOf(*g));
  }

  // The common start of every scroll action: it cancels a running ease and lays the view out. Null
  // means the list or its view is gone, and the callers then do nothing.
  QQuickItem* prepared() {
    if (!owner_ || !owner_->listView_) return nullptr;
    // Without this, a scroll to a message that replaces an ease to the end would finish by jumping
    // to the end.
    toLatestEnd_ = false;
    animation_.stop();
    QQuickItem* view = owner_->listView_;
    layOut(view);
    return view;
  }

  // The offset that puts the row's top at the reading top (under the top inset), within the
  // scrollable range; the row is placed first when it is not instantiated.
  std::optional<double> rowTopOffset(QQuickItem* view, const std::string& messageId) {
    const int index = owner_->indexOf(messageId);
    if (index < 0) return std::nullopt;
    QQuickItem* item = nullptr;
    // Gives null for a row that has no delegate at the moment, usually one far outside the view.
    QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
    if (item == nullptr) {
      QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, kListViewBeginning));
      layOut(view);
      QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
    }
    // Read after the row was placed, since creating rows can change the content height that the
    // clamp below depends on.
    const auto g = platform::scrollGeometryOf(view);
    if (item == nullptr || !g) return std::nullopt;
    const double rowTop = item->y() - view->property("originY").toDouble();
    // A row at y 900 with originY -100 has its top at 1000; under a top inset of 50 that asks for
    // offset 950. If the list can scroll no further than 700, the result is 700 and the row stays
    // lower in the view.
    return std::clamp(rowTop - g->topInset, -g->topInset, maxOffsetOf(*g));
  }

  // Eases the view's contentY from `from` to `end`, starting at most a view's height from the
  // end. Eased over a longer way, the view would make and drop rows at every step, far from the
  // rows it has, and Qt's list can then take a row twice and lay the rows after it out of order,
  // short of where the ease was to end.
  void easeTo(QQuickItem* view, double from, double end, int durationMs, const QEasingCurve& easing) {
    const double room = view->height();
    // With an end at 5000 and a view 600 high, an ease from 0 starts at 4400, while one from 4700
    // keeps its start.
    view->setProperty("contentY", std::clamp(from, end - room, end + room));
    // Qt refuses a new target while an animation runs, so prepared() has to have stopped it before
    // this point.
    animation_.setTargetObject(view);
    animation_.setStartValue(view->property("contentY"));
    animation_.setEndValue(end);
    animation_.setDuration(std::max(1, durationMs));
    animation_.setEasingCurve(easing);
    animation_.start();
  }

  // Becomes null when the list is destroyed, which turns scrolls asked for by remaining tasks into
  // no-ops.
  QPointer<ChatMessageListController> owner_;
  QPropertyAnimation animation_;
  bool toLatestEnd_ = false;
};

ChatMessageListController::ChatMessageListController(QObject* parent)
    : QObject(parent), state_(std::make_shared<ChatMessageListScrollState>(taskContext())) {
  // Shared, because the state is handed these actions with each event and its tasks may still hold
  // them later.
  actions_ = std::make_shared<ListViewScrollActions>(this);
  landingOffset_ = [](const std::string& id) { return desktop::MacHomeRestoration::shared().landingOffsetMessageId(id); };
  reporter_ = std::make_unique<ChatReadingReporter>(state_, [](const ChatReadingView& view) {
    desktop::MacHomeRestoration::shared().readingPlaceVisibleIds(view.visibleIds, view.isEndInView, view.topOffset);
  });
  // Runs on each observed change of the state. The runway is refreshed as its start and anchor
  // edge come from the state, and history is considered again because the initial load may just
  // have completed.
  state_->observedChanged = [this] {
    Q_EMIT scrollStateChanged();
    refreshRunway();
    // landing_ keeps the last value seen, so the reporter hears of a landing's start and end and
    // not of every other change.
    if (state_->isLandingOnTarget() != landing_) {
      landing_ = state_->isLandingOnTarget();
      reporter_->landingChanged();
    }
    considerLoadMore();
  };
  wheelIdle_.setSingleShot(true);
  wheelIdle_.setInterval(kWheelQuietMs);
  connect(&wheelIdle_, &QTimer::timeout, this, [this] {
    wheeling_ = false;
    refreshPhase();
  });
}

ChatMessageListController::~ChatMessageListController() {
  // The state is shared and may outlive the list, and this callback captures the list, so it is
  // cleared first. Stopping the animation then emits stateChanged into refreshPhase(), which still
  // needs the members alive.
  state_->observedChanged = nullptr;
  actions_->stop();
}

void ChatMessageListController::setTaskClockForProcess(std::shared_ptr<platform::TimerClock> clock) {
  taskClock() = std::move(clock);
}

void ChatMessageListController::setReadingPlaceReceiver(std::function<void(const ChatReadingView&)> receiver) {
  reporter_ = std::make_unique<ChatReadingReporter>(state_, std::move(receiver));
  // A new reporter has not been told yet whether the reading place is shown.
  refreshReadingShown();
}

void ChatMessageListController::setLandingOffsetSource(std::function<double(const std::string&)> source) {
  landingOffset_ = std::move(source);
}

void ChatMessageListController::setRowModel(MessageRowModel* model) {
  if (rowModel_ == model) return;
  if (rowModel_) disconnect(rowModel_, nullptr, this, nullptr);
  rowModel_ = model;
  if (model) connect(model, &MessageRowModel::rowsApplied, this, &ChatMessageListController::rowsChanged);
  Q_EMIT rowModelChanged();
  // Takes the new model's rows at once instead of waiting for its next rowsApplied. Without a
  // model the count becomes 0 and the anchor empty.
  rowsChanged();
}

void ChatMessageListController::setListView(QQuickItem* view) {
  if (listView_ == view) return;
  if (listView_) disconnect(listView_, nullptr, this, nullptr);
  listView_ = view;
  if (view) {
    // The view is held as a plain QQuickItem, which has no contentY or flicking in C++, so the
    // ListView's signals are connected by their names.
    for (const char* signal : {SIGNAL(contentYChanged()), SIGNAL(contentHeightChanged()), SIGNAL(heightChanged()),
                               SIGNAL(originYChanged()), SIGNAL(topMarginChanged()), SIGNAL(bottomMarginChanged())}) {
      connect(view, signal, this, SLOT(geometryChanged()));
    }
    for (const char* signal : {SIGNAL(movingChanged()), SIGNAL(draggingChanged()), SIGNAL(flickingChanged())}) {
      connect(view, signal, this, SLOT(refreshPhase()));
    }
  }
  Q_EMIT listViewChanged();
}

QVariant ChatMessageListController::responseAnchorMessageId() const { return valueOf(responseAnchorMessageId_); }
QVariant ChatMessageListController::targetMessageId() const { return valueOf(targetMessageId_); }

void ChatMessageListController::setResponseAnchorMessageId(const QVariant& id) {
  const auto next = textOf(id);
  if (next == responseAnchorMessageId_) return;
  responseAnchorMessageId_ = next;
  Q_EMIT inputsChanged();
  rowsChanged();
}

void ChatMessageListController::setTargetMessageId(const QVariant& id) {
  const auto next = textOf(id);
  if (next == targetMessageId_) return;
  targetMessageId_ = next;
  Q_EMIT inputsChanged();
  // A pending target hides the reading place, so this comes before the landing starts to move the
  // list.
  refreshReadingShown();
  if (shown_) landOnTarget();
}

void ChatMessageListController::setIsLoadingInitialHistory(bool loading) {
  if (loading == isLoadingInitialHistory_) return;
  isLoadingInitialHistory_ = loading;
  Q_EMIT inputsChanged();
  refreshReadingShown();
  if (!shown_) return;
  state_->handleInitialHistoryLoading(loading, count_, isResponding_, anchorId_, actions_);
  // Comes after the state has handled the load, and lets a target that was waiting for its row be
  // found in the loaded history.
  landOnTarget();
}

void ChatMessageListController::setIsResponding(bool responding) {
  if (responding == isResponding_) return;
  isResponding_ = responding;
  Q_EMIT inputsChanged();
  if (shown_) state_->handleResponding(responding, anchorId_, actions_);
}

void ChatMessageListController::setIsSyncing(bool syncing) {
  if (syncing == isSyncing_) return;
  isSyncing_ = syncing;
  Q_EMIT inputsChanged();
  if (shown_) state_->handleSyncing(syncing);
}

void ChatMessageListController::setHasMoreHistory(bool more) {
  if (more == hasMoreHistory_) return;
  hasMoreHistory_ = more;
  Q_EMIT inputsChanged();
  considerLoadMore();
}

void ChatMessageListController::setIsLoadingMore(bool loading) {
  if (loading == isLoadingMore_) return;
  isLoadingMore_ = loading;
  Q_EMIT inputsChanged();
  if (loading) {
    countAtLoadStart_ = count_;
  } else {
    // A page that added nothing (offline, a failure) is asked for again only from view.
    lastPageAddedNothing_ = count_ <= countAtLoadStart_;
    loadMorePending_ = true;
    considerLoadMore();
  }
}

void ChatMessageListController::setIsSharedReviewPending(bool pending) {
  if (pending == isSharedReviewPending_) return;
  isSharedReviewPending_ = pending;
  Q_EMIT inputsChanged();
  if (shown_) state_->handleSharedReviewPending(pending, actions_);
}

void ChatMessageListController::setKeyboardAvoidanceInset(double inset) {
  if (inset == inset_) return;
  inset_ = inset;
  reporter_->setKeyboardAvoidanceInset(inset);
  Q_EMIT inputsChanged();
  if (shown_) state_->handleKeyboardAvoidanceInset();
}

void ChatMessageListController::setReduceMotion(bool reduce) {
  if (reduce == reduceMotion_) return;
  reduceMotion_ = reduce;
  Q_EMIT inputsChanged();
}

QString ChatMessageListController::sizeChangeAnchor() const {
  return runwayAnchorTop_ ? QStringLiteral("top") : QStringLiteral("bottom");
}

ChatMessageListController::Derived ChatMessageListController::derive() const {
  Derived d;
  if (!rowModel_) return d;
  const auto& records = rowModel_->records();
  d.count = records.size();
  // Takes the last record as the newest message.
  d.newestIsOwn = !records.empty() && records.back().message->isCurrentUser;
  d.anchorId = chatResponseAnchorId(records.size(), [&](std::size_t i) -> const model::ChatMessage& {
    return *records[i].message;
  }, responseAnchorMessageId_);
  return d;
}

void ChatMessageListController::rowsChanged() {
  const Derived d = derive();
  const std::size_t oldCount = count_;
  const auto oldAnchor = anchorId_;
  // The new values are stored before the state is told, because its handlers can call back into
  // refreshRunway(), which reads them. Until the list is shown they just wait for appear().
  count_ = d.count;
  anchorId_ = d.anchorId;
  refreshRunway();
  refreshReadingShown();
  if (!shown_) return;
  if (oldCount != count_) {
    state_->handleMessageCount(oldCount, count_, d.newestIsOwn, isResponding_, anchorId_, actions_);
    landOnTarget();
  }
  if (oldAnchor != anchorId_) state_->handleResponseAnchor(anchorId_, isResponding_, actions_);
}

void ChatMessageListController::refreshRunway() {
  int start = -1;
  if (rowModel_) {
    const auto& records = rowModel_->records();
    const auto index = chatRunwayStartIndex(records.size(), [&](std::size_t i) -> const model::ChatMessage& {
      return *records[i].message;
    }, state_->responseRunwayMessageId(), anchorId_);
    if (index) start = static_cast<int>(*index);
  }
  const bool top = state_->anchorForSizeChanges(count_ > 0) == ChatMessageListScrollState::Edge::top;
  if (start != runwayStartIndex_ || top != runwayAnchorTop_) {
    runwayStartIndex_ = start;
    runwayAnchorTop_ = top;
    Q_EMIT runwayChanged();
  }
  // Done even when start and anchor are unchanged, since the room also depends on row frames, the
  // inset and the tail.
  refreshRunwayRoom();
}

void ChatMessageListController::setTailHeight(double height) {
  if (height == tailHeight_) return;
  tailHeight_ = height;
  refreshRunwayRoom();
  // tailHeight shares its notify signal with runwayRoom, so its change has to be told even when
  // the room stays the same.
  tellRunwayRoom();
}

void ChatMessageListController::refreshRunwayRoom() {
  double room = 0;
  const auto g = geometry();
  if (runwayStartIndex_ >= 0 && rowModel_ && g) {
    const auto& records = rowModel_->records();
    const auto& frames = state_->rowFrames();
    const auto first = frames.find(records[static_cast<std::size_t>(runwayStartIndex_)].message->id);
    const auto last = frames.find(records.back().message->id);
    // Both end rows need a frame to measure the block. If either is not instantiated, the room is
    // 0.
    if (first != frames.end() && last != frames.end()) {
      const double minimum = std::max(0.0, g->containerHeight - 16 - (inset_ + 24));
      const double rows = last->second.bottom() - first->second.top();
      // In a view 800 high without an inset the minimum is 800 - 16 - 24 = 760. Rows spanning 300
      // and a tail of 60 leave a room of 400; a block already taller than 760 gets 0.
      room = std::max(0.0, minimum - rows - tailHeight_);
    }
  }
  // Changes below half a pixel are dropped, so rounding in the layout does not keep the room and
  // the content moving each other.
  if (std::abs(room - runwayRoom_) < 0.5) return;
  runwayRoom_ = room;
  tellRunwayRoom();
}

void ChatMessageListController::tellRunwayRoom() {
  // A nested call only leaves a note, and the outer loop emits again once its current round is
  // over.
  if (tellingRoom_) {
    roomChangedWhileTelling_ = true;
    return;
  }
  tellingRoom_ = true;
  // A few rounds at most: the room settles once the content it moves has taken it.
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    roomChangedWhileTelling_ = false;
    Q_EMIT runwayRoomChanged();
    if (!roomChangedWhileTelling_) break;
  }
  tellingRoom_ = false;
}

void ChatMessageListController::appear() {
  if (shown_) return;
  // Set before the calls below, since refreshReadingShown() and geometryChanged() depend on it.
  // The geometry comes last, so the first edge state is worked out after the appearance and any
  // landing have been handled.
  shown_ = true;
  refreshReadingShown();
  state_->handleAppear(count_, isLoadingInitialHistory_, isResponding_, anchorId_, actions_);
  landOnTarget();
  geometryChanged();
}

void ChatMessageListController::landOnTarget() {
  if (!targetMessageId_ || !rowModel_) return;
  const auto& records = rowModel_->records();
  const auto index = chatTargetIndex(records.size(), [&](std::size_t i) -> const model::ChatMessage& {
    return *records[i].message;
  }, *targetMessageId_);
  // The target is kept when its row is not there yet; a later change of the row count tries again.
  if (!index) return;
  // A copy, so the id stays valid whatever the scroll and its signals do to the records.
  const std::string id = records[*index].message->id;
  // A landing already under way on this message is not restarted, but the target still counts as
  // consumed.
  if (!(state_->isLandingOnTarget() && state_->landingTargetId() == id)) {
    state_->landOnTarget(id, landingOffset_ ? landingOffset_(id) : 0.0, actions_);
  }
  Q_EMIT targetConsumed();
}

std::optional<ScrollGeometry> ChatMessageListController::geometry() const {
  return listView_ ? platform::scrollGeometryOf(listView_) : std::nullopt;
}

void ChatMessageListController::refreshFrames() {
  auto& frames = state_->rowFrames();
  // Rebuilt as a whole, because a moved origin shifts every frame. Rows whose item has been
  // destroyed are left out.
  frames.clear();
  if (!listView_) return;
  const double originY = listView_->property("originY").toDouble();
  for (const auto& [id, item] : rows_) {
    if (item) frames[id] = frameOf(*item, originY);
  }
}

void ChatMessageListController::geometryChanged() {
  const auto g = geometry();
  if (!g) return;
  // Geometry and frames are stored even before the list is shown, so appear() finds them. The room
  // comes after the frames because it is measured from them.
  state_->storeGeometry(*g);
  refreshFrames();
  refreshRunwayRoom();
  if (!shown_) return;
  const auto edge = state_->edgeState(*g, inset_);
  if (edge_ != edge) {
    const bool wasAtNewestEnd = isAtNewestEnd();
    // Stored before the state is told: a scroll it asks for can re-enter this method, which must
    // then compare with the new edge.
    edge_ = edge;
    state_->handleEdgeState(edge, actions_);
    // The edge state can change without its isAtBottom doing so, and then nothing is emitted.
    if (wasAtNewestEnd != isAtNewestEnd()) Q_EMIT edgeChanged();
  }
  reporter_->geometryChanged(*g);
  // Covers the wait after an empty page, when scrolling the sentinel into view is what allows the
  // next request.
  if (loadMorePending_ && lastPageAddedNothing_ && sentinelInView()) considerLoadMore();
}

// The order decides when several hold: the user's drag, flick or wheel wins over an animation. The
// view's moving is also true during a drag or flick, so it is asked last and catches the movement
// left over.
ChatScrollPhase ChatMessageListController::currentPhase() const {
  if (!listView_) return ChatScrollPhase::idle;
  if (listView_->property("dragging").toBool()) return ChatScrollPhase::tracking;
  if (listView_->property("flicking").toBool()) return ChatScrollPhase::decelerating;
  if (wheeling_) return ChatScrollPhase::interacting;
  if (actions_->isAnimating()) return ChatScrollPhase::animating;
  if (listView_->property("moving").toBool()) return ChatScrollPhase::decelerating;
  return ChatScrollPhase::idle;
}

void ChatMessageListController::refreshPhase() {
  const ChatScrollPhase next = currentPhase();
  if (next == phase_) return;
  // The new phase is stored first, so a nested call that finds the same phase returns at once.
  // Before the list is shown, phases are recorded without being reported.
  const ChatScrollPhase old = std::exchange(phase_, next);
  if (!shown_) return;
  if (const auto g = geometry()) state_->handleScrollPhase(old, next, *g, inset_);
  reporter_->scrollPhaseChanged(next);
}

void ChatMessageListController::refreshReadingShown() {
  reporter_->setShowsReadingPlace(shown_ && count_ > 0 && !isLoadingInitialHistory_ && !targetMessageId_);
}

bool ChatMessageListController::sentinelInView() const {
  const auto g = geometry();
  // With a top inset of 10, a visible top of 10 gives 20 and counts as in view, while 30 gives 40
  // and does not. Without geometry the answer is no.
  return g && g->visibleTop + g->topInset <= kSentinelReach;
}

void ChatMessageListController::considerLoadMore() {
  // The sentinel exists while more history exists and the initial load is complete; its empty
  // form (not loading) asks when it is added: at once, or after a page that added nothing, once
  // it is scrolled into view.
  const bool sentinel = hasMoreHistory_ && state_->isInitialLoadComplete() && !isLoadingMore_;
  if (!sentinel) {
    // Losing the sentinel for these reasons arms a new request for when it returns. A running page
    // does not arm one here; setIsLoadingMore() does that when the page ends.
    if (!hasMoreHistory_ || !state_->isInitialLoadComplete()) loadMorePending_ = true;
    return;
  }
  if (!loadMorePending_) return;
  if (lastPageAddedNothing_ && !sentinelInView()) return;
  // Cleared before the signal, because a handler may change the loading inputs at once and come
  // back here; it must not ask twice, nor have a newly armed request wiped afterwards.
  loadMorePending_ = false;
  Q_EMIT loadMore();
}

void ChatMessageListController::trackRow(const QString& messageId, QQuickItem* item) {
  const std::string id = messageId.toStdString();
  rows_[id] = item;
  if (listView_ && item) {
    const double originY = listView_->property("originY").toDouble();
    // Lets the row be measured before the next geometry change. Without a view yet,
    // refreshFrames() adds the frame later.
    state_->rowFrames()[id] = frameOf(*item, originY);
  }
}

void ChatMessageListController::untrackRow(const QString& messageId, QQuickItem* item) {
  const auto found = rows_.find(messageId.toStdString());
  // A new delegate for the same message can be tracked before the old one goes. The late call for
  // the old item then does not match and leaves the new entry alone.
  if (found != rows_.end() && (found->second == item || !found->second)) {
    state_->rowFrames().erase(found->first);
    rows_.erase(found);
  }
}

void ChatMessageListController::jumpToLatest() { state_->jumpToLatest(actions_); }

bool ChatMessageListController::handleKey(int key) {
  // Checked before the cast, so a number outside the enum is reported as unused.
  if (key < 0 || key > static_cast<int>(ChatScrollKey::bottom)) return false;
  return handleScrollKey(static_cast<ChatScrollKey>(key), *state_, count_ > 0, actions_);
}

void ChatMessageListController::scrollByWheel(double pixels) {
  const auto g = geometry();
  if (!g || !listView_) return;
  actions_->stop();
  wheeling_ = true;
  // Told before the offset changes, so the state already sees the user scrolling when the new
  // geometry arrives.
  refreshPhase();
  wheelIdle_.start();
  // From offset 300, a turn of 40 pixels gives 260; a turn of 400 would give -100 and stops at
  // -topInset.
  const double next = std::clamp(g->offsetY - pixels, -g->topInset, maxOffsetOf(*g));
  platform::scrollInstantly(listView_, next);
}

void ChatMessageListController::scrollToFocusedRow(double offset) {
  const auto g = geometry();
  if (!g || !listView_) return;
  actions_->stop();
  // Goes through the state and not straight to the view, so that it is handled as a key's scroll;
  // the offset is limited here beforehand.
  state_->performKeyScroll(ScrollToOffsetInstantly{std::clamp(offset, -g->topInset, maxOffsetOf(*g))}, actions_);
}

int ChatMessageListController::indexOf(const std::string& messageId) const {
  if (!rowModel_) return -1;
  const auto& records = rowModel_->records();
  // Searches from the newest row, so the latest one wins if an id occurs twice. The test comes
  // before the decrement, which keeps the unsigned index right for an empty list.
  for (std::size_t i = records.size(); i-- > 0;) {
    if (records[i].message->id == messageId) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace vorla::app::chat
