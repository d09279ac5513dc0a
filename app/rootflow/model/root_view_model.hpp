#pragma once
// The main window's root view model: the presentation state of the main window's flows and the
// three view models of its main content. The presenter makes the one instance and runs its
// observation for the process. Main thread only.
//
// The root coordinator's root state decides which flow is requested: one published flag per flow
// step (every step but LOADING and MAIN), at most one of them true. Sheets change in sequence:
// when the step moves to another flow while a flow's sheet is on screen (`visibleFlowStep`, which
// the sheets write when their content comes on screen), every flag goes false first and the next
// flow is presented only once that sheet reports its dismissal (`flowPresentationDismissed`);
// meanwhile the latest state wins. A sheet requested but not on screen yet is swapped at once.
// A dismissal that the view model did not ask for is the user's: the root coordinator is told
// (`onFlowPresentationDismissed`), and its next state comes back through `observe`.
//
// Fields, in order: showOnboardingFlow, showLoginFlow, showSettingsFlow, showLegalUpdate,
// showAppUpdate, isShowingConnectors, isShowingAgents, isAwaitingFlowDismissal, isLoading (true
// until a state with another step than LOADING arrives), chatListViewModel, chatViewModel,
// feedViewModel, the root coordinator, pendingFlowStep, visibleFlowStep.
//
// QML (import Vorla.RootFlow.Model): steps are RootStep names, "" for none.
//   viewModel.showSettingsFlow = false; viewModel.visibleFlowStep = "SETTINGS_FLOW"
//   viewModel.presentedFlowStep; viewModel.flowPresentationDismissed("SETTINGS_FLOW")

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/bridge/shared_state_stream.hpp"
#include "app/chat/chat_view_model.hpp"
#include "app/chatlist/chat_list_view_model.hpp"
#include "app/home/model/feed_view_model.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/flowcoordinator/root/root_state.hpp"

namespace vorla::flowcoordinator {
class RootCoordinator;
}

namespace vorla::app {

// What the view model uses of the root coordinator: its root state, and where a sheet the user
// closed is reported. The default is the process's root coordinator's; tests script their own.
struct RootFlowCoordination {
  // None: observe follows nothing and ends at once.
  std::optional<platform::StateStream<flowcoordinator::RootState>> rootState;
  // Empty: a user's close goes nowhere.
  std::function<void(flowcoordinator::RootStep)> onFlowPresentationDismissed;

  static RootFlowCoordination of(const std::shared_ptr<flowcoordinator::RootCoordinator>& root);
};

// A flow step: a root step shown as a sheet over the main content (neither LOADING nor MAIN).
bool isFlowStep(flowcoordinator::RootStep step);
// The step's name ("SETTINGS_FLOW"), "" for none.
QString rootStepName(std::optional<flowcoordinator::RootStep> step);
// The step named `name`; none for "" or an unknown name.
std::optional<flowcoordinator::RootStep> rootStepNamed(const QString& name);

class RootViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made once by the main-window presenter")
  Q_PROPERTY(bool showOnboardingFlow READ showOnboardingFlow WRITE setShowOnboardingFlow NOTIFY showOnboardingFlowChanged)
  Q_PROPERTY(bool showLoginFlow READ showLoginFlow WRITE setShowLoginFlow NOTIFY showLoginFlowChanged)
  Q_PROPERTY(bool showSettingsFlow READ showSettingsFlow WRITE setShowSettingsFlow NOTIFY showSettingsFlowChanged)
  Q_PROPERTY(bool showLegalUpdate READ showLegalUpdate WRITE setShowLegalUpdate NOTIFY showLegalUpdateChanged)
  Q_PROPERTY(bool showAppUpdate READ showAppUpdate WRITE setShowAppUpdate NOTIFY showAppUpdateChanged)
  Q_PROPERTY(bool isShowingConnectors READ isShowingConnectors WRITE setShowingConnectors NOTIFY isShowingConnectorsChanged)
  Q_PROPERTY(bool isShowingAgents READ isShowingAgents WRITE setShowingAgents NOTIFY isShowingAgentsChanged)
  Q_PROPERTY(bool isAwaitingFlowDismissal READ isAwaitingFlowDismissal NOTIFY isAwaitingFlowDismissalChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
  Q_PROPERTY(vorla::app::ChatListViewModel* chatListViewModel READ chatListViewModel CONSTANT)
  Q_PROPERTY(vorla::app::chat::ChatViewModel* chatViewModel READ chatViewModel CONSTANT)
  Q_PROPERTY(QObject* feedViewModel READ feedViewModelObject CONSTANT)
  // The step of the first flag that is true, in the fields' order; "" when none is.
  Q_PROPERTY(QString presentedFlowStep READ presentedFlowStepName NOTIFY presentedFlowStepChanged)
  // A plain field the sheets write when their content comes on screen; never notified.
  Q_PROPERTY(QString visibleFlowStep READ visibleFlowStepName WRITE setVisibleFlowStepName)

 public:
  // The chat list's, the chat screen's and the home feed's view models in that order, then the
  // root coordinator, each over the process's shared objects (through the accessor object).
  explicit RootViewModel(QObject* parent = nullptr);
  // Over given view models (any may be null), which the root view model then owns, and the
  // given coordination (tests).
  RootViewModel(ChatListViewModel* chatList, chat::ChatViewModel* chat, FeedViewModel* feed,
                RootFlowCoordination coordination = {}, QObject* parent = nullptr);
  ~RootViewModel() override;

  bool showOnboardingFlow() const { return showOnboardingFlow_; }
  bool showLoginFlow() const { return showLoginFlow_; }
  bool showSettingsFlow() const { return showSettingsFlow_; }
  bool showLegalUpdate() const { return showLegalUpdate_; }
  bool showAppUpdate() const { return showAppUpdate_; }
  bool isShowingConnectors() const { return isShowingConnectors_; }
  bool isShowingAgents() const { return isShowingAgents_; }
  void setShowOnboardingFlow(bool value);
  void setShowLoginFlow(bool value);
  void setShowSettingsFlow(bool value);
  void setShowLegalUpdate(bool value);
  void setShowAppUpdate(bool value);
  void setShowingConnectors(bool value);
  void setShowingAgents(bool value);
  bool isAwaitingFlowDismissal() const { return isAwaitingFlowDismissal_; }
  bool isLoading() const { return isLoading_; }

  ChatListViewModel* chatListViewModel() const { return chatList_; }
  chat::ChatViewModel* chatViewModel() const { return chat_; }
  FeedViewModel* feedViewModel() const { return feed_; }
  QObject* feedViewModelObject() const { return feed_; }
  // Null when made over given view models.
  const std::shared_ptr<flowcoordinator::RootCoordinator>& rootCoordinator() const { return root_; }
  // The current step of the root state this view model follows (the root coordinator's, or the
  // one it was given), read now; LOADING when it follows none.
  flowcoordinator::RootStep currentRootStep() const;

  std::optional<flowcoordinator::RootStep> pendingFlowStep() const { return pendingFlowStep_; }
  std::optional<flowcoordinator::RootStep> visibleFlowStep() const { return visibleFlowStep_; }
  void setVisibleFlowStep(std::optional<flowcoordinator::RootStep> step) { visibleFlowStep_ = step; }
  QString visibleFlowStepName() const { return rootStepName(visibleFlowStep_); }
  // An unknown name is none.
  void setVisibleFlowStepName(const QString& name) { visibleFlowStep_ = rootStepNamed(name); }

  std::optional<flowcoordinator::RootStep> presentedFlowStep() const;
  QString presentedFlowStepName() const { return rootStepName(presentedFlowStep()); }

  // One run over the root coordinator's root state: the current state first, then each later
  // one, applied on the main thread. It ends when dropped or cancelled, or when the stream ends.
  [[nodiscard]] SharedStateObservation observe();
  // Applies a root state (only its currentStep is read).
  void apply(const flowcoordinator::RootState& state);
  // Sets every flag, in the fields' order, to whether it is `step`'s; none clears them all.
  void present(std::optional<flowcoordinator::RootStep> step);
  // The sheet of `step` has just been dismissed.
  void flowPresentationDismissed(flowcoordinator::RootStep step);
  // QML's face: an unknown name is ignored.
  Q_INVOKABLE void flowPresentationDismissed(const QString& step);

 Q_SIGNALS:
  void showOnboardingFlowChanged();
  void showLoginFlowChanged();
  void showSettingsFlowChanged();
  void showLegalUpdateChanged();
  void showAppUpdateChanged();
  void isShowingConnectorsChanged();
  void isShowingAgentsChanged();
  void isAwaitingFlowDismissalChanged();
  void isLoadingChanged();
  void presentedFlowStepChanged();

 private:
  friend struct RootViewModelFlags;
  // Sets one flag, with its notice and, when the presented step moved, that notice too.
  void setFlag(bool RootViewModel::*flag, bool value, void (RootViewModel::*changed)());
  void setAwaiting(bool value);
  void setLoading(bool value);

  bool showOnboardingFlow_ = false;
  bool showLoginFlow_ = false;
  bool showSettingsFlow_ = false;
  bool showLegalUpdate_ = false;
  bool showAppUpdate_ = false;
  bool isShowingConnectors_ = false;
  bool isShowingAgents_ = false;
  bool isAwaitingFlowDismissal_ = false;
  bool isLoading_ = true;
  ChatListViewModel* chatList_ = nullptr;
  chat::ChatViewModel* chat_ = nullptr;
  FeedViewModel* feed_ = nullptr;
  std::shared_ptr<flowcoordinator::RootCoordinator> root_;
  std::optional<flowcoordinator::RootStep> pendingFlowStep_;
  std::optional<flowcoordinator::RootStep> visibleFlowStep_;
  RootFlowCoordination coordination_;
};

}  // namespace vorla::app
