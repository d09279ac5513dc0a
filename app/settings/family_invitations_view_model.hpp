#pragma once
// The family's invitations as the screens see them: the invitations shared view model's state
// mirrored on the main thread (seeded with its current value, then every delivered state, one
// uiStateChanged each), the address typed into the invite e-mail screen, and the opening,
// finishing and closing of the invite flow together with the settings flow's invite step.
// Every decision is the shared view model's; this only mirrors and forwards. Main thread.
//
// QML (import Vorla.Settings): creatable, a state object of its screen:
//   FamilyInvitationsViewModel { id: invitations }
//   invitations.uiState.flow, invitations.email = text, invitations.startInvite(),
//   invitations.createInvite(), invitations.finishInvite(), invitations.closeInvite(),
//   invitations.cancelConfirmationBinding = false

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <string>

#include "app/bridge/view_model.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/sharedviewmodel/family/family_invitations_shared_view_model.hpp"

namespace vorla::app {

// The invite flow as QML reads it: null without a flow; {kind: "enterEmail", email, creating,
// error ("invalidEmail", "paused", "personalSpaceBusy", "familyFull", "alreadyInvited",
// "ownAddress", "alreadyMember", "failed" or null),
// emails, checkingHost}; or {kind: "share", email, link, emailStatus ("linkOnly", "sent",
// "notSent")}.
QVariant inviteFlowForQml(const std::optional<sharedviewmodel::InviteFlowState>& flow);
// {visible, canInvite, paused, flow (as above), confirmingCancel (an invitation id or null)}.
QVariantMap invitationsStateForQml(const sharedviewmodel::InvitationsUiState& state);
// The cancel confirmation's message, naming the address of the invitation it cancels; empty
// when no cancellation waits (or its row is gone).
QString cancelInviteMessage(const sharedviewmodel::InvitationsUiState& state);
// The objectName of the Family page's row of the invitation to `email` (InvitationListRow's line).
inline QString invitationRowName(const QString& email) { return QStringLiteral("invitationTo_") + email; }

// What the view model calls: the shared view model's actions over its state stream, and the
// settings flow's invite step (looked up at each call).
struct FamilyInvitationsCalls {
  platform::StateStream<sharedviewmodel::InvitationsUiState> states;
  std::function<void(const std::string&)> setEmail;
  std::function<void()> startInvite;
  std::function<void()> createInvite;
  std::function<void()> closeInvite;
  std::function<void()> keepInvite;
  std::function<flowcoordinator::SettingsFlowStep()> settingsStep;
  std::function<void()> onInviteSelected;
  std::function<void()> onInviteFinished;

  // Over `shared` and the process's settings flow coordinator (a fresh Inject() at each call).
  static FamilyInvitationsCalls over(std::shared_ptr<sharedviewmodel::FamilyInvitationsSharedViewModel> shared);
  // An empty state that never changes, and calls that do nothing.
  static FamilyInvitationsCalls inert();
};

class FamilyInvitationsViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  // See invitationsStateForQml.
  Q_PROPERTY(QVariantMap uiState READ uiStateForQml NOTIFY uiStateChanged)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
  // True while a cancellation waits for its confirmation; writing false keeps the invitation.
  Q_PROPERTY(bool cancelConfirmationBinding READ cancelConfirmation WRITE setCancelConfirmation NOTIFY
                 uiStateChanged)
  // See cancelInviteMessage.
  Q_PROPERTY(QString cancelConfirmationMessage READ cancelConfirmationMessage NOTIFY uiStateChanged)

 public:
  // Over the process's shared view model, from the process container; without one (a view shown
  // on its own) it shows an empty state and every call does nothing.
  explicit FamilyInvitationsViewModel(QObject* parent = nullptr);
  explicit FamilyInvitationsViewModel(FamilyInvitationsCalls calls, QObject* parent = nullptr);
  ~FamilyInvitationsViewModel() override;

  const sharedviewmodel::InvitationsUiState& uiState() const { return uiState_; }
  QVariantMap uiStateForQml() const { return invitationsStateForQml(uiState_); }
  const std::shared_ptr<sharedviewmodel::FamilyInvitationsSharedViewModel>& shared() const { return shared_; }

  QString email() const { return email_; }
  // Stores the text, then forwards it to the shared view model (which takes it only while the
  // e-mail entry is open and nothing is being made); the field keeps it either way.
  void setEmail(const QString& email);

  bool cancelConfirmation() const { return uiState_.confirmingCancel.has_value(); }
  QString cancelConfirmationMessage() const { return cancelInviteMessage(uiState_); }
  // False: keepInvite on the shared view model. True: nothing.
  void setCancelConfirmation(bool value);

  // Clears the address, starts the shared invite flow, and moves the settings flow to its invite
  // step only when the shared state now has a flow.
  Q_INVOKABLE void startInvite();
  // The e-mail screen's create (button or Return).
  Q_INVOKABLE void createInvite();
  // The share and sent screens' "Done": the settings flow's invite step finishes first, then the
  // shared invite flow closes.
  Q_INVOKABLE void finishInvite();
  // The invite screen went away: closes the shared flow unless the settings flow still stands
  // at its invite step.
  Q_INVOKABLE void closeInvite();

 Q_SIGNALS:
  void uiStateChanged();
  void emailChanged();

 private:
  FamilyInvitationsViewModel(std::shared_ptr<sharedviewmodel::FamilyInvitationsSharedViewModel> shared,
                             QObject* parent);

  std::shared_ptr<sharedviewmodel::FamilyInvitationsSharedViewModel> shared_;
  FamilyInvitationsCalls calls_;
  sharedviewmodel::InvitationsUiState uiState_;
  QString email_;
};

}  // namespace vorla::app
