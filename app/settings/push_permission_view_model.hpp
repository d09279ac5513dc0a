#pragma once
// The notification-permission sheet's view model: mirrors the shared view model's state
// (`isRequesting`) and whether the push-permission flow is at PROMPT (`presented`), both read at
// construction and then followed (`observe`: two mirrors, delivered on the main thread, while
// the owning root is shown). The roots that present the sheet make their own instance.
// `presentationBinding(covered)` is the sheet's binding: reading is false while covered, else
// `presented`; writing false (a dismissal at the user's request) while not covered and
// presented sets `presented` false at once and skips notifications once. Main thread.
//
// The question comes on its own, never at the person's request: while `heldBack` holds (the
// owning root's person is typing, TypingWatch) a PROMPT that comes waits, and `presented`
// turns true only once `heldBack` is false again with the flow still at PROMPT; a question
// already up stays up. So the sheet never opens under keys typed into a field, and the root's
// composer keeps the keyboard meanwhile.
//
// `PushPermissionCalls` is what it follows and calls: the process's shared objects
// (`fromProcess`), or a test's script. Made by QML where the process has no container or the
// container binds no permission view model (a root's test), it follows and answers nothing.
//
// QML (import Vorla.Settings): pushPermission.presented, .isRequesting, .isCovered,
// .presentationBinding(covered).value / .set(false), .enableNotifications(), .skipNotifications().

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include "app/bridge/shared_state_stream.hpp"
#include "app/settings/flow_presentation_binding.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/flowcoordinator/push_permission_flow.hpp"
#include "shared/sharedviewmodel/settings/push_permission_shared_view_model.hpp"

namespace vorla::app {

struct PushPermissionCalls {
  std::optional<platform::StateStream<sharedviewmodel::PushPermissionUiState>> uiState;
  std::optional<platform::StateStream<flowcoordinator::PushPermissionFlowState>> flowState;
  std::function<void()> enableNotifications;
  std::function<void()> skipNotifications;

  // Over the process's shared view model and permission flow (one accessor object).
  static PushPermissionCalls fromProcess();
};

// The sheet's texts from the string table, English defaults: "pushPermission.headline",
// "pushPermission.description", "pushPermission.enable", "pushPermission.notNow".
class PushPermissionTexts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString headline READ headline CONSTANT)
  Q_PROPERTY(QString description READ description CONSTANT)
  Q_PROPERTY(QString enable READ enable CONSTANT)
  Q_PROPERTY(QString notNow READ notNow CONSTANT)

 public:
  using QObject::QObject;
  static QString headline();
  static QString description();
  static QString enable();
  static QString notNow();
};

class PushPermissionViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool presented READ presented WRITE setPresented NOTIFY presentedChanged)
  Q_PROPERTY(bool isRequesting READ isRequesting NOTIFY uiStateChanged)
  Q_PROPERTY(bool isCovered READ isCovered WRITE setCovered)
  Q_PROPERTY(bool observing READ observing WRITE setObserving NOTIFY observingChanged)
  Q_PROPERTY(bool heldBack READ heldBack WRITE setHeldBack NOTIFY heldBackChanged)

 public:
  explicit PushPermissionViewModel(QObject* parent = nullptr);
  explicit PushPermissionViewModel(PushPermissionCalls calls, QObject* parent = nullptr);
  ~PushPermissionViewModel() override;

  bool presented() const { return presented_; }
  // True: the flow asks (the question is presented, or waits while held back); false: it is
  // answered or withdrawn.
  void setPresented(bool value);
  bool heldBack() const { return heldBack_; }
  void setHeldBack(bool held);
  bool isRequesting() const { return uiState_.isRequesting; }
  const sharedviewmodel::PushPermissionUiState& uiState() const { return uiState_; }
  bool isCovered() const { return isCovered_; }
  void setCovered(bool covered) { isCovered_ = covered; }

  // Mirrors both streams until stopped (or the view model goes).
  Q_INVOKABLE void observe();
  Q_INVOKABLE void stopObserving();
  bool observing() const { return uiMirror_.has_value(); }
  void setObserving(bool on) { on ? observe() : stopObserving(); }

  Q_INVOKABLE vorla::app::FlowPresentationBinding presentationBinding(bool covered);

  Q_INVOKABLE void enableNotifications();
  Q_INVOKABLE void skipNotifications();

 Q_SIGNALS:
  void presentedChanged();
  void uiStateChanged();
  void observingChanged();
  void heldBackChanged();

 private:
  PushPermissionCalls calls_;
  sharedviewmodel::PushPermissionUiState uiState_;
  bool presented_ = false;
  // The flow asks while the question is held back.
  bool waiting_ = false;
  bool heldBack_ = false;
  bool isCovered_ = false;
  std::optional<SharedStateObservation> uiMirror_;
  std::optional<SharedStateObservation> flowMirror_;
};

}  // namespace vorla::app
