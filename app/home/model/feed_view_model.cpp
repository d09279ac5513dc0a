/*
 * Keeps a main-thread copy of the shared notes state and turns its changes into the path, chat
 * card and zoom values the home screen binds to. States come in through observe() and apply();
 * actions go out to the shared model, and their outcome returns as a later state. The setters
 * compare, store, emit and, where a derived value depends on them, call refreshDerived(), which
 * compares with the last announced set. Closing the card and checking the stack both finish later,
 * through a stored action and a queued call.
 */
#include "app/home/model/feed_view_model.hpp"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <utility>

#include "shared/desktop/restoration/home_restoration.hpp"
#include "shared/di/inject.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"

namespace vorla::app {

using flowcoordinator::NotesFlowStep;
using sharedviewmodel::NoteRow;
using sharedviewmodel::NotesUiState;
using sharedviewmodel::ProposalCard;

namespace {

FeedViewModel::Path pathFor(NotesFlowStep step) {
  return step == NotesFlowStep::FOCUS ? FeedViewModel::Path{HomeDestination::focus} : FeedViewModel::Path{};
}

FeedViewModel::Path pathNamed(const QStringList& names) {
  FeedViewModel::Path path;
  for (const QString& name : names) {
    // Unknown names drop out before any lengths are compared: with path ["focus"], a proposal of
    // ["other"] becomes empty and counts as shorter.
    if (auto destination = homeDestinationNamed(name)) path.push_back(*destination);
  }
  return path;
}

}  // namespace

std::optional<HomeDestination> homeDestinationNamed(const QString& name) {
  if (name == QLatin1String("focus")) return HomeDestination::focus;
  return std::nullopt;
}

QString homeDestinationName(HomeDestination destination) {
  switch (destination) {
    case HomeDestination::focus:
      return QStringLiteral("focus");
  }
  return {};
}

FeedViewModel::FeedViewModel(QObject* parent)
    : FeedViewModel(di::Inject().notesSharedViewModel(), di::Inject().rootCoordinator(),
                    desktop::MacHomeRestoration::Resolve(&desktop::MacHomeRestorer::fromContainer), parent) {}

FeedViewModel::FeedViewModel(std::shared_ptr<sharedviewmodel::NotesSharedViewModel> shared, QObject* parent)
    : FeedViewModel(std::move(shared), nullptr, std::nullopt, parent) {}

FeedViewModel::FeedViewModel(std::shared_ptr<sharedviewmodel::NotesSharedViewModel> shared,
                             std::shared_ptr<flowcoordinator::RootCoordinator> rootCoordinator,
                             std::optional<desktop::MacHomeRestoration::Resolve> restoration, QObject* parent)
    : ViewModel(parent), shared_(std::move(shared)), rootCoordinator_(std::move(rootCoordinator)) {
  // The first rendering already shows the real state.
  uiState_ = shared_->uiState().value();
  path_ = pathFor(uiState_.step);
  isChatSheetShown_ = uiState_.isChatShown;
  // Taken after the three fields above, which derived() reads. Left at its all-false defaults, the
  // first refresh could announce values that had not changed.
  announced_ = derived();
  if (restoration) desktop::MacHomeRestoration::shared().start(*restoration);
}

FeedViewModel::~FeedViewModel() { end(); }

SharedStateObservation FeedViewModel::observe() {
  // A state delivered after this object is destroyed finds a null pointer here and is skipped.
  const QPointer<FeedViewModel> self(this);
  return sharedStateStream<NotesUiState>(shared_->uiState(), [self](const NotesUiState& state) {
    if (self) self->apply(state);
  });
}

void FeedViewModel::apply(const NotesUiState& next) {
  // The derived values are announced once, after the whole state is in.
  holdDerived_ = true;
  // An alias, not a copy: both comparisons below must come before uiState_ is assigned, or they
  // would find no difference. Handlers of the signals sent until then still read the previous step
  // and chat flag.
  const NotesUiState& old = uiState_;
  if (next.step != old.step) {
    if (next.step == NotesFlowStep::FOCUS) {
      // Set before the path, so the zoom note is in place when pathChanged arrives. The id is used
      // once: a later focus step with no note opening passes none and clears the zoom.
      setZoomNoteId(openingNoteId_);
      openingNoteId_.reset();
    }
    // Replaced directly: the notes flow already moved, so it is not asked to go back.
    setPath(pathFor(next.step));
  }
  if (next.isChatShown != old.isChatShown) {
    setChatSheetShown(next.isChatShown);
    // A leftover action would make closeChatCard take the next card for one already leaving.
    afterChatCard_ = nullptr;
    setChatCardGone(false);
  }
  if (!(next == uiState_)) {
    uiState_ = next;
    Q_EMIT uiStateChanged();
  }
  // Going from feed to focus without a chat flips isShowingFeed, isFeedInFront, isShowingFocus and
  // canGoHome, yet sends one signal. Without the hold, setPath would announce canGoHome while the
  // step still read feed.
  holdDerived_ = false;
  refreshDerived();
}

void FeedViewModel::setChatSheetShown(bool shown) {
  if (isChatSheetShown_ == shown) return;
  isChatSheetShown_ = shown;
  Q_EMIT isChatSheetShownChanged();
  refreshDerived();
}

void FeedViewModel::setChatInPanel(bool inPanel) {
  if (isChatInPanel_ == inPanel) return;
  isChatInPanel_ = inPanel;
  Q_EMIT isChatInPanelChanged();
  refreshDerived();
}

void FeedViewModel::setChatCardGone(bool gone) {
  if (isChatCardGone_ == gone) return;
  isChatCardGone_ = gone;
  Q_EMIT isChatCardGoneChanged();
  refreshDerived();
}

// No derived value reads the count, so nothing is refreshed or announced.
void FeedViewModel::setChatCardsOnScreen(int count) { chatCardsOnScreen_ = std::max(0, count); }

// Emptied before the caller runs it, so an action that closes a card again does not find itself
// still waiting.
std::function<void()> FeedViewModel::takeAfterChatCard() { return std::exchange(afterChatCard_, nullptr); }

void FeedViewModel::dropAfterChatCard() { afterChatCard_ = nullptr; }

void FeedViewModel::setPath(Path path) {
  if (path == path_) return;
  path_ = std::move(path);
  Q_EMIT pathChanged();
  refreshDerived();
}

void FeedViewModel::setZoomNoteId(std::optional<std::string> id) {
  if (id == zoomNoteId_) return;
  zoomNoteId_ = std::move(id);
  Q_EMIT zoomNoteIdChanged();
}

FeedViewModel::Derived FeedViewModel::derived() const {
  return Derived{.isShowingFeed = isShowingFeed(),
                 .isChatCardUp = isChatCardUp(),
                 .isFeedInFront = isFeedInFront(),
                 .isShowingFocus = isShowingFocus(),
                 .canGoHome = canGoHome()};
}

void FeedViewModel::refreshDerived() {
  if (holdDerived_) return;
  const Derived now = derived();
  if (now == announced_) return;
  // Stored before the signal, so a handler that calls a setter compares with the new values and
  // does not announce the same change twice.
  announced_ = now;
  Q_EMIT derivedChanged();
}

bool FeedViewModel::isShowingFeed() const { return uiState_.step == NotesFlowStep::FEED && !uiState_.isChatShown; }

// The gone flag covers the time between the card leaving and the state that clears isChatShown.
bool FeedViewModel::isChatCardUp() const { return uiState_.isChatShown && !isChatCardGone_; }

// Differs from isShowingFeed both ways at the feed step: a shown chat whose card has gone gives
// false there and true here; the panel without a shown chat gives true there and false here.
bool FeedViewModel::isFeedInFront() const {
  return uiState_.step == NotesFlowStep::FEED && !isChatCardUp() && !isChatInPanel_;
}

bool FeedViewModel::isShowingFocus() const {
  return uiState_.step == NotesFlowStep::FOCUS && !isChatCardUp() && !isChatInPanel_;
}

// Keep in step with the branches of goHome. It reads the sheet flag, so at the feed it turns false
// as soon as the card starts to leave.
bool FeedViewModel::canGoHome() const { return isChatSheetShown_ || !path_.empty(); }

void FeedViewModel::closeChatCard(std::function<void()> then) {
  if (afterChatCard_ && chatCardsOnScreen_ >= 1) {
    // A card is already on its way out.
    if (then) afterChatCard_ = std::move(then);
    return;
  }
  // The default action holds its own reference to the shared model, so it can still run if this
  // object is gone.
  std::function<void()> run = then ? std::move(then) : [shared = shared_] { shared->closeChat(); };
  if (isChatSheetShown_ && chatCardsOnScreen_ >= 1) {
    // The home screen runs it once its last card has gone.
    afterChatCard_ = std::move(run);
    // Lowered after the action is stored, because a directly connected handler runs inside this
    // call and must already find the action.
    setChatSheetShown(false);
    return;
  }
  run();
}

void FeedViewModel::closeChatCard() {
  // The explicit empty function selects the other overload; a bare closeChatCard() would call
  // itself without end.
  fromQml([&] { closeChatCard(std::function<void()>()); });
}

void FeedViewModel::goHome() {
  fromQml([&] {
    // One layer for each call: with the chat over the focus, the first lowers the card and keeps
    // the path, the next pops it.
    if (isChatSheetShown_) {
      closeChatCard(std::function<void()>());
    } else if (!path_.empty()) {
      pop({});
    }
  });
}

void FeedViewModel::pop(const Path& to) {
  if (to.size() >= path_.size()) return;
  // Emptied before the flow moves, so when the feed step arrives in apply, setPath finds no change
  // and sends no second pathChanged.
  setPath(to);
  if (to.empty()) shared_->back();
}

void FeedViewModel::popToRoot() {
  fromQml([&] { pop({}); });
}

void FeedViewModel::proposeStackPath(const Path& proposed) {
  if (proposed.size() < path_.size()) {
    // Not stored: the stack reads `path` again and keeps showing it.
    Q_EMIT pathChanged();
    return;
  }
  pop(proposed);
}

void FeedViewModel::proposeStackPath(const QStringList& proposed) {
  fromQml([&] { proposeStackPath(pathNamed(proposed)); });
}

void FeedViewModel::screenAppeared(HomeDestination destination) { ++screensOnScreen_[destination]; }

void FeedViewModel::screenDisappeared(HomeDestination destination) {
  const auto found = screensOnScreen_.find(destination);
  // A disappearance without a counted appearance leaves 0, not -1, so the next appearance counts
  // as 1.
  const int before = found == screensOnScreen_.end() ? 1 : found->second;
  screensOnScreen_[destination] = std::max(0, before - 1);
  if (!path_.empty() && !pendingStackCheck_) scheduleStackCheck();
}

void FeedViewModel::screenAppeared(const QString& destination) {
  fromQml([&] {
    if (auto d = homeDestinationNamed(destination)) screenAppeared(*d);
  });
}

void FeedViewModel::screenDisappeared(const QString& destination) {
  fromQml([&] {
    if (auto d = homeDestinationNamed(destination)) screenDisappeared(*d);
  });
}

// The delay lets a screen be replaced: it goes (1 to 0) and returns (0 to 1) before the check,
// which then leaves the stack alone.
void FeedViewModel::scheduleStackCheck() {
  pendingStackCheck_ = true;
  // On a later main turn; the queued call is dropped with this object.
  QMetaObject::invokeMethod(this, [self = QPointer<FeedViewModel>(this)] {
    if (self) self->checkStack();
  }, Qt::QueuedConnection);
}

void FeedViewModel::checkStack() {
  // Cleared first, so a disappearance caused by a stackIdentityChanged handler can schedule
  // another check.
  pendingStackCheck_ = false;
  for (const HomeDestination destination : path_) {
    const auto found = screensOnScreen_.find(destination);
    if (found == screensOnScreen_.end() || found->second <= 0) {
      // One bump covers the whole path, so the search ends at the first destination without a
      // screen.
      ++stackIdentity_;
      Q_EMIT stackIdentityChanged();
      return;
    }
  }
}

void FeedViewModel::openNote(const NoteRow& note) {
  // Recorded before the open, ready for the focus step in apply. It stays until that step takes it
  // or another openNote replaces it.
  openingNoteId_ = note.id();
  shared_->open(note);
}

// The new value comes from the row handed in, not from uiState_.
void FeedViewModel::togglePin(const NoteRow& note) { shared_->setPinned(note, !note.isPinned); }

void FeedViewModel::restore(const NoteRow& note) { shared_->restore(note); }

void FeedViewModel::acceptSuggestion(const NoteRow& note) {
  if (note.isSuggested) {
    shared_->track(note);
  } else {
    shared_->applySuggestion(note);
  }
}

void FeedViewModel::declineSuggestion(const NoteRow& note) {
  // Must test the same flag as acceptSuggestion, or the two answers to one row would concern
  // different suggestions.
  if (note.isSuggested) {
    shared_->notThis(note);
  } else {
    shared_->dismissSuggestion(note);
  }
}

void FeedViewModel::approveProposal(const ProposalCard& card) { shared_->approveProposal(card); }

void FeedViewModel::dismissProposal(const ProposalCard& card) { shared_->dismissProposal(card); }

void FeedViewModel::dismissProposalError() { shared_->dismissProposalError(); }

void FeedViewModel::dismissNoteUpdateFailure() {
  fromQml([&] { shared_->dismissNoteUpdateFailure(); });
}

void FeedViewModel::openConnectors() {
  fromQml([&] {
    if (rootCoordinator_) rootCoordinator_->toConnectorsFlow();
  });
}

void FeedViewModel::showFeed() {
  fromQml([&] { shared_->showFeed(); });
}

QString FeedViewModel::stepName() const {
  switch (uiState_.step) {
    case NotesFlowStep::IDLE:
      return QStringLiteral("idle");
    case NotesFlowStep::FEED:
      return QStringLiteral("feed");
    case NotesFlowStep::FOCUS:
      return QStringLiteral("focus");
  }
  return QStringLiteral("idle");
}

QStringList FeedViewModel::pathNames() const {
  QStringList names;
  for (const HomeDestination destination : path_) names.append(homeDestinationName(destination));
  return names;
}

QString FeedViewModel::zoomNoteIdText() const {
  // No zoom note and an empty id read the same from QML.
  return zoomNoteId_ ? QString::fromStdString(*zoomNoteId_) : QString();
}

}  // namespace vorla::app
