/*
 * Carries the invitation flow to QML and the user's actions back to the shared view model. The
 * constructors end in the one taking FamilyInvitationsCalls, a state stream plus one function per
 * action, so the same code runs over the process's objects or over functions that do nothing.
 * Deliveries replace uiState_ and announce it, and the free functions turn such a state into maps
 * and texts. Starting, finishing or losing an invite also tells the settings coordinator, which
 * keeps the page shown in step with the flow.
 */
#include "app/settings/family_invitations_view_model.hpp"

#include <QPointer>

#include <utility>
#include <variant>

#include "app/designkit/keyboard_return.hpp"
#include "app/settings/qml_null.hpp"
#include "platform/core/errors.hpp"
#include "platform/di/container.hpp"
#include "shared/di/inject.hpp"

namespace vorla::app {

using sharedviewmodel::FamilyInvitationsSharedViewModel;
using sharedviewmodel::InvitationsUiState;
using sharedviewmodel::InviteEmailStatus;
using sharedviewmodel::InviteError;
using sharedviewmodel::InviteFlowState;

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a new
// enumerator. FAILED, and a value outside the enum, fall through to "failed".
QString errorName(InviteError error) {
  switch (error) {
    case InviteError::INVALID_EMAIL:
      return QStringLiteral("invalidEmail");
    case InviteError::PAUSED:
      return QStringLiteral("paused");
    case InviteError::PERSONAL_SPACE_BUSY:
      return QStringLiteral("personalSpaceBusy");
    case InviteError::FAMILY_FULL:
      return QStringLiteral("familyFull");
    case InviteError::ALREADY_INVITED:
      return QStringLiteral("alreadyInvited");
    case InviteError::OWN_ADDRESS:
      return QStringLiteral("ownAddress");
    case InviteError::ALREADY_MEMBER:
      return QStringLiteral("alreadyMember");
    case InviteError::KEYRING:
      return QStringLiteral("keyring");
    case InviteError::FAILED:
      break;
  }
  return QStringLiteral("failed");
}

// Built like errorName: LINK_ONLY shares the final return with values outside the enum, so the
// result is never empty.
QString statusName(InviteEmailStatus status) {
  switch (status) {
    case InviteEmailStatus::SENT:
      return QStringLiteral("sent");
    case InviteEmailStatus::NOT_SENT:
      return QStringLiteral("notSent");
    case InviteEmailStatus::LINK_ONLY:
      break;
  }
  return QStringLiteral("linkOnly");
}

}  // namespace

// QML has to read "kind" first, because the other keys depend on it: "link" exists only for
// "share", "error" only for "enterEmail". No flow gives null instead of a map.
QVariant inviteFlowForQml(const std::optional<InviteFlowState>& flow) {
  if (!flow) return none();
  if (const auto* entry = std::get_if<sharedviewmodel::invite_flow::EnterEmail>(&*flow)) {
    return QVariantMap{{"kind", QStringLiteral("enterEmail")},
                       {"email", QString::fromStdString(entry->email)},
                       {"creating", entry->creating},
                       {"error", entry->error ? QVariant(errorName(*entry->error)) : none()},
                       {"emails", entry->emails},
                       {"checkingHost", entry->checkingHost}};
  }
  // Whatever is not EnterEmail is taken to be Share; with a further alternative in the variant,
  // std::get would throw std::bad_variant_access here.
  const auto& share = std::get<sharedviewmodel::invite_flow::Share>(*flow);
  return QVariantMap{{"kind", QStringLiteral("share")},
                     {"email", QString::fromStdString(share.email)},
                     {"link", QString::fromStdString(share.link)},
                     {"emailStatus", statusName(share.emailStatus)}};
}

QVariantMap invitationsStateForQml(const InvitationsUiState& state) {
  return {{"visible", state.visible},
          {"canInvite", state.canInvite},
          {"paused", state.paused},
          {"flow", inviteFlowForQml(state.flow)},
          {"confirmingCancel",
           state.confirmingCancel ? QVariant(QString::fromStdString(*state.confirmingCancel)) : none()}};
}

// Looks up the email of the invitation being cancelled by its id. The text is empty when no cancel
// is being confirmed, and also when the id no longer matches a row, for example after the list
// changed while the question was open.
QString cancelInviteMessage(const InvitationsUiState& state) {
  if (!state.confirmingCancel) return {};
  for (const auto& row : state.rows) {
    if (row.invitationId == *state.confirmingCancel) {
      return QStringLiteral("The invite to %1 stops working, and its link can’t be used to join.")
          .arg(QString::fromStdString(row.email));
    }
  }
  return {};
}

// The functions for the shared view model hold it by shared pointer and keep it alive. Those for
// the coordinator capture nothing.
FamilyInvitationsCalls FamilyInvitationsCalls::over(std::shared_ptr<FamilyInvitationsSharedViewModel> shared) {
  FamilyInvitationsCalls calls{.states = shared->uiState()};
  calls.setEmail = [shared](const std::string& email) { shared->setEmail(email); };
  calls.startInvite = [shared] { shared->startInvite(); };
  calls.createInvite = [shared] { shared->createInvite(); };
  calls.closeInvite = [shared] { shared->closeInvite(); };
  calls.keepInvite = [shared] { shared->keepInvite(); };
  // The coordinator is looked up at the moment it is needed.
  calls.settingsStep = [] { return di::Inject().settingsFlowCoordinator()->state().value().currentStep; };
  calls.onInviteSelected = [] { di::Inject().settingsFlowCoordinator()->onInviteSelected(); };
  calls.onInviteFinished = [] { di::Inject().settingsFlowCoordinator()->onInviteFinished(); };
  return calls;
}

// Every function gets an empty body rather than being left unset, since calling an empty
// std::function throws std::bad_function_call. The static stream is common to all inert bundles
// and is never written, so their state stays at the defaults.
FamilyInvitationsCalls FamilyInvitationsCalls::inert() {
  static const platform::MutableStateStream<InvitationsUiState> nothing{InvitationsUiState{}};
  FamilyInvitationsCalls calls{.states = nothing.asStateStream()};
  calls.setEmail = [](const std::string&) {};
  calls.startInvite = [] {};
  calls.createInvite = [] {};
  calls.closeInvite = [] {};
  calls.keepInvite = [] {};
  calls.settingsStep = [] { return flowcoordinator::SettingsFlowStep{}; };
  calls.onInviteSelected = [] {};
  calls.onInviteFinished = [] {};
  return calls;
}

namespace {

// The process's invitations, or none without a process container that has them (a view shown
// on its own): a view made in QML must not throw.
std::shared_ptr<FamilyInvitationsSharedViewModel> processInvitations() {
  // Only the missing container is caught here; a container without the invitations gives null
  // through getOrNull. Both cases lead to the inert calls.
  platform::Container* container = nullptr;
  try {
    container = &platform::Container::global();
  } catch (const platform::IllegalStateError&) {
    return nullptr;
  }
  return container->getOrNull<FamilyInvitationsSharedViewModel>();
}

}  // namespace

FamilyInvitationsViewModel::FamilyInvitationsViewModel(QObject* parent)
    : FamilyInvitationsViewModel(processInvitations(), parent) {}

FamilyInvitationsViewModel::FamilyInvitationsViewModel(std::shared_ptr<FamilyInvitationsSharedViewModel> shared,
                                                       QObject* parent)
    : FamilyInvitationsViewModel(shared ? FamilyInvitationsCalls::over(shared) : FamilyInvitationsCalls::inert(), parent) {
  // over() received a copy of the pointer, so it is still intact after the delegated constructor
  // and can be moved now. It stays null with the inert calls.
  shared_ = std::move(shared);
}

FamilyInvitationsViewModel::FamilyInvitationsViewModel(FamilyInvitationsCalls calls, QObject* parent)
    : ViewModel(parent), calls_(std::move(calls)) {
  uiState_ = calls_.states.value();
  // Held weakly: a delivery after the view model went assigns nothing.
  follow<InvitationsUiState>(calls_.states, [self = QPointer<FamilyInvitationsViewModel>(this)](const auto& state) {
    if (!self) return;
    // The invite ended without "Done" (the account out of its family, another account shown)
    // while Settings shows its step: back to the Family page, not a page waiting for no invite.
    const bool ended = self->uiState_.flow && !state.flow;
    // The comparison above needs the old flow, so it has to come before this assignment.
    self->uiState_ = state;
    Q_EMIT self->uiStateChanged();
    if (ended && self->calls_.settingsStep() == flowcoordinator::SettingsFlowStep::INVITE) {
      self->calls_.onInviteFinished();
    }
  });
}

FamilyInvitationsViewModel::~FamilyInvitationsViewModel() { end(); }

// email_ changes and signals only for a different text, but the shared view model is told every
// time. With email_ already empty, setEmail("") emits nothing and still passes "" on, which resets
// a text the shared side may hold.
void FamilyInvitationsViewModel::setEmail(const QString& email) {
  if (email_ != email) {
    email_ = email;
    Q_EMIT emailChanged();
  }
  fromQml([&] { calls_.setEmail(email_.toStdString()); });
}

// Only false has an effect, meaning the question was dismissed and the invitation is kept. True is
// ignored, because the question opens through confirmingCancel in the shared state.
void FamilyInvitationsViewModel::setCancelConfirmation(bool value) {
  if (value) return;
  fromQml([&] { calls_.keepInvite(); });
}

void FamilyInvitationsViewModel::startInvite() {
  // Cleared before the flow opens, so an address typed for an earlier invite does not show up in
  // the new one.
  setEmail(QString());
  fromQml([&] {
    // The check after this call reads the stream itself, not uiState_, so it does not depend on
    // the delivery having reached this object. If no flow was opened, Settings stays where it is.
    calls_.startInvite();
    // The shared view model opens its flow before startInvite returns, or opens none.
    if (calls_.states.value().flow) calls_.onInviteSelected();
  });
}

void FamilyInvitationsViewModel::createInvite() {
  fromQml([&] { calls_.createInvite(); });
}

void FamilyInvitationsViewModel::finishInvite() {
  fromQml([&] {
    // Back on the Family page (or the onboarding's family step, the invite's sheet closed), the
    // keyboard is on the invitation just made (its row's options; the step's row itself).
    if (const auto* share = uiState_.flow ? std::get_if<sharedviewmodel::invite_flow::Share>(&*uiState_.flow) : nullptr;
        share != nullptr) {
      // Reached only from the share step; from any other state the focus is left alone and the two
      // calls below still run. The email is read before closeInvite, which may take the flow away.
      PageFocusReturn::leadBackTo(invitationRowName(QString::fromStdString(share->email)));
    }
    // The coordinator is told before the flow closes. In the other order, the delivery without a
    // flow could find Settings still at INVITE and call onInviteFinished a second time.
    calls_.onInviteFinished();
    calls_.closeInvite();
  });
}

// Does nothing while Settings is at its INVITE step, so the flow survives there; finishInvite
// closes it whatever the step. Elsewhere, as in a sheet, the flow is closed and the coordinator is
// not told from here.
void FamilyInvitationsViewModel::closeInvite() {
  fromQml([&] {
    if (calls_.settingsStep() != flowcoordinator::SettingsFlowStep::INVITE) calls_.closeInvite();
  });
}

}  // namespace vorla::app
