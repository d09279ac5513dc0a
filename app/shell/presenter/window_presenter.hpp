#pragma once
// The application's one main-window presenter: the root step and back blocking it mirrors from
// the root coordinator, whether the main window is key, the readiness and new-chat rules over
// them, and the actions that bring the main window forward or open a flow. The window itself is
// made above (app/shell/window), which hands the presenter its streams and the window.
// It makes the process's one root view model, whose chat screen view model it hands on (with its
// deletion reaching the root view model's home feed), and keeps one observation of each running
// for the presenter's life; the chat screen reports its width here.
//
// QML (import Vorla.Shell.Presenter): MacWindowPresenter.canStartNewChat, .startNewChat(false).

#include <QJSEngine>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "app/bridge/shared_state_stream.hpp"
#include "app/bridge/view_model.hpp"
#include "shared/flowcoordinator/root/root_state.hpp"
#include "shared/flowcoordinator/root/flow_navigation_state.hpp"

namespace vorla::app {

class IWindowSystem;
class JoinInvitationViewModel;
class RootViewModel;
namespace chat {
class ChatViewModel;
}

// The flows that `open` reaches.
enum class MacWindowDestination { settings = 0, connectors = 1, agents = 2 };

// The application is ready: past loading and not in onboarding, legal update or app update.
bool isAppReadyAt(flowcoordinator::RootStep step);
// Ready, not signing in and back navigation not blocked.
bool canStartNewChatAt(flowcoordinator::RootStep step, bool isBackBlocked);
// Whether the device is online now: the current value of the process's network status (through
// the accessor object), read without waiting.
bool currentlyOnline();

// What the presenter acts through. Empty entries are the process's: the shared chat view model's
// startNewChat and the root coordinator's flows (both from the accessor), and no window.
struct MacWindowPresenterActions {
  std::function<void(bool family)> startNewChat;
  std::function<void(MacWindowDestination destination)> openFlow;
  // Brings the main window forward (shown, raised and activated).
  std::function<void()> showWindow;
};

class MacWindowPresenter : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // The root step's name (a RootStep name), "LOADING" until the root coordinator says more.
  Q_PROPERTY(QString step READ stepName NOTIFY stepChanged)
  Q_PROPERTY(bool isBackBlocked READ isBackBlocked NOTIFY isBackBlockedChanged)
  Q_PROPERTY(bool isMainWindowKey READ isMainWindowKey NOTIFY isMainWindowKeyChanged)
  Q_PROPERTY(bool isAppReady READ isAppReady NOTIFY stepChanged)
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

 public:
  // The process's presenter, made on first use and never destroyed.
  static MacWindowPresenter& shared();
  // QML's face: the shared presenter (owned by C++).
  static MacWindowPresenter* create(QQmlEngine* engine, QJSEngine* scriptEngine);

  // Tests make their own. Deliberately not default-constructible: Qt 6.4 makes a QML singleton
  // with a default constructor by that constructor, ignoring create().
  explicit MacWindowPresenter(QObject* parent);
  ~MacWindowPresenter() override;

  // Follows the root coordinator's root state and navigation state on the main thread; the
  // current values are applied before this returns. A later call replaces the earlier streams.
  void follow(const platform::StateStream<flowcoordinator::RootState>& rootState,
              const platform::StateStream<flowcoordinator::FlowNavigationState>& navigation);
  void setActions(MacWindowPresenterActions actions);
  // The main window, whose key state `windows` reports (null: the process's).
  void attach(QWindow* window, IWindowSystem* windows = nullptr);

  flowcoordinator::RootStep step() const { return step_; }
  QString stepName() const;
  bool isBackBlocked() const { return isBackBlocked_; }
  bool isMainWindowKey() const { return isMainWindowKey_; }
  bool isAppReady() const { return isAppReadyAt(step_); }
  bool canStartNewChat() const { return canStartNewChatAt(step_, isBackBlocked_); }
  bool isSidebarSelectingByKeyboard() const { return isSidebarSelectingByKeyboard_; }
  void setSidebarSelectingByKeyboard(bool value) { isSidebarSelectingByKeyboard_ = value; }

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

  // Brings the main window forward (for now: shows, raises and activates it).
  Q_INVOKABLE void showMainWindow();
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

 private:
  void apply(flowcoordinator::RootStep step, bool isBackBlocked);
  void updateKey();
  // Takes `chat` as the presenter's chat screen view model: its home-feed steps and observation.
  void adoptChat(chat::ChatViewModel* chat);

  flowcoordinator::RootStep step_ = flowcoordinator::RootStep::LOADING;
  bool isBackBlocked_ = false;
  bool isMainWindowKey_ = false;
  bool isSidebarSelectingByKeyboard_ = false;
  MacWindowPresenterActions actions_;
  QPointer<QWindow> window_;
  RootViewModel* root_ = nullptr;
  JoinInvitationViewModel* joinInvitation_ = nullptr;
  chat::ChatViewModel* chat_ = nullptr;
  SharedStateObservation chatObservation_;
  SharedStateObservation rootObservation_;
  QPointer<IWindowSystem> windows_;
  QMetaObject::Connection keyConnection_;
};

}  // namespace vorla::app
