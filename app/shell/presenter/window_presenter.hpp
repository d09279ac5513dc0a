#pragma once
// The application's one main-window presenter, the owner of the main window: the root step and
// back blocking it mirrors from the root coordinator, whether the main window is key, the
// readiness and new-chat rules over them, the actions that bring the main window forward (or
// have the window code make a new one) or open a flow, the main window's saved frame, and the
// keyboard focus around the flow sheets and popups (which report their opening and closing).
// It makes the process's one root view model, whose chat screen view model it hands on (with its
// deletion reaching the root view model's home feed), and keeps one observation of each running
// for the presenter's life; the chat screen reports its width here. Main thread only.
//
// QML (import Vorla.Shell.Presenter): MacWindowPresenter.canStartNewChat, .startNewChat(false),
// .sheetWillBegin(), .sheetDidEnd(), .composerFocusRequests, .mainWindow.

#include <QJSEngine>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QWindow>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/bridge/shared_state_stream.hpp"
#include "app/bridge/view_model.hpp"
#include "app/shell/mac_quick_chat_link.hpp"
#include "shared/flowcoordinator/root/root_state.hpp"
#include "shared/flowcoordinator/root/flow_navigation_state.hpp"

namespace platform {
class SettingsStore;
}

namespace vorla::app {

class IWindowSystem;
class JoinInvitationViewModel;
class RootViewModel;
namespace chat {
class ChatViewModel;
}

// The flows that `open` reaches.
enum class MacWindowDestination { settings = 0, connectors = 1, agents = 2 };

// The steps in which the application is not ready although past loading: onboarding, the legal
// update and the app update.
inline constexpr std::array<flowcoordinator::RootStep, 3> notReadySteps = {
    flowcoordinator::RootStep::ONBOARDING_FLOW, flowcoordinator::RootStep::LEGAL_UPDATE,
    flowcoordinator::RootStep::APP_UPDATE};
bool isNotReadyStep(flowcoordinator::RootStep step);
// The application is ready: past loading and not in onboarding, legal update or app update.
bool isAppReadyAt(flowcoordinator::RootStep step);
// Ready, not signing in and back navigation not blocked.
bool canStartNewChatAt(flowcoordinator::RootStep step, bool isBackBlocked);
// Whether the device is online now: the current value of the process's network status (through
// the accessor object), read without waiting.
bool currentlyOnline();

// The composer's keyboard focus as the presenter last saw it.
struct MacComposerFocus {
  // The chat composer holds the keyboard focus now.
  bool isFocused = false;
  // When the composer last went from focused to unfocused, on CLOCK_BOOTTIME (which counts
  // through sleep); none until that first happens, kept when the composer takes the focus again.
  std::optional<std::chrono::nanoseconds> lostAt;

  // Focused now, or lost strictly less than `seconds` before `now` (same clock).
  bool heldWithin(std::chrono::nanoseconds now, double seconds) const;
};

// The current instant of CLOCK_BOOTTIME.
std::chrono::nanoseconds bootClockNow();

// What the presenter acts through. Empty entries are the process's: the shared chat view model's
// startNewChat and the root coordinator's flows (both from the accessor).
struct MacWindowPresenterActions {
  std::function<void(bool family)> startNewChat;
  std::function<void(MacWindowDestination destination)> openFlow;
};

// What `start` follows and makes. The process's (start()) is the root coordinator's streams and
// view models over the process's shared objects.
struct MacWindowPresenterSources {
  platform::StateStream<flowcoordinator::RootState> rootState;
  platform::StateStream<flowcoordinator::FlowNavigationState> navigation;
  // Makes the root view model (and with it the chat screen's) over the process's shared
  // objects; off where a test brings its own chat or none.
  bool makesViewModels = true;
};

class MacWindowPresenter : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // The root step's name (a RootStep name), "LOADING" until the root coordinator says more;
  // announced for every root state received, also when the step stays.
  Q_PROPERTY(QString step READ stepName NOTIFY stepChanged)
  // Every increment asks the main window's composer to take the keyboard focus.
  Q_PROPERTY(int composerFocusRequests READ composerFocusRequests WRITE setComposerFocusRequests NOTIFY
                 composerFocusRequestsChanged)
  Q_PROPERTY(bool isMainWindowKey READ isMainWindowKey NOTIFY isMainWindowKeyChanged)
  Q_PROPERTY(bool isBackBlocked READ isBackBlocked NOTIFY isBackBlockedChanged)
  Q_PROPERTY(bool isAppReady READ isAppReady NOTIFY stepChanged)
  // The step is one of notReadySteps.
  Q_PROPERTY(bool isInNotReadyStep READ isInNotReadyStep NOTIFY stepChanged)
  Q_PROPERTY(bool canStartNewChat READ canStartNewChat NOTIFY canStartNewChatChanged)
  // A plain shared flag, never notified: the sidebar writes whether its selection change came
  // from a key press; the sidebar and the chat read it.
  Q_PROPERTY(bool isSidebarSelectingByKeyboard READ isSidebarSelectingByKeyboard WRITE setSidebarSelectingByKeyboard)
  // The main window's root view model (a RootViewModel), null until made.
  Q_PROPERTY(QObject* root READ rootObject NOTIFY rootChanged)
  // The chat screen's view model (a chat::ChatViewModel), null until made.
  Q_PROPERTY(QObject* chatViewModel READ chatObject NOTIFY chatChanged)
  // The process's join invitation view model (a JoinInvitationViewModel), made with the presenter.
  Q_PROPERTY(QObject* joinInvitation READ joinInvitationObject CONSTANT)
  // The attached main window, null while none is.
  Q_PROPERTY(QWindow* mainWindow READ mainWindow NOTIFY mainWindowChanged)
  // composerFocus().isFocused.
  Q_PROPERTY(bool composerFocusIsFocused READ composerFocusIsFocused NOTIFY composerFocusChanged)

 public:
  // The process's presenter, made on first use and never destroyed.
  static MacWindowPresenter& shared();
  // QML's face: the shared presenter (owned by C++).
  static MacWindowPresenter* create(QQmlEngine* engine, QJSEngine* scriptEngine);

  // Tests make their own. Deliberately not default-constructible: Qt 6.4 makes a QML singleton
  // with a default constructor by that constructor, ignoring create().
  explicit MacWindowPresenter(QObject* parent);
  ~MacWindowPresenter() override;

  // Runs once (later calls do nothing): the root view model's, chat screen view model's and
  // home feed view model's observations, the root state (with a pending new chat) and the
  // navigation followed, the composer's focus tracked, a re-made main window adopted as it
  // shows or becomes key, and the menu model started. start() is over the process's root
  // coordinator; it throws the accessor's error when that cannot be resolved, and a later call
  // tries again.
  void start();
  void start(MacWindowPresenterSources sources);
  bool isStarted() const { return isStarted_; }

  // Follows the root coordinator's root state and navigation state on the main thread; the
  // current values are applied before this returns. A later call replaces the earlier streams.
  void follow(const platform::StateStream<flowcoordinator::RootState>& rootState,
              const platform::StateStream<flowcoordinator::FlowNavigationState>& navigation);
  void setActions(MacWindowPresenterActions actions);
  // Where key windows come from (null: the process's, which is the default).
  void setWindowSystem(IWindowSystem* windows);
  // Where the frame is kept (null: the standard suite, opened on first use).
  void setFrameStore(std::shared_ptr<platform::SettingsStore> store);
  // Tests: the monotonic clock (empty: CLOCK_BOOTTIME) and whether only the saved frame's size
  // returns (empty: under Wayland).
  void setClockForTesting(std::function<std::chrono::nanoseconds()> clock);
  void setSizeOnlyFramesForTesting(std::optional<bool> sizeOnly);

  // Adopts `window` as the main window (nothing when it already is): its background colour, its
  // saved frame (the first time it is adopted), its key state from `windows` (null: the window
  // system set before) and the close that saves its frame and releases it. Attaching another
  // window moves every observation to it.
  void attach(QWindow* window, IWindowSystem* windows);
  // QML's face (the main window's root view, through its MacWindowReader).
  Q_INVOKABLE void attach(QWindow* window) { attach(window, nullptr); }
  QWindow* mainWindow() const { return mainWindow_; }
  // The Window menu's entry for the main window: its title, "Vorla" when empty; empty while no
  // window is attached. (The menu bar's Window menu names its entry after the app instead.)
  QString windowsMenuTitle() const { return windowsMenuTitle_; }
  // Brings the main window forward: the quick-chat panel hidden, the window shown (out of the
  // minimised state), raised and activated; without one, openMainWindow makes a new one.
  Q_INVOKABLE void showMainWindow();
  // The quick-chat panel, handed over by the window code before start (null: none): start
  // starts it, showMainWindow hides it first.
  void setQuickChat(IMacQuickChat* quickChat) { quickChat_ = quickChat; }
  IMacQuickChat* quickChat() const { return quickChat_; }
  // Installed by the window code: makes the main window when none exists.
  void setOpenMainWindow(std::function<void()> open) { openMainWindow_ = std::move(open); }
  const std::function<void()>& openMainWindow() const { return openMainWindow_; }

  // The step as delivered on the main thread, which the window's bindings follow. The window's
  // view models follow the same root state by deliveries of their own, so for a moment the
  // window can already show a step this copy has not reached (a sheet gone, its step still here).
  flowcoordinator::RootStep step() const { return step_; }
  QString stepName() const;
  bool isBackBlocked() const { return isBackBlocked_; }
  bool isMainWindowKey() const { return isMainWindowKey_; }
  bool isAppReady() const { return isAppReadyAt(step_); }
  bool isInNotReadyStep() const { return isNotReadyStep(step_); }
  bool canStartNewChat() const { return canStartNewChatAt(step_, isBackBlocked_); }
  bool isSidebarSelectingByKeyboard() const { return isSidebarSelectingByKeyboard_; }
  void setSidebarSelectingByKeyboard(bool value) { isSidebarSelectingByKeyboard_ = value; }
  int composerFocusRequests() const { return composerFocusRequests_; }
  void setComposerFocusRequests(int requests);

  // A new chat asked for while the step is LOADING (false personal, true family): the first
  // root state past LOADING takes it out and starts it when a new chat can start there, else
  // drops it.
  const std::optional<bool>& pendingNewChatFamily() const { return pendingNewChatFamily_; }
  void setPendingNewChatFamily(std::optional<bool> family) { pendingNewChatFamily_ = family; }
  Q_INVOKABLE void setPendingNewChatFamily(bool family) { pendingNewChatFamily_ = family; }

  // The composer's focus: followed from the chat screen view model's isInputFocused once started.
  const MacComposerFocus& composerFocus() const { return composerFocus_; }
  bool composerFocusIsFocused() const { return composerFocus_.isFocused; }
  // The composer has the focus, or lost it strictly less than `seconds` ago.
  Q_INVOKABLE bool composerLostWithin(double seconds) const;
  // A list holds the main window's keyboard focus (platform::KeyLoop::focusedList: the sidebar's
  // chat list, tagged KeyLoop.List, or an item view).
  Q_INVOKABLE bool isTableFocused() const;
  // The control that had the main window's keyboard as the window last closed, given the keyboard
  // again in the window shown since, if it stands there still (the same place in the window, the
  // same kind and name): true when it took it. Ringed when the keyboard was last moved there by keys.
  bool takeBackFocusBeforeClose();
  bool hasFocusBeforeClose() const { return focusBeforeClose_.has_value() && mainWindow_ != nullptr; }

  // A flow sheet or popup over the main window opens: remembers whether the composer counts as
  // focused (focused, or lost less than 1 s ago unless a list holds the keyboard now:
  // isTableFocused) and the window's focused item.
  Q_INVOKABLE void sheetWillBegin();
  // It starts to close (still up): when a new chat started while it was up (the family left or
  // ended in Settings lands in a new chat), the keyboard goes back nowhere as it closes (the
  // window's layer rule forgoes its way back): the new chat's composer takes it, once.
  Q_INVOKABLE void sheetWillEnd();
  // It closed: on a later main turn (unless no main window is attached or the step is
  // ONBOARDING_FLOW, LEGAL_UPDATE or APP_UPDATE) the remembered item takes the focus back when
  // the composer did not have it, no new chat started while the sheet was up (the family left
  // or ended in Settings lands in a new chat) and the item is still in the window and can take
  // it; otherwise the composer is asked to (composerFocusRequests + 1), the keyboard first taken
  // off what the sheet gave it back to (none when the way back was forgone as it started to close).
  Q_INVOKABLE void sheetDidEnd();

  // The root view model, made once: the first call makes it over the process's shared objects
  // (or takes `made`, which the presenter then owns) and starts its observation of the root
  // state; its chat screen view model becomes the presenter's (see makeChat) unless the
  // presenter already has one. Later calls keep the first.
  RootViewModel* makeRoot(RootViewModel* made = nullptr);
  RootViewModel* root() const { return root_; }
  // The one join invitation view model, made with the presenter and kept for its life.
  JoinInvitationViewModel* joinInvitation() const { return joinInvitation_; }
  QObject* joinInvitationObject() const;
  QObject* rootObject() const;

  // The chat screen's view model, made once. Without `made` it is the root view model's (made
  // first when there is none); a given one is taken (and owned) only while the presenter has no
  // chat yet, so a window can run over a chat of its own without a root view model. Either way
  // its deletion's home-feed steps are installed (the root view model's feed, when there is
  // one: its chat sheet hidden, then its notes' chat closed) and its observation starts; later
  // calls keep the first.
  chat::ChatViewModel* makeChat(chat::ChatViewModel* made = nullptr);
  chat::ChatViewModel* chat() const { return chat_; }
  QObject* chatObject() const;
  // The main window's chat screen is `width` wide (MacDetailColumn's chatWidth).
  Q_INVOKABLE void setChatWidth(double width);

  // Nothing unless canStartNewChat; else the shared chat view model starts a new chat for the
  // family or not, then the main window comes forward.
  Q_INVOKABLE void startNewChat(bool family);
  // In MAIN with back not blocked, the root coordinator opens the destination's flow; in every
  // case the main window comes forward.
  void open(MacWindowDestination destination);
  // QML's face of open: 0 settings, 1 connectors, 2 agents; any other value only shows the window.
  Q_INVOKABLE void openDestination(int destination);

 Q_SIGNALS:
  void stepChanged();
  void isBackBlockedChanged();
  void isMainWindowKeyChanged();
  void canStartNewChatChanged();
  void rootChanged();
  void chatChanged();
  void composerFocusRequestsChanged();
  void mainWindowChanged();
  void composerFocusChanged();
  // A new chat is starting (startNewChat got past its check): the chat view model awaits it and
  // the start follows. What is typed from now on is meant for its composer.
  void newChatBegun();
  // The main window closed: its frame is saved and the presenter let go of it; the window code
  // disposes of it.
  void mainWindowClosed(QWindow* window);

 private:
  class WindowEvents;

  void assignStep(flowcoordinator::RootStep step);
  // The root step and back blocking as the root coordinator holds them now (the delivered copies
  // before anything is followed): what a person's request (open, startNewChat) is decided on, so
  // that it never meets the step the window has already left.
  flowcoordinator::RootStep stepNow() const;
  bool isBackBlockedNow() const;
  void assignBackBlocked(bool isBackBlocked);
  // startNewChat's steps after its check.
  void beginNewChat(bool family);
  void trackComposerFocus();
  void composerFocused(bool focused);
  void watchForMainWindow();
  void adoptIfMain(QWindow* window);
  void mainWindowKeyChanged();
  void mainWindowWillClose();
  void rememberFocusBeforeClose(QQuickWindow* window);
  void addToWindowsMenu();
  void restoreFrame(QWindow* window);
  void saveFrame(const QWindow& window);
  std::shared_ptr<platform::SettingsStore> frameStore();
  std::chrono::nanoseconds now() const;
  void setMainWindowKey(bool key);
  void clearMainWindowObservers();
  // Takes `chat` as the presenter's chat screen view model: its home-feed steps and observation.
  void adoptChat(chat::ChatViewModel* chat);

  // In the order of the presenter's fields.
  RootViewModel* root_ = nullptr;
  JoinInvitationViewModel* joinInvitation_ = nullptr;
  flowcoordinator::RootStep step_ = flowcoordinator::RootStep::LOADING;
  int composerFocusRequests_ = 0;
  bool isMainWindowKey_ = false;
  bool isBackBlocked_ = false;
  std::optional<bool> pendingNewChatFamily_;
  std::function<void()> openMainWindow_;
  IMacQuickChat* quickChat_ = nullptr;
  QPointer<QWindow> mainWindow_;
  // The attached window's close and key-state observations.
  std::unique_ptr<WindowEvents> mainWindowEvents_;
  QMetaObject::Connection mainWindowKeyObserver_;
  // start's application-wide observations: a window shown or exposed, the key window changed.
  std::unique_ptr<WindowEvents> reopenedMainWindowEvents_;
  QMetaObject::Connection reopenedMainWindowKeyObserver_;
  MacComposerFocus composerFocus_;
  QPointer<QQuickItem> responderBeforeSheet_;
  // Where the keyboard was as the main window closed: the place of its control among the window's
  // items, the control's kind and name, and whether keys moved it there.
  struct FocusPlace {
    QList<int> path;
    QByteArray kind;
    QString name;
    bool byKeys = false;
  };
  std::optional<FocusPlace> focusBeforeClose_;
  bool composerHadFocusBeforeSheet_ = false;
  // The chat flow's new-chat count as the sheet began (none without a chat flow).
  std::optional<std::int64_t> newChatsBeforeSheet_;
  // The sheet started to close after a new chat started while it was up: no way back.
  bool wayBackForgone_ = false;
  QMetaObject::Connection composerFocusState_;
  bool isSidebarSelectingByKeyboard_ = false;
  bool isStarted_ = false;

  chat::ChatViewModel* chat_ = nullptr;
  MacWindowPresenterActions actions_;
  QPointer<IWindowSystem> windows_;
  // The window whose frame is kept under "main" (adopted and not yet closed).
  QPointer<QWindow> frameOwner_;
  QString windowsMenuTitle_;
  std::shared_ptr<platform::SettingsStore> frameStore_;
  std::function<std::chrono::nanoseconds()> clock_;
  std::optional<bool> sizeOnlyFrames_;
  SharedStateObservation chatObservation_;
  SharedStateObservation rootObservation_;
  SharedStateObservation feedObservation_;
  SharedStateObservation rootStateFollow_;
  SharedStateObservation navigationFollow_;
  std::optional<platform::StateStream<flowcoordinator::RootState>> rootStateSource_;
  std::optional<platform::StateStream<flowcoordinator::FlowNavigationState>> navigationSource_;
};

}  // namespace vorla::app
