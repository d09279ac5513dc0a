#pragma once
// The main window root view's rules for the chat composer's keyboard focus: whether the main
// interface shows (`showsMain`), whether the composer may take the focus now
// (`canFocusComposer`), and the three operations the root view runs from its observers:
// takeComposerFocus (a request from the presenter, the main interface coming up, or a waiting
// request once nothing blocks it), refocusAfterChatChange (the home chat shown or hidden, another
// conversation) and consumeFocusRequest (the shared chat state's focusComposer raised while
// another root step is up). The observers themselves live here too, so that the root view only
// hands over its objects:
//
//   MacRootViewFocus { presenter: MacWindowPresenter; viewModel: root; pushPermission: permission }
//
// Everything runs on the main thread.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/shared_state_stream.hpp"
#include "app/rootflow/model/root_view_model.hpp"
#include "app/settings/push_permission_view_model.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/async/timer_clock.hpp"
#include "shared/desktop/restoration/home_restoration.hpp"
#include "shared/flowcoordinator/root/root_state.hpp"

namespace vorla::app {

// Not loading, and not at a step that is not ready (onboarding, legal update, app update).
bool showsMainAt(bool isLoading, flowcoordinator::RootStep step);

// What refocusAfterChatChange reads.
struct ChatChangeFocusInputs {
  bool isChatShown = false;
  bool hasConversation = false;
  // A list holds the main window's keyboard focus.
  bool isTableFocused = false;
  bool composerIsFocused = false;
  // The composer lost the focus less than a second ago.
  bool composerLostRecently = false;
  bool hasMainWindow = false;
  // Something in the main window other than the window itself holds the focus.
  bool somethingElseFocused = false;
};
// Whether a chat change hands the focus back to the composer.
bool refocusesAfterChatChange(const ChatChangeFocusInputs& inputs);

class MacRootViewFocus : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(vorla::app::MacWindowPresenter* presenter READ presenter WRITE setPresenter NOTIFY inputsChanged)
  Q_PROPERTY(vorla::app::RootViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY inputsChanged)
  Q_PROPERTY(vorla::app::PushPermissionViewModel* pushPermission READ pushPermission WRITE setPushPermission NOTIFY inputsChanged)
  Q_PROPERTY(bool showsMain READ showsMain NOTIFY showsMainChanged)
  Q_PROPERTY(bool canFocusComposer READ canFocusComposer NOTIFY canFocusComposerChanged)
  Q_PROPERTY(bool focusesComposerWhenActive READ focusesComposerWhenActive NOTIFY focusesComposerWhenActiveChanged)

 public:
  explicit MacRootViewFocus(QObject* parent = nullptr);
  ~MacRootViewFocus() override;

  MacWindowPresenter* presenter() const { return presenter_; }
  void setPresenter(MacWindowPresenter* presenter);
  RootViewModel* viewModel() const { return viewModel_; }
  void setViewModel(RootViewModel* viewModel);
  PushPermissionViewModel* pushPermission() const { return pushPermission_; }
  void setPushPermission(PushPermissionViewModel* pushPermission);

  bool showsMain() const;
  bool canFocusComposer() const;
  bool focusesComposerWhenActive() const { return focusesComposerWhenActive_; }

  Q_INVOKABLE void takeComposerFocus();
  Q_INVOKABLE void refocusAfterChatChange();
  Q_INVOKABLE void consumeFocusRequest();

  // What acknowledging a request calls (empty: the chat's shared view model's
  // consumeComposerFocus). Tests count the calls.
  void setConsumeForTesting(std::function<void()> consume);
  // The launch's restore the start's keyboard waits for (the process's home restoration unless
  // given): while it is pending, the main interface coming up gives the composer nothing; once it
  // showed the chat, that chat's composer takes the keyboard as it appears; once it settled
  // otherwise, the home's composer takes it, where nothing has taken it meanwhile.
  // A restore undecided for kRestoreWait (the network gone, the listing slow) holds the keyboard
  // no longer: the home's composer takes it then, as if nothing were restored.
  void setRestorePhase(platform::StateStream<desktop::MacRestorePhase> phase);
  static constexpr std::chrono::milliseconds kRestoreWait{2000};
  // The clock of that wait (the system's unless given).
  void setClockForTesting(std::shared_ptr<platform::TimerClock> clock);

  void classBegin() override {}
  // Starts the observers; showsMain's initial value counts as its first change.
  void componentComplete() override;

 Q_SIGNALS:
  void inputsChanged();
  void showsMainChanged();
  void canFocusComposerChanged();
  void focusesComposerWhenActiveChanged();

 private:
  FeedViewModel* feed() const;
  chat::ChatViewModel* chat() const;
  void setFocusesComposerWhenActive(bool value);
  // Re-reads the derived flags and runs their observers.
  void refresh();
  void connectInputs();
  void readChatState(bool initial);
  // The feed shown at last: the composer asked for while it was not (the main view made before
  // the feed, as after a start) takes the keyboard now, where nothing has taken it meanwhile.
  void feedShown();
  void restorePhaseChanged(desktop::MacRestorePhase phase);
  // The keyboard the main interface's coming up held back for the restore goes where it landed.
  void keyboardAfterRestore(desktop::MacRestorePhase landed);
  void cancelRestoreWait();
  // The person put the keyboard on a control of the window meanwhile (a click, Tab).
  bool controlHoldsKeyboard() const;

  QPointer<MacWindowPresenter> presenter_;
  QPointer<RootViewModel> viewModel_;
  QPointer<PushPermissionViewModel> pushPermission_;
  bool focusesComposerWhenActive_ = false;
  bool complete_ = false;
  bool showsMain_ = false;
  bool canFocusComposer_ = false;
  // What the observers last saw.
  bool isChatShown_ = false;
  bool isShowingFeed_ = false;
  // Whether the feed has shown since the main interface last showed.
  bool feedEverShown_ = false;
  // The composer was asked for while the feed was not showing, and its request still waits.
  bool composerAwaitsFeed_ = false;
  std::optional<std::string> conversationId_;
  bool focusComposer_ = false;
  int composerFocusRequests_ = 0;
  std::function<void()> consume_;
  platform::StateStream<desktop::MacRestorePhase> restorePhase_;
  desktop::MacRestorePhase restorePhaseNow_ = desktop::MacRestorePhase::SETTLED;
  // The main interface came up while the restore was pending: the keyboard waits for its end.
  bool composerAwaitsRestore_ = false;
  SharedStateObservation restorePhaseObservation_;
  std::shared_ptr<platform::TimerClock> clock_;
  std::optional<std::uint64_t> restoreWait_;
  QList<QMetaObject::Connection> connections_;
};

}  // namespace vorla::app
