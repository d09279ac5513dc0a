#pragma once
// The agent-link screens' view model: the shared agent-link view model's state mirrored on the
// main thread, the alerts' wording, and the code field's rules. The agents screen makes one
// and keeps it for its life; its pushed link screens and the setup column read it. Every
// action is one call on the shared view model; its outcome arrives as a later state.
//
// The state is read once at construction, so the first drawing shows real state; `observe`
// follows the stream between the screen's start and `endObservation` (or the view model's
// end). A stream that ends leaves the last state.
//
// QML (import Vorla.Agents):
//   AgentLinkViewModel { id: linking }
//   linking.observe(); ... linking.setCode(text)

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "app/bridge/view_model.hpp"
#include "shared/flowcoordinator/flow_back_result.hpp"
#include "shared/model/agent_link.hpp"
#include "shared/sharedviewmodel/agents/agent_link_shared_view_model.hpp"

namespace vorla::app {

// The message of a lookup failure.
QString agentLinkFailureMessage(model::AgentLinkFailure failure);
// The alert's title and message for the state's alert; the code screen's and the approval
// screen's shares of the message (each alert belongs to one screen).
QString agentLinkAlertTitle(const sharedviewmodel::AgentLinkUiState& state);
QString agentLinkAlertMessage(const sharedviewmodel::AgentLinkUiState& state);
QString agentLinkCodeAlertMessage(const sharedviewmodel::AgentLinkUiState& state);
QString agentLinkApprovalAlertMessage(const sharedviewmodel::AgentLinkUiState& state);

// The state as QML reads it: {step, path (step names, oldest first), isBackBlocked, code,
// canLookUp, isLookingUp, lookupFailure (a name or null), agentName, redirectHost (null when
// absent), iconName, personal, family, showsFamily, spacesLocked, isApproving, isDeclining,
// approveFailed, expired, alert (a name or null), canTurnOffPersonal, canTurnOffFamily}.
QVariantMap agentLinkStateForQml(const sharedviewmodel::AgentLinkUiState& state);

// The user popped `removed` pushed steps at once: asks `requestBack` once per step, and stops
// at the first answer other than NAVIGATED. Whether every step went back (nothing to do for
// `removed` below 1 counts as true).
bool popAgentLinkSteps(int removed, const std::function<flowcoordinator::FlowBackResult()>& requestBack);

// What the code field takes from the state: the texts the field sent come back as the state's
// `code`, late ones included; such an echo never replaces what the user typed since. A code
// that is not an echo (a received link, a fresh flow) replaces the field's text.
class AgentCodeEcho {
 public:
  // The field sent `text` with setCode.
  void sent(const std::string& text);
  // Whether the field takes the state's `code`; an echo also forgets what was sent before it.
  bool takes(const std::string& code);

 private:
  std::deque<std::string> sent_;
};

class AgentLinkViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  // See agentLinkStateForQml.
  Q_PROPERTY(QVariantMap uiState READ uiStateForQml NOTIFY uiStateChanged)
  Q_PROPERTY(QString alertTitle READ alertTitle NOTIFY uiStateChanged)
  Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY uiStateChanged)
  Q_PROPERTY(QString codeAlertMessage READ codeAlertMessage NOTIFY uiStateChanged)
  Q_PROPERTY(QString approvalAlertMessage READ approvalAlertMessage NOTIFY uiStateChanged)

 public:
  // Over the process's shared view model (through Inject); where the process binds none it
  // shows the idle state, follows nothing and ignores every action.
  explicit AgentLinkViewModel(QObject* parent = nullptr);
  AgentLinkViewModel(std::shared_ptr<sharedviewmodel::AgentLinkSharedViewModel> shared, QObject* parent = nullptr);
  ~AgentLinkViewModel() override;

  const sharedviewmodel::AgentLinkUiState& uiState() const { return uiState_; }
  void setUiState(sharedviewmodel::AgentLinkUiState state);

  QVariantMap uiStateForQml() const { return uiStateForQml_; }
  QString alertTitle() const { return agentLinkAlertTitle(uiState_); }
  QString alertMessage() const { return agentLinkAlertMessage(uiState_); }
  QString codeAlertMessage() const { return agentLinkCodeAlertMessage(uiState_); }
  QString approvalAlertMessage() const { return agentLinkApprovalAlertMessage(uiState_); }

  Q_INVOKABLE void observe();
  Q_INVOKABLE void endObservation();

  // The typed text in the code's display form (an agent link gives its code).
  Q_INVOKABLE static QString formatCode(const QString& typed);

  // The shared view model's actions, one call each. `space` is "PERSONAL" or "FAMILY".
  Q_INVOKABLE void startLinking();
  Q_INVOKABLE void setCode(const QString& code);
  Q_INVOKABLE void lookUp();
  Q_INVOKABLE void confirmStarted();
  Q_INVOKABLE void setSpace(const QString& space, bool enabled);
  Q_INVOKABLE void approve();
  Q_INVOKABLE void decline();
  Q_INVOKABLE void done();
  Q_INVOKABLE void dismissAlert();
  // The answer's name ("NAVIGATED", "BLOCKED", ...); "BLOCKED" without a shared view model.
  Q_INVOKABLE QString requestBack();
  // popAgentLinkSteps over requestBack; when a step did not go back, the state is announced
  // again so that the screens re-read the unchanged path.
  Q_INVOKABLE bool popSteps(int removed);

 Q_SIGNALS:
  void uiStateChanged();

 private:
  std::shared_ptr<sharedviewmodel::AgentLinkSharedViewModel> shared_;
  sharedviewmodel::AgentLinkUiState uiState_;
  QVariantMap uiStateForQml_;
  SharedStateObservation observation_;
};

// The field's echo rule for QML: one per code screen.
class AgentCodeField : public QObject {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit AgentCodeField(QObject* parent = nullptr) : QObject(parent) {}
  // The typed text in the code's display form (AgentLinkViewModel::formatCode).
  Q_INVOKABLE static QString format(const QString& typed);
  Q_INVOKABLE void sent(const QString& text) { echo_.sent(text.toStdString()); }
  Q_INVOKABLE bool takes(const QString& code) { return echo_.takes(code.toStdString()); }

 private:
  AgentCodeEcho echo_;
};

// What a pushed link step's back control calls (the environment's "dismiss"): one step popped
// through the agent-link view model's popSteps.
class AgentLinkBack : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* viewModel MEMBER viewModel_ NOTIFY viewModelChanged)

 public:
  explicit AgentLinkBack(QObject* parent = nullptr) : QObject(parent) {}
  Q_INVOKABLE void dismiss();

 Q_SIGNALS:
  void viewModelChanged();

 private:
  QPointer<QObject> viewModel_;
};

}  // namespace vorla::app
