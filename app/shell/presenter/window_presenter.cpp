#include "window_presenter.hpp"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <time.h>

#include <algorithm>
#include <exception>
#include <string>

#include <boost/describe/enum_to_string.hpp>

#include "app/chat/chat_view_model.hpp"
#include "app/home/model/feed_view_model.hpp"
#include "app/onboarding/onboarding_story_state.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"
#include "app/rootflow/model/root_view_model.hpp"
#include "app/settings/join_invitation_view_model.hpp"
#include "app/resources/app_assets.hpp"
#include "app/shell/mac_detail_column.hpp"
#include "app/shell/mac_menu_model.hpp"
#include "app/shell/mac_sheet_notices.hpp"
#include "app/shell/presenter/window_frame.hpp"
#include "platform/log/system_log.hpp"
#include "platform/qt/quick/composition_commit.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/quick/key_loop.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/settings/settings_store.hpp"
#include "shared/lumar/di/lumar_module.hpp"
#include "app/shell/window_system.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/di/inject.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"

namespace vorla::app {

using flowcoordinator::FlowNavigationState;
using flowcoordinator::RootState;
using flowcoordinator::RootStep;

bool isNotReadyStep(RootStep step) {
  return std::find(notReadySteps.begin(), notReadySteps.end(), step) != notReadySteps.end();
}

bool isAppReadyAt(RootStep step) {
  switch (step) {
    case RootStep::LOADING:
    case RootStep::ONBOARDING_FLOW:
    case RootStep::LEGAL_UPDATE:
    case RootStep::APP_UPDATE:
      return false;
    case RootStep::MAIN:
    case RootStep::LOGIN_FLOW:
    case RootStep::SETTINGS_FLOW:
    case RootStep::CONNECTORS_FLOW:
    case RootStep::AGENTS_FLOW:
      return true;
  }
  return false;
}

bool canStartNewChatAt(RootStep step, bool isBackBlocked) {
  return isAppReadyAt(step) && step != RootStep::LOGIN_FLOW && !isBackBlocked;
}

bool currentlyOnline() {
  auto network = di::Inject().networkStatusRepo();
  return !network || network->isOnline().value();
}

std::chrono::nanoseconds bootClockNow() {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

bool MacComposerFocus::heldWithin(std::chrono::nanoseconds now, double seconds) const {
  if (isFocused) return true;
  return lostAt && std::chrono::duration<double>(now - *lostAt).count() < seconds;
}

// Hands the events of the objects it watches to `onEvent`, which never stops them.
class MacWindowPresenter::WindowEvents final : public QObject {
 public:
  explicit WindowEvents(std::function<void(QObject*, QEvent*)> onEvent) : onEvent_(std::move(onEvent)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    onEvent_(watched, event);
    return false;
  }

 private:
  std::function<void(QObject*, QEvent*)> onEvent_;
};

namespace {

const platform::SystemLogger& presenterLog() {
  static const platform::SystemLogger log("ai.vorlaapp.vorla", "WindowPresenter");
  return log;
}

}  // namespace

MacWindowPresenter& MacWindowPresenter::shared() {
  static MacWindowPresenter* presenter = new MacWindowPresenter(nullptr);
  return *presenter;
}

MacWindowPresenter* MacWindowPresenter::create(QQmlEngine*, QJSEngine*) {
  MacWindowPresenter* presenter = &shared();
  QQmlEngine::setObjectOwnership(presenter, QQmlEngine::CppOwnership);
  return presenter;
}

MacWindowPresenter::MacWindowPresenter(QObject* parent)
    : ViewModel(parent), joinInvitation_(new JoinInvitationViewModel(this)) {}

QObject* MacWindowPresenter::joinInvitationObject() const { return joinInvitation_; }

MacWindowPresenter::~MacWindowPresenter() {
  clearMainWindowObservers();
  disconnect(reopenedMainWindowKeyObserver_);
  reopenedMainWindowEvents_.reset();
  disconnect(composerFocusState_);
  rootStateFollow_.cancel();
  navigationFollow_.cancel();
  feedObservation_.cancel();
  chatObservation_.cancel();
  rootObservation_.cancel();
  end();
}

void MacWindowPresenter::start() {
  if (isStarted_) return;
  const auto coordinator = di::Inject().rootCoordinator();
  start(MacWindowPresenterSources{coordinator->rootState(), coordinator->navigationState()});
}

void MacWindowPresenter::start(MacWindowPresenterSources sources) {
  if (isStarted_) return;
  // The view models' own observations (the root view model's and the chat's start as they are
  // made, and run for the presenter's life). Made first: a start that cannot make them has
  // started nothing.
  if (sources.makesViewModels) {
    makeRoot();
    makeChat();
  }
  isStarted_ = true;
  if (root_ && root_->feedViewModel()) feedObservation_ = root_->feedViewModel()->observe();
  follow(sources.rootState, sources.navigation);
  trackComposerFocus();
  watchForMainWindow();
  // The sheets' notices, which the window system would post (Qt has none).
  connect(&MacSheetNotices::shared(), &MacSheetNotices::sheetWillBegin, this, &MacWindowPresenter::sheetWillBegin);
  connect(&MacSheetNotices::shared(), &MacSheetNotices::sheetWillEnd, this, &MacWindowPresenter::sheetWillEnd);
  connect(&MacSheetNotices::shared(), &MacSheetNotices::sheetDidEnd, this, &MacWindowPresenter::sheetDidEnd);
  MacMenuModel::shared().start();
  if (quickChat_) quickChat_->start();
}

void MacWindowPresenter::follow(const platform::StateStream<RootState>& rootState,
                                const platform::StateStream<FlowNavigationState>& navigation) {
  rootStateSource_ = rootState;
  navigationSource_ = navigation;
  assignStep(rootState.value().currentStep);
  assignBackBlocked(navigation.value().isBackBlocked);
  const QPointer<MacWindowPresenter> self(this);
  rootStateFollow_ = sharedStateStream<RootState>(rootState, [self](const RootState& state) {
    if (self) self->assignStep(state.currentStep);
  });
  navigationFollow_ = sharedStateStream<FlowNavigationState>(navigation, [self](const FlowNavigationState& state) {
    if (self) self->assignBackBlocked(state.isBackBlocked);
  });
}

void MacWindowPresenter::assignStep(RootStep step) {
  const bool couldStart = canStartNewChat();
  step_ = step;
  // Signed in and past the onboarding: a story shown again (after signing out) is a new one.
  if (step_ == RootStep::MAIN) OnboardingStoryState::hearFirstPageAgain();
  Q_EMIT stepChanged();
  if (couldStart != canStartNewChat()) Q_EMIT canStartNewChatChanged();
  if (step_ == RootStep::LOADING || !pendingNewChatFamily_) return;
  const bool family = *std::exchange(pendingNewChatFamily_, std::nullopt);
  if (canStartNewChat()) beginNewChat(family);
}

RootStep MacWindowPresenter::stepNow() const {
  return rootStateSource_ ? rootStateSource_->value().currentStep : step_;
}

bool MacWindowPresenter::isBackBlockedNow() const {
  return navigationSource_ ? navigationSource_->value().isBackBlocked : isBackBlocked_;
}

void MacWindowPresenter::assignBackBlocked(bool isBackBlocked) {
  if (isBackBlocked == isBackBlocked_) return;
  const bool couldStart = canStartNewChat();
  isBackBlocked_ = isBackBlocked;
  Q_EMIT isBackBlockedChanged();
  if (couldStart != canStartNewChat()) Q_EMIT canStartNewChatChanged();
}

RootViewModel* MacWindowPresenter::makeRoot(RootViewModel* made) {
  if (root_) {
    if (made && made != root_) delete made;
    return root_;
  }
  root_ = made ? made : new RootViewModel();
  root_->setParent(this);
  rootObservation_ = root_->observe();
  Q_EMIT rootChanged();
  if (!chat_ && root_->chatViewModel()) adoptChat(root_->chatViewModel());
  return root_;
}

QObject* MacWindowPresenter::rootObject() const { return root_; }

chat::ChatViewModel* MacWindowPresenter::makeChat(chat::ChatViewModel* made) {
  if (chat_) {
    if (made && made != chat_) delete made;
    return chat_;
  }
  if (!made) {
    makeRoot();
    if (chat_) return chat_;
    // A root view model made without a chat screen's: the presenter makes its own.
    made = new chat::ChatViewModel();
  }
  made->setParent(this);
  adoptChat(made);
  return chat_;
}

void MacWindowPresenter::adoptChat(chat::ChatViewModel* chat) {
  chat_ = chat;
  const QPointer<MacWindowPresenter> self(this);
  const auto feed = [self]() -> FeedViewModel* { return self && self->root_ ? self->root_->feedViewModel() : nullptr; };
  chat_->setHomeFeed({.hideChatSheet =
                          [feed] {
                            if (auto* f = feed()) f->setChatSheetShown(false);
                          },
                      .closeNotesChat =
                          [feed] {
                            if (auto* f = feed(); f && f->shared()) f->shared()->closeChat();
                          }});
  chatObservation_ = chat_->observe();
  if (isStarted_) trackComposerFocus();
  Q_EMIT chatChanged();
}

QObject* MacWindowPresenter::chatObject() const { return chat_; }

void MacWindowPresenter::setChatWidth(double width) {
  fromQml([&] { MacDetailColumn::shared().setChatWidth(width); });
}

QString MacWindowPresenter::stepName() const {
  return QString::fromLatin1(boost::describe::enum_to_string(step_, "LOADING"));
}

void MacWindowPresenter::setActions(MacWindowPresenterActions actions) { actions_ = std::move(actions); }

void MacWindowPresenter::setWindowSystem(IWindowSystem* windows) {
  windows_ = windows != nullptr ? windows : &QtWindowSystem::shared();
  if (isStarted_) watchForMainWindow();
  if (QWindow* window = mainWindow_) {
    mainWindow_ = nullptr;
    frameOwner_ = window;  // the same window: its frame stays
    attach(window);
  }
}

void MacWindowPresenter::setFrameStore(std::shared_ptr<platform::SettingsStore> store) { frameStore_ = std::move(store); }

void MacWindowPresenter::setClockForTesting(std::function<std::chrono::nanoseconds()> clock) {
  clock_ = std::move(clock);
}

void MacWindowPresenter::setSizeOnlyFramesForTesting(std::optional<bool> sizeOnly) { sizeOnlyFrames_ = sizeOnly; }

std::chrono::nanoseconds MacWindowPresenter::now() const { return clock_ ? clock_() : bootClockNow(); }

void MacWindowPresenter::setComposerFocusRequests(int requests) {
  if (requests == composerFocusRequests_) return;
  composerFocusRequests_ = requests;
  Q_EMIT composerFocusRequestsChanged();
}

void MacWindowPresenter::trackComposerFocus() {
  disconnect(composerFocusState_);
  if (!chat_) return;
  composerFocusState_ = connect(chat_, &chat::ChatViewModel::isInputFocusedChanged, this,
                                [this] { composerFocused(chat_->isInputFocused()); });
  composerFocused(chat_->isInputFocused());
}

void MacWindowPresenter::composerFocused(bool focused) {
  if (focused == composerFocus_.isFocused) return;
  if (composerFocus_.isFocused && !focused) composerFocus_.lostAt = now();
  composerFocus_.isFocused = focused;
  Q_EMIT composerFocusChanged();
}

bool MacWindowPresenter::composerLostWithin(double seconds) const { return composerFocus_.heldWithin(now(), seconds); }

void MacWindowPresenter::watchForMainWindow() {
  if (!windows_) windows_ = &QtWindowSystem::shared();
  disconnect(reopenedMainWindowKeyObserver_);
  reopenedMainWindowKeyObserver_ =
      connect(windows_, &IWindowSystem::keyWindowChanged, this, [this] { adoptIfMain(windows_->keyWindow()); });
  if (reopenedMainWindowEvents_) return;
  // A window shown or exposed (its visibility on screen changed), wherever it is.
  reopenedMainWindowEvents_ = std::make_unique<WindowEvents>([this](QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show && event->type() != QEvent::Expose) return;
    if (watched->isWindowType()) adoptIfMain(static_cast<QWindow*>(watched));
  });
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(reopenedMainWindowEvents_.get());
}

void MacWindowPresenter::adoptIfMain(QWindow* window) {
  if (window && window->objectName() == QLatin1String("main") && window->isVisible()) attach(window);
}

void MacWindowPresenter::attach(QWindow* window, IWindowSystem* windows) {
  if (windows != nullptr && windows != windows_) {
    windows_ = windows;
    if (isStarted_) watchForMainWindow();
    if (window == mainWindow_) mainWindow_ = nullptr;  // observed again through the new one
  }
  if (!windows_) windows_ = &QtWindowSystem::shared();
  if (!window || window == mainWindow_) return;
  clearMainWindowObservers();
  mainWindow_ = window;
  // Tabbing: Linux window systems have no window tabs to allow or disallow.
  if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
    const AppAssets& assets = AppAssets::shared();
    const auto scheme = static_cast<platform::ColorScheme>(
        platform::EnvironmentValues::defaultValue(platform::EnvironmentKey::ColorScheme).toInt());
    quick->setColor(assets.hasColor("backgroundColor") ? assets.color("backgroundColor").in(scheme)
                                                       : QGuiApplication::palette().color(QPalette::Window));
  }
  if (frameOwner_ != window) {
    restoreFrame(window);
    frameOwner_ = window;
  }
  addToWindowsMenu();
  mainWindowEvents_ = std::make_unique<WindowEvents>([this](QObject*, QEvent* event) {
    if (event->type() == QEvent::Close) mainWindowWillClose();
  });
  window->installEventFilter(mainWindowEvents_.get());
  mainWindowKeyObserver_ = connect(windows_, &IWindowSystem::keyWindowChanged, this, &MacWindowPresenter::mainWindowKeyChanged);
  Q_EMIT mainWindowChanged();
  setMainWindowKey(windows_->keyWindow() == window);
}

void MacWindowPresenter::clearMainWindowObservers() {
  disconnect(mainWindowKeyObserver_);
  if (mainWindowEvents_ && mainWindow_) mainWindow_->removeEventFilter(mainWindowEvents_.get());
  mainWindowEvents_.reset();
}

void MacWindowPresenter::addToWindowsMenu() {
  if (!mainWindow_) return;
  windowsMenuTitle_ = mainWindow_->title().isEmpty() ? QStringLiteral("Vorla") : mainWindow_->title();
}

void MacWindowPresenter::setMainWindowKey(bool key) {
  if (key == isMainWindowKey_) return;
  isMainWindowKey_ = key;
  Q_EMIT isMainWindowKeyChanged();
}

void MacWindowPresenter::mainWindowKeyChanged() {
  const bool key = mainWindow_ && windows_ && windows_->keyWindow() == mainWindow_.data();
  if (key && !isMainWindowKey_) {
    setMainWindowKey(true);
    addToWindowsMenu();  // the title may have changed
  } else if (!key) {
    setMainWindowKey(false);
  }
}

void MacWindowPresenter::mainWindowWillClose() {
  QWindow* window = mainWindow_;
  if (!window) return;
  // What an input method is composing in the window's field goes into it (and its draft) before
  // the window and its field go.
  if (auto* quick = qobject_cast<QQuickWindow*>(window)) platform::commitComposition(*quick);
  rememberFocusBeforeClose(qobject_cast<QQuickWindow*>(window));
  clearMainWindowObservers();
  saveFrame(*window);
  frameOwner_ = nullptr;  // the next main window restores the saved frame
  mainWindow_ = nullptr;
  windowsMenuTitle_.clear();
  Q_EMIT mainWindowChanged();
  setMainWindowKey(false);
  Q_EMIT mainWindowClosed(window);
}

std::shared_ptr<platform::SettingsStore> MacWindowPresenter::frameStore() {
  if (!frameStore_) frameStore_ = platform::SettingsStore::openSuite(lumar::kStandardSettingsSuite);
  return frameStore_;
}

void MacWindowPresenter::restoreFrame(QWindow* window) {
  const auto store = frameStore();
  const auto text = store ? store->getString(std::string(kMainWindowFrameKey)) : std::nullopt;
  const auto saved = text ? parseWindowFrame(*text) : std::nullopt;
  // No frame, or one that is not a frame: the window keeps its default (the next close
  // replaces it).
  if (!saved) return;
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens.append(screen->geometry());
  const QScreen* primary = QGuiApplication::primaryScreen();
  const bool sizeOnly =
      sizeOnlyFrames_.value_or(QGuiApplication::platformName().startsWith(QLatin1String("wayland")));
  const WindowPlacement placement =
      placeWindowFrame(*saved, screens, primary ? primary->availableGeometry() : QRect(), sizeOnly);
  if (placement.position) {
    window->setGeometry(QRect(*placement.position, placement.size));
  } else {
    window->resize(placement.size);
  }
}

void MacWindowPresenter::saveFrame(const QWindow& window) {
  const auto store = frameStore();
  if (!store) return;
  try {
    store->putString(std::string(kMainWindowFrameKey), windowFrameText(windowFrameOf(window.geometry())));
  } catch (const std::exception& failure) {
    // Only the frame is lost: the next window opens at its default.
    presenterLog().error(std::string("The main window's frame was not saved: ") + failure.what());
  }
}

namespace {

// An item's kind, the same in each window made from the same QML (the type's name without the
// number the engine gives each compiled type).
QByteArray kindOf(const QQuickItem* item) {
  QByteArray name = item->metaObject()->className();
  if (const auto at = name.indexOf("_QML"); at > 0) name.truncate(at);
  return name;
}

QString readerNameOf(QQuickItem* item) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
  return face != nullptr ? face->text(QAccessible::Name) : QString();
}

// Whether the window's keyboard-focus mark rings `item` now.
bool isRinged(QQuickWindow* window, QQuickItem* item) {
  auto* mark = window->findChild<QQuickItem*>(QStringLiteral("keyboardFocusMark"));
  return mark != nullptr && mark->property("target").value<QQuickItem*>() == item;
}

}  // namespace

void MacWindowPresenter::rememberFocusBeforeClose(QQuickWindow* window) {
  focusBeforeClose_.reset();
  QQuickItem* focused = window != nullptr ? window->activeFocusItem() : nullptr;
  if (focused == nullptr || focused == window->contentItem()) return;
  FocusPlace place;
  QQuickItem* at = focused;
  for (; at != nullptr && at != window->contentItem(); at = at->parentItem()) {
    QQuickItem* parent = at->parentItem();
    if (parent == nullptr) return;
    place.path.prepend(static_cast<int>(parent->childItems().indexOf(at)));
  }
  if (at == nullptr) return;
  place.kind = kindOf(focused);
  place.name = readerNameOf(focused);
  const int reason = focused->property("focusReason").toInt();
  // Reached by Tab, or ringed as the keys use the window (given back as a menu or an alert used
  // from the keys closed, a page's control after Return): shown again with its ring.
  place.byKeys = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || isRinged(window, focused);
  focusBeforeClose_ = std::move(place);
}

bool MacWindowPresenter::takeBackFocusBeforeClose() {
  auto* quick = qobject_cast<QQuickWindow*>(mainWindow_.data());
  if (!focusBeforeClose_ || quick == nullptr) return false;
  const FocusPlace place = *std::exchange(focusBeforeClose_, std::nullopt);
  QQuickItem* at = quick->contentItem();
  for (const int index : place.path) {
    const QList<QQuickItem*> children = at->childItems();
    if (index < 0 || index >= children.size()) return false;
    at = children.at(index);
  }
  if (kindOf(at) != place.kind || readerNameOf(at) != place.name) return false;
  if (!at->isVisible() || !at->isEnabled()) return false;
  at->forceActiveFocus(place.byKeys ? Qt::TabFocusReason : Qt::OtherFocusReason);
  // Ringed as it closed: ringed again (the window's mark follows the keyboard given back).
  if (place.byKeys && at->hasActiveFocus()) Q_EMIT platform::KeyboardReturns::shared().returnedFromKeys(at);
  return at->hasActiveFocus();
}

bool MacWindowPresenter::isTableFocused() const {
  return platform::KeyLoop::focusedList(qobject_cast<const QQuickWindow*>(mainWindow_.data())) != nullptr;
}

namespace {

// How many new chats the chat flow has started, none without one (a window without the shared
// objects).
std::optional<std::int64_t> newChatsStarted() {
  try {
    if (const auto flow = di::Inject().chatFlowCoordinator()) return flow->state().value().newChatRevision;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace

void MacWindowPresenter::sheetWillBegin() {
  newChatsBeforeSheet_ = newChatsStarted();
  wayBackForgone_ = false;
  const auto* quick = qobject_cast<const QQuickWindow*>(mainWindow_.data());
  // The composer lost the keyboard a moment ago, yet the person has put it in a list since (a
  // click on a sidebar row takes it to the list, which opens the row's page): the keyboard goes
  // back to the list, not to the composer.
  composerHadFocusBeforeSheet_ = composerFocus_.heldWithin(now(), 1.0) && !isTableFocused();
  QQuickItem* focused = quick ? quick->activeFocusItem() : nullptr;
  // The window's own content item holding the focus is the window itself: nothing to remember.
  responderBeforeSheet_ = focused && focused != quick->contentItem() ? focused : nullptr;
}

void MacWindowPresenter::sheetWillEnd() {
  // A new chat started while the sheet was up (the family left or ended: its landing opens one):
  // the person is in that chat now, and its composer takes the keyboard as the sheet goes, not what
  // opened the sheet first.
  const std::optional<std::int64_t> newChats = newChatsStarted();
  if (!newChatsBeforeSheet_ || !newChats || *newChats == *newChatsBeforeSheet_) return;
  auto* quick = qobject_cast<QQuickWindow*>(mainWindow_.data());
  if (quick == nullptr || isNotReadyStep(step_)) return;
  wayBackForgone_ = true;
  platform::PopupPointerRule::install().forgoWayBack(quick);
}

void MacWindowPresenter::sheetDidEnd() {
  const QPointer<QQuickItem> remembered = std::exchange(responderBeforeSheet_, nullptr);
  const bool composerHadFocus = std::exchange(composerHadFocusBeforeSheet_, false);
  const bool forgone = std::exchange(wayBackForgone_, false);
  // A new chat started while the sheet was up (the family left or ended: its landing opens one):
  // the person is in that chat now, and its composer takes the keyboard, not what opened the sheet.
  const std::optional<std::int64_t> newChatsBefore = std::exchange(newChatsBeforeSheet_, std::nullopt);
  const std::optional<std::int64_t> newChats = newChatsStarted();
  const bool newChatSince = forgone || (newChatsBefore && newChats && *newChats != *newChatsBefore);
  // After the window has finished ending the sheet.
  QMetaObject::invokeMethod(
      this,
      [this, remembered, composerHadFocus, newChatSince, forgone] {
        if (!mainWindow_ || isNotReadyStep(step_)) return;
        if (!composerHadFocus && !newChatSince && remembered && remembered->window() == mainWindow_.data() &&
            remembered->isVisible() && remembered->isEnabled()) {
          remembered->forceActiveFocus(Qt::OtherFocusReason);
          return;
        }
        // The keyboard the sheet gave back to what opened it (a sheet that did not say it was
        // closing) rests on the window for the composer (its input, or the card in its place) to
        // take.
        if (auto* quick = qobject_cast<QQuickWindow*>(mainWindow_.data());
            newChatSince && !forgone && quick != nullptr) {
          for (QQuickItem* at = quick->activeFocusItem(); at != nullptr && at != quick->contentItem();
               at = at->parentItem()) {
            at->setFocus(false, Qt::OtherFocusReason);
          }
        }
        setComposerFocusRequests(composerFocusRequests_ + 1);
      },
      Qt::QueuedConnection);
}

void MacWindowPresenter::showMainWindow() {
  fromQml([&] {
    // The panel gives way: the chat is operated from one window at a time.
    if (quickChat_) quickChat_->hide({});
    if (QWindow* window = mainWindow_) {
      if (window->windowStates() & Qt::WindowMinimized) window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
      window->show();
      window->raise();
      window->requestActivate();
      return;
    }
    if (openMainWindow_) openMainWindow_();
  });
}

void MacWindowPresenter::startNewChat(bool family) {
  fromQml([&] {
    if (canStartNewChatAt(stepNow(), isBackBlockedNow())) beginNewChat(family);
  });
}

void MacWindowPresenter::beginNewChat(bool family) {
  // Before the start: a start that shows the new chat at once ends the wait it began.
  if (chat_) chat_->awaitNewChat();
  Q_EMIT newChatBegun();
  if (actions_.startNewChat) {
    actions_.startNewChat(family);
  } else {
    di::Inject().chatSharedViewModel()->startNewChat(family);
  }
  showMainWindow();
}

void MacWindowPresenter::open(MacWindowDestination destination) {
  fromQml([&] {
    if (stepNow() == RootStep::MAIN && !isBackBlockedNow()) {
      if (actions_.openFlow) {
        actions_.openFlow(destination);
      } else {
        const auto root = di::Inject().rootCoordinator();
        switch (destination) {
          case MacWindowDestination::settings:
            root->toSettingsFlow();
            break;
          case MacWindowDestination::connectors:
            root->toConnectorsFlow();
            break;
          case MacWindowDestination::agents:
            root->toAgentsFlow();
            break;
        }
      }
    }
    showMainWindow();
  });
}

void MacWindowPresenter::openDestination(int destination) {
  if (destination >= 0 && destination <= 2) {
    open(static_cast<MacWindowDestination>(destination));
  } else {
    showMainWindow();
  }
}

}  // namespace vorla::app
