#include "app/shell/window/mac_root_view_focus.hpp"

#include <QQuickItem>
#include <QQuickWindow>

#include <utility>

#include "app/chat/chat_view_model.hpp"
#include "app/home/model/feed_view_model.hpp"
#include "app/rootflow/model/root_view_model.hpp"
#include "app/settings/push_permission_view_model.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "platform/qt/quick/focus_landing.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"

namespace vorla::app {

using flowcoordinator::RootStep;

bool showsMainAt(bool isLoading, RootStep step) {
  if (isLoading) return false;
  return step != RootStep::ONBOARDING_FLOW && step != RootStep::LEGAL_UPDATE && step != RootStep::APP_UPDATE;
}

bool refocusesAfterChatChange(const ChatChangeFocusInputs& in) {
  if (!in.isChatShown || !in.hasConversation) return false;
  if (in.isTableFocused) return false;
  if (in.composerIsFocused || in.composerLostRecently) return true;
  if (!in.hasMainWindow) return false;
  return !in.somethingElseFocused;
}

MacRootViewFocus::MacRootViewFocus(QObject* parent)
    : QObject(parent), restorePhase_(desktop::MacHomeRestoration::shared().phase()), clock_(platform::systemTimerClock()) {}

MacRootViewFocus::~MacRootViewFocus() {
  cancelRestoreWait();
  for (const auto& connection : std::as_const(connections_)) disconnect(connection);
}

void MacRootViewFocus::setPresenter(MacWindowPresenter* presenter) {
  if (presenter_ == presenter) return;
  presenter_ = presenter;
  connectInputs();
  Q_EMIT inputsChanged();
}

void MacRootViewFocus::setViewModel(RootViewModel* viewModel) {
  if (viewModel_ == viewModel) return;
  viewModel_ = viewModel;
  connectInputs();
  Q_EMIT inputsChanged();
}

void MacRootViewFocus::setPushPermission(PushPermissionViewModel* pushPermission) {
  if (pushPermission_ == pushPermission) return;
  pushPermission_ = pushPermission;
  connectInputs();
  Q_EMIT inputsChanged();
}

void MacRootViewFocus::setConsumeForTesting(std::function<void()> consume) { consume_ = std::move(consume); }

void MacRootViewFocus::setClockForTesting(std::shared_ptr<platform::TimerClock> clock) {
  cancelRestoreWait();
  clock_ = clock ? std::move(clock) : platform::systemTimerClock();
}

void MacRootViewFocus::cancelRestoreWait() {
  if (restoreWait_) clock_->cancelTimer(*restoreWait_);
  restoreWait_.reset();
}

void MacRootViewFocus::setRestorePhase(platform::StateStream<desktop::MacRestorePhase> phase) {
  restorePhase_ = std::move(phase);
  connectInputs();
}

FeedViewModel* MacRootViewFocus::feed() const { return viewModel_ ? viewModel_->feedViewModel() : nullptr; }

chat::ChatViewModel* MacRootViewFocus::chat() const { return viewModel_ ? viewModel_->chatViewModel() : nullptr; }

bool MacRootViewFocus::showsMain() const {
  if (!viewModel_ || !presenter_) return false;
  return showsMainAt(viewModel_->isLoading(), presenter_->step());
}

bool MacRootViewFocus::canFocusComposer() const {
  if (!showsMain()) return false;
  if (viewModel_->isAwaitingFlowDismissal()) return false;
  if (viewModel_->presentedFlowStep().has_value()) return false;
  return !(pushPermission_ && pushPermission_->presented());
}

void MacRootViewFocus::setFocusesComposerWhenActive(bool value) {
  if (focusesComposerWhenActive_ == value) return;
  focusesComposerWhenActive_ = value;
  Q_EMIT focusesComposerWhenActiveChanged();
}

void MacRootViewFocus::takeComposerFocus() {
  if (!canFocusComposer()) {
    // Hidden main interface: dropped. Otherwise it waits until nothing blocks the composer.
    setFocusesComposerWhenActive(showsMain());
    return;
  }
  setFocusesComposerWhenActive(false);
  // A window shown again: the control that had the keyboard as it closed takes it back if it
  // still stands, once the window's content is in it (after the turn that makes it); the composer
  // otherwise.
  if (presenter_ && presenter_->hasFocusBeforeClose()) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!presenter_ || presenter_->takeBackFocusBeforeClose()) return;
          if (canFocusComposer()) takeComposerFocus();
        },
        Qt::QueuedConnection);
    return;
  }
  auto* chatModel = chat();
  auto* feedModel = feed();
  if (!chatModel || !feedModel) return;
  if (!feedModel->isShowingFeed()) {
    chatModel->setInputFocused(false);
    chatModel->setPendingFocus(true);
    // A chat screen shown takes the request as it appears; the home's composer once the feed
    // first shows (feedShown), where the main view was made before it. Once the feed has shown,
    // what the person does next decides (a card closed gives the keyboard back to what opened it).
    composerAwaitsFeed_ = !feedEverShown_;
    return;
  }
  composerAwaitsFeed_ = false;
  // Down and up again at once: the composer takes the keyboard also when the flag was up, and
  // keeps it if it has it (a turn between the two would drop it, and the keys typed then).
  chatModel->refocusInput();
}

void MacRootViewFocus::feedShown() {
  if (!composerAwaitsFeed_) return;
  composerAwaitsFeed_ = false;
  auto* chatModel = chat();
  // Taken meanwhile by a chat screen, or dropped by it: nothing waits any more. Asked for again
  // meanwhile, the composer has it or takes it itself.
  if (!chatModel || !chatModel->pendingFocus() || !canFocusComposer() || !presenter_) return;
  if (!feed() || !feed()->isShowingFeed()) return;
  if (chatModel->isInputFocused()) {
    chatModel->setPendingFocus(false);
    return;
  }
  chatModel->setPendingFocus(false);
  // The person put the keyboard on a control meanwhile (a click, Tab): it stays there.
  if (controlHoldsKeyboard()) return;
  takeComposerFocus();
}

bool MacRootViewFocus::controlHoldsKeyboard() const {
  // Fallen to an item around the controls (a loader making its view), it rests on nothing.
  auto* window = presenter_ ? qobject_cast<QQuickWindow*>(presenter_->mainWindow()) : nullptr;
  if (!window) return false;
  const QQuickItem* focused = window->activeFocusItem();
  return focused != nullptr && focused != window->contentItem() && !platform::FocusLanding::isContainer(focused);
}

void MacRootViewFocus::restorePhaseChanged(desktop::MacRestorePhase phase) {
  restorePhaseNow_ = phase;
  if (phase != desktop::MacRestorePhase::PENDING) keyboardAfterRestore(phase);
}

void MacRootViewFocus::keyboardAfterRestore(desktop::MacRestorePhase landed) {
  cancelRestoreWait();
  if (!composerAwaitsRestore_) return;
  composerAwaitsRestore_ = false;
  if (!canFocusComposer()) {
    takeComposerFocus();  // waits for the sheet, or is dropped with the main interface
    return;
  }
  auto* chatModel = chat();
  if (!chatModel || chatModel->isInputFocused() || controlHoldsKeyboard()) return;
  if (landed == desktop::MacRestorePhase::CHAT_SHOWN) {
    // The chat shown already: its composer takes the keyboard now; else as it shows.
    if (feed() && feed()->uiState().isChatShown) refocusAfterChatChange();
    return;
  }
  takeComposerFocus();
}

void MacRootViewFocus::refocusAfterChatChange() {
  auto* feedModel = feed();
  auto* chatModel = chat();
  if (!feedModel || !chatModel || !presenter_) return;
  ChatChangeFocusInputs in;
  in.isChatShown = feedModel->uiState().isChatShown;
  in.hasConversation = chatModel->uiState().rest().conversationId.has_value();
  in.isTableFocused = presenter_->isTableFocused();
  in.composerIsFocused = presenter_->composerFocus().isFocused;
  in.composerLostRecently = presenter_->composerLostWithin(1.0);
  auto* window = qobject_cast<QQuickWindow*>(presenter_->mainWindow());
  in.hasMainWindow = presenter_->mainWindow() != nullptr;
  if (window) {
    auto* focused = window->activeFocusItem();
    in.somethingElseFocused = focused && focused != window->contentItem();
  }
  if (refocusesAfterChatChange(in)) takeComposerFocus();
}

void MacRootViewFocus::consumeFocusRequest() {
  if (!viewModel_ || viewModel_->isLoading()) return;  // stays pending in the shared chat state
  // The root state the root view model follows (the root coordinator's): on the main step the
  // home screen takes the request when it may take the focus.
  if (viewModel_->currentRootStep() == RootStep::MAIN) return;
  if (consume_) {
    consume_();
    return;
  }
  if (auto* chatModel = chat(); chatModel && chatModel->sharedViewModel()) chatModel->sharedViewModel()->consumeComposerFocus();
}

void MacRootViewFocus::componentComplete() {
  complete_ = true;
  connectInputs();
}

void MacRootViewFocus::connectInputs() {
  for (const auto& connection : std::as_const(connections_)) disconnect(connection);
  connections_.clear();
  if (!complete_) return;
  const auto changed = [this] { refresh(); };
  if (presenter_) {
    connections_ << connect(presenter_, &MacWindowPresenter::stepChanged, this, changed);
    composerFocusRequests_ = presenter_->composerFocusRequests();
    connections_ << connect(presenter_, &MacWindowPresenter::composerFocusRequestsChanged, this, [this] {
      const int requests = presenter_->composerFocusRequests();
      if (requests == composerFocusRequests_) return;
      composerFocusRequests_ = requests;
      takeComposerFocus();
    });
  }
  if (viewModel_) {
    connections_ << connect(viewModel_, &RootViewModel::isLoadingChanged, this, changed);
    connections_ << connect(viewModel_, &RootViewModel::isAwaitingFlowDismissalChanged, this, changed);
    connections_ << connect(viewModel_, &RootViewModel::presentedFlowStepChanged, this, changed);
    if (auto* feedModel = feed()) {
      isChatShown_ = feedModel->uiState().isChatShown;
      isShowingFeed_ = feedModel->isShowingFeed();
      feedEverShown_ = feedEverShown_ || isShowingFeed_;
      connections_ << connect(feedModel, &FeedViewModel::derivedChanged, this, [this] {
        const bool showing = feed()->isShowingFeed();
        if (showing == isShowingFeed_) return;
        isShowingFeed_ = showing;
        if (showing) feedEverShown_ = true;
        // A turn later: the feed's own bar is made by the same change, after this.
        if (showing) QMetaObject::invokeMethod(this, [this] { feedShown(); }, Qt::QueuedConnection);
      });
      connections_ << connect(feedModel, &FeedViewModel::uiStateChanged, this, [this] {
        const bool shown = feed()->uiState().isChatShown;
        if (shown == isChatShown_) return;
        isChatShown_ = shown;
        refocusAfterChatChange();
      });
    }
    if (auto* chatModel = chat()) {
      conversationId_ = chatModel->uiState().rest().conversationId;
      connections_ << connect(chatModel, &chat::ChatViewModel::uiStateChanged, this, [this] { readChatState(false); });
    }
  }
  if (pushPermission_) connections_ << connect(pushPermission_, &PushPermissionViewModel::presentedChanged, this, changed);
  // The restore's phase now, then its changes on later turns.
  restorePhaseNow_ = restorePhase_.value();
  const QPointer<MacRootViewFocus> self(this);
  restorePhaseObservation_ = sharedStateStream<desktop::MacRestorePhase>(
      restorePhase_, [self](const desktop::MacRestorePhase& phase) {
        if (self && phase != self->restorePhaseNow_) self->restorePhaseChanged(phase);
      });
  // The main interface's current value counts as a change: its observer runs for it.
  showsMain_ = false;
  canFocusComposer_ = canFocusComposer();
  refresh();
  // The chat state current now: a request already raised is handled at once.
  if (chat()) readChatState(true);
}

void MacRootViewFocus::readChatState(bool initial) {
  const auto& state = chat()->uiState();
  const bool conversationChanged = state.rest().conversationId != conversationId_;
  conversationId_ = state.rest().conversationId;
  const bool raised = state.rest().focusComposer && (initial || !focusComposer_);
  focusComposer_ = state.rest().focusComposer;
  if (!initial && conversationChanged) refocusAfterChatChange();
  if (raised) consumeFocusRequest();
}

void MacRootViewFocus::refresh() {
  const bool shows = showsMain();
  const bool can = canFocusComposer();
  const bool showsChanged = shows != showsMain_;
  const bool canChanged = can != canFocusComposer_;
  showsMain_ = shows;
  canFocusComposer_ = can;
  // The main interface hidden (a sign-out, the loading view): shown again, it is made anew.
  if (showsChanged && !shows) {
    feedEverShown_ = false;
    composerAwaitsRestore_ = false;
    cancelRestoreWait();
  }
  if (showsChanged) Q_EMIT showsMainChanged();
  if (canChanged) Q_EMIT canFocusComposerChanged();
  if (showsChanged && shows) {
    // A launch restoring the chat it left: the keyboard goes once, where the restore lands.
    if (restorePhaseNow_ == desktop::MacRestorePhase::PENDING) {
      composerAwaitsRestore_ = true;
      cancelRestoreWait();
      // The timer only posts: the wait ends on the main thread, if this is still there.
      const QPointer<MacRootViewFocus> self(this);
      restoreWait_ = clock_->schedule(clock_->now() + kRestoreWait, [self, main = platform::Dispatchers::main()] {
        if (!main) return;
        main->dispatch([self] {
          if (!self) return;
          self->restoreWait_.reset();
          self->keyboardAfterRestore(desktop::MacRestorePhase::SETTLED);
        });
      });
    } else {
      takeComposerFocus();
    }
  }
  if (canChanged && can && focusesComposerWhenActive_) takeComposerFocus();
}

}  // namespace vorla::app
