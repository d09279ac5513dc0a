/*
 * Connects the QML family pages of Settings with the process's shared view models, the settings
 * flow and the rules that turn state into maps. Each view model copies the current state when
 * built, replaces that copy as its stream delivers, and computes a fresh map from it when QML
 * reads. Calls from QML go the other way, inside a guard, to the shared model and, where a step
 * opens or ends, to the flow. The host page works through a table of callables and follows its
 * streams only between observe and stopObserving. Without a process container the view models keep
 * default states and their calls do nothing.
 */
#include "app/family/family_settings_view_models.hpp"

#include <QPointer>

#include <boost/describe.hpp>
#include <boost/describe/enum_from_string.hpp>

#include <utility>

#include "app/family/family_members_view_model.hpp"
#include "app/family/family_settings_rules.hpp"
#include "app/settings/family_invitations_view_model.hpp"
#include "platform/di/container.hpp"
#include "shared/di/inject.hpp"

namespace vorla::app {

using flowcoordinator::SettingsFlowCoordinator;
using flowcoordinator::SettingsFlowStep;
using sharedviewmodel::FamilyAccessRequestSharedViewModel;
using sharedviewmodel::FamilyAccessRequestsUiState;
using sharedviewmodel::FamilyDeparture;
using sharedviewmodel::FamilyDepartureSharedViewModel;
using sharedviewmodel::FamilyDepartureUiState;
using sharedviewmodel::RunnerSettingsSharedViewModel;
using sharedviewmodel::RunnerSettingsUiState;

namespace {

// The process's object of type T, or none without a process container that binds one (a view
// shown on its own): a view made in QML must not throw.
template <class T>
std::shared_ptr<T> processObject() {
  // Declared outside the try so that only a missing container is turned into null; an exception
  // from the lookup itself, further down, is not caught here.
  platform::Container* container = nullptr;
  try {
    container = &platform::Container::global();
  } catch (const platform::IllegalStateError&) {
    return nullptr;
  }
  return container->getOrNull<T>();
}

std::shared_ptr<SettingsFlowCoordinator> settingsFlow() { return processObject<SettingsFlowCoordinator>(); }

// False also when there is no settings flow, so the stepGone methods then close their request or
// departure as if the step had been left.
bool settingsFlowStandsAt(SettingsFlowStep step) {
  const auto flow = settingsFlow();
  return flow && flow->currentState().currentStep == step;
}

}  // namespace

// ---- Access requests

FamilyAccessRequestsViewModel::FamilyAccessRequestsViewModel(QObject* parent)
    : FamilyAccessRequestsViewModel(processObject<FamilyAccessRequestSharedViewModel>(), parent) {}

// Reads the stream's value before following it, so the first read from QML already shows the
// current state. With a null model the default state stays and nothing is followed. The callback
// holds a QPointer because it may run after the object is gone; it then finds null and returns.
FamilyAccessRequestsViewModel::FamilyAccessRequestsViewModel(std::shared_ptr<FamilyAccessRequestSharedViewModel> shared,
                                                             QObject* parent)
    : ViewModel(parent), shared_(std::move(shared)) {
  if (!shared_) return;
  const auto states = shared_->uiState();
  uiState_ = states.value();
  follow<FamilyAccessRequestsUiState>(states, [self = QPointer<FamilyAccessRequestsViewModel>(this)](const auto& state) {
    if (!self) return;
    self->uiState_ = state;
    Q_EMIT self->uiStateChanged();
  });
}

// Called here rather than left to the base class: by the time a base destructor runs, uiState_ and
// shared_ are already destroyed.
FamilyAccessRequestsViewModel::~FamilyAccessRequestsViewModel() { end(); }

QVariantMap FamilyAccessRequestsViewModel::uiStateForQml() const { return familyAccessRequestsStateForQml(uiState_); }

// The selection comes first and decides: when select refuses the id, the flow is not told, so the
// request step never opens without a selected request. Without a flow the request still gets
// selected.
void FamilyAccessRequestsViewModel::open(const QString& requestId) {
  fromQml([&] {
    if (!shared_ || !shared_->select(requestId.toStdString())) return;
    if (const auto flow = settingsFlow()) flow->onFamilyAccessRequestSelected(requestId.toStdString());
  });
}

void FamilyAccessRequestsViewModel::setAcknowledged(bool value) {
  fromQml([&] {
    if (shared_) shared_->setAcknowledged(value);
  });
}

void FamilyAccessRequestsViewModel::approve() {
  fromQml([&] {
    if (shared_) shared_->approve();
  });
}

void FamilyAccessRequestsViewModel::decline() {
  fromQml([&] {
    if (shared_) shared_->decline();
  });
}

// Moves only the flow. The request stays selected in the shared model until stepGone closes it.
void FamilyAccessRequestsViewModel::finish() {
  fromQml([&] {
    if (const auto flow = settingsFlow()) flow->onFamilyAccessRequestFinished();
  });
}

// A page can go away while its step stays current, for example when its view is rebuilt. The
// request is therefore closed only once the flow stands at another step; closing it on every call
// would lose the selection under a page about to be shown again.
void FamilyAccessRequestsViewModel::stepGone() {
  fromQml([&] {
    if (shared_ && !settingsFlowStandsAt(SettingsFlowStep::FAMILY_ACCESS_REQUEST)) shared_->closeRequest();
  });
}

// ---- Departure

FamilyDepartureViewModel::FamilyDepartureViewModel(QObject* parent)
    : FamilyDepartureViewModel(processObject<FamilyDepartureSharedViewModel>(), parent) {}

// Works as in the access requests: snapshot first, then follow, with a QPointer guarding late
// deliveries.
FamilyDepartureViewModel::FamilyDepartureViewModel(std::shared_ptr<FamilyDepartureSharedViewModel> shared,
                                                   QObject* parent)
    : ViewModel(parent), shared_(std::move(shared)) {
  if (!shared_) return;
  const auto states = shared_->uiState();
  uiState_ = states.value();
  follow<FamilyDepartureUiState>(states, [self = QPointer<FamilyDepartureViewModel>(this)](const auto& state) {
    if (!self) return;
    self->uiState_ = state;
    Q_EMIT self->uiStateChanged();
  });
}

FamilyDepartureViewModel::~FamilyDepartureViewModel() { end(); }

QVariantMap FamilyDepartureViewModel::uiStateForQml() const { return familyDepartureStateForQml(uiState_); }

void FamilyDepartureViewModel::setAcknowledged(bool value) {
  fromQml([&] {
    if (shared_) shared_->setAcknowledged(value);
  });
}

void FamilyDepartureViewModel::confirm() {
  fromQml([&] {
    if (shared_) shared_->confirm();
  });
}

// Keeps the departure open while the flow still stands at LEAVE_FAMILY, so a rebuilt page finds
// its acknowledgment and progress again.
void FamilyDepartureViewModel::stepGone() {
  fromQml([&] {
    if (shared_ && !settingsFlowStandsAt(SettingsFlowStep::LEAVE_FAMILY)) shared_->close();
  });
}

// ---- The family host page

RunnerSettingsCalls RunnerSettingsCalls::over(std::shared_ptr<RunnerSettingsSharedViewModel> shared) {
  // The streams are taken once, while each callable below captures its own copy of the shared
  // pointer. The shared model thus lives at least as long as any copy of these calls, including
  // one held by a running refresh.
  RunnerSettingsCalls calls{.states = shared->uiState(), .chain = shared->secureChain()};
  // Blocks the calling thread until the refresh job ends, so it belongs on a background pool, not
  // on the main thread. When refresh returns no job there is nothing to wait for and it returns at
  // once.
  calls.refreshAndWait = [shared] {
    if (const auto job = shared->refresh()) job->join();
  };
  calls.refresh = [shared] { shared->refresh(); };
  calls.createFamily = [shared] { shared->createFamily(); };
  calls.connectHost = [shared] { shared->connectHost(); };
  calls.replaceHost = [shared] { shared->replaceHost(); };
  calls.approvePersonal = [shared] { shared->approvePersonal(); };
  calls.requestRevokePersonal = [shared] { shared->requestRevokePersonal(); };
  calls.keepPersonalAccess = [shared] { shared->keepPersonalAccess(); };
  calls.confirmRevokePersonal = [shared] { shared->confirmRevokePersonal(); };
  return calls;
}

// A stand-alone page gets streams that stay at their default values, and callables that do
// nothing. Every callable is filled in, so callers can invoke them without checking for an empty
// one. The streams are static, hence shared by all inert instances, and nothing here writes to
// them.
RunnerSettingsCalls RunnerSettingsCalls::inert() {
  static const platform::MutableStateStream<RunnerSettingsUiState> states{RunnerSettingsUiState{}};
  static const platform::MutableStateStream<runner::SecureChainState> chain{runner::SecureChainState{}};
  RunnerSettingsCalls calls{.states = states.asStateStream(), .chain = chain.asStateStream()};
  const auto nothing = [] {};
  calls.refreshAndWait = calls.refresh = calls.createFamily = calls.connectHost = calls.replaceHost = nothing;
  calls.approvePersonal = calls.requestRevokePersonal = calls.keepPersonalAccess = calls.confirmRevokePersonal = nothing;
  return calls;
}

namespace {

RunnerSettingsCalls processRunnerSettings() {
  const auto shared = processObject<RunnerSettingsSharedViewModel>();
  return shared ? RunnerSettingsCalls::over(shared) : RunnerSettingsCalls::inert();
}

}  // namespace

RunnerSettingsViewModel::RunnerSettingsViewModel(QObject* parent)
    : RunnerSettingsViewModel(processRunnerSettings(), parent) {}

// Takes a snapshot of the state, the chain status and the dialog flag, but follows nothing yet:
// until observe is called, later changes do not reach the page. The refresh action captures only
// its own copy of refreshAndWait, not this object, so it can outlast the view model.
RunnerSettingsViewModel::RunnerSettingsViewModel(RunnerSettingsCalls calls, QObject* parent)
    : ViewModel(parent), calls_(std::move(calls)) {
  uiState_ = calls_.states.value();
  chainStatus_ = calls_.chain.value().status();
  revokeConfirmationShown_ = uiState_.confirmingRevoke;
  // Run on the Default pool; the calls live as long as a refresh in flight.
  refreshAction_ = MacRefreshAction([refresh = calls_.refreshAndWait] {
    try {
      refresh();
    } catch (const platform::CancellationError&) {
      // Cancellation has to reach the action's runner as such. This handler stands before the
      // general one because handlers are tried in order, and the general one ends the refresh as
      // if it had completed.
      throw;
    } catch (const std::exception&) {
      // The state shows what went wrong.
    }
  });
}

RunnerSettingsViewModel::~RunnerSettingsViewModel() {
  // The stream subscriptions go first, while the members their callbacks write to still exist.
  observations_.clear();
  end();
}

QString RunnerSettingsViewModel::chainStatusName() const {
  // CONNECTING is also the text for a value without a described name, so QML never receives an
  // empty or null one.
  return QString::fromLatin1(boost::describe::enum_to_string(chainStatus_, "CONNECTING"));
}

QVariantMap RunnerSettingsViewModel::page() const { return runnerSettingsPageForQml(uiState_, chainStatus_); }

// Setting the value already held emits nothing, which keeps a two-way binding with the dialog from
// looping. Only the local flag changes here; the shared state's confirmingRevoke is changed
// through the calls.
void RunnerSettingsViewModel::setRevokeConfirmationShown(bool value) {
  if (revokeConfirmationShown_ == value) return;
  revokeConfirmationShown_ = value;
  Q_EMIT revokeConfirmationShownChanged();
}

void RunnerSettingsViewModel::applyState(const RunnerSettingsUiState& state) {
  uiState_ = state;
  Q_EMIT pageChanged();
  // The dialog follows the current state, not the one arriving: values come in order, and one
  // from before a click on "Revoke" (or an Escape) would close the dialog it opened (or open it
  // again) until the next value arrives.
  setRevokeConfirmationShown(calls_.states.value().confirmingRevoke);
}

// The stream carries whole chain states, and several in a row can have the same status; those are
// dropped so the page is not recomputed for nothing. A real change emits both signals, because the
// page's title and contents depend on the status too.
void RunnerSettingsViewModel::applyChain(runner::SecureChainStatus status) {
  if (status == chainStatus_) return;
  chainStatus_ = status;
  Q_EMIT chainStatusChanged();
  Q_EMIT pageChanged();
}

void RunnerSettingsViewModel::observe() {
  fromQml([&] {
    // A second call while observing does nothing, otherwise each value would be applied twice.
    if (observing_) return;
    observing_ = true;
    const QPointer<RunnerSettingsViewModel> self(this);
    observations_.push_back(sharedStateStream<runner::SecureChainState>(calls_.chain, [self](const auto& chain) {
      if (self) self->applyChain(chain.status());
    }));
    observations_.push_back(sharedStateStream<RunnerSettingsUiState>(calls_.states, [self](const auto& state) {
      if (self) self->applyState(state);
    }));
  });
}

// Resetting the flag lets a later observe subscribe again. The last state, status and dialog flag
// stay, so the page keeps showing them meanwhile.
void RunnerSettingsViewModel::stopObserving() {
  fromQml([&] {
    observations_.clear();
    observing_ = false;
  });
}

void RunnerSettingsViewModel::requestRevoke() {
  fromQml([&] {
    calls_.requestRevokePersonal();
    // Reads the stream's value right after the call instead of waiting for its delivery, so the
    // dialog opens at once, and only if the shared model really went into confirming.
    setRevokeConfirmationShown(calls_.states.value().confirmingRevoke);
  });
}

// The names must match the handler strings that runnerSettingsPageForQml puts in the button's map,
// plus the ones QML passes itself. An unknown name does nothing and reports nothing, so a name
// changed on one side only leaves a dead button.
void RunnerSettingsViewModel::perform(const QString& handler) {
  fromQml([&] {
    const std::string name = handler.toStdString();
    if (name == "createFamily") return calls_.createFamily();
    if (name == "connectHost") return calls_.connectHost();
    if (name == "replaceHost") return calls_.replaceHost();
    if (name == "approvePersonal") return calls_.approvePersonal();
    if (name == "refresh") return calls_.refresh();
    if (name == "confirmRevokePersonal") return calls_.confirmRevokePersonal();
    if (name == "keepPersonalAccess") return calls_.keepPersonalAccess();
  });
}

// ---- The pages' flow calls and rules

FamilyPages::FamilyPages(QObject* parent) : QObject(parent) {}

// Empty when there is no flow or the step has no described name.
QString FamilyPages::settingsStep() const {
  QString step;
  platform::runGuarded([&] {
    if (const auto flow = settingsFlow()) {
      step = QString::fromLatin1(boost::describe::enum_to_string(flow->currentState().currentStep, ""));
    }
  });
  return step;
}

bool FamilyPages::removeMember(QObject* members, const QString& accountId) const {
  auto* model = qobject_cast<FamilyMembersViewModel*>(members);
  bool opened = false;
  platform::runGuarded([&] {
    if (!model || !model->shared()->select(accountId.toStdString())) return;
    // Set as soon as the member is selected, before the flow is told, so the result means
    // "selected" and is true even without a flow.
    opened = true;
    if (const auto flow = settingsFlow()) flow->onRemoveFamilyMemberSelected(accountId.toStdString());
  });
  return opened;
}

void FamilyPages::removeMemberFinished() const {
  platform::runGuarded([] {
    if (const auto flow = settingsFlow()) flow->onRemoveFamilyMemberFinished();
  });
}

bool FamilyPages::openDeparture(const QString& departure) const {
  bool opened = false;
  platform::runGuarded([&] {
    const auto shared = processObject<FamilyDepartureSharedViewModel>();
    if (!shared) return;
    // Only the exact text "end" ends the family; any other text, an empty one included, means
    // leaving.
    const FamilyDeparture kind = departure == QStringLiteral("end") ? FamilyDeparture::END : FamilyDeparture::LEAVE;
    if (!shared->open(kind)) return;
    opened = true;
    if (const auto flow = settingsFlow()) flow->onLeaveFamilySelected();
  });
  return opened;
}

void FamilyPages::leaveFamilyFinished() const {
  platform::runGuarded([] {
    if (const auto flow = settingsFlow()) flow->onLeaveFamilyFinished();
  });
}

// The invitation is handed to the shared model before the flow moves, so the invite step finds it
// already prepared. The flow moves even when no invitations model was given.
void FamilyPages::shareInvitation(QObject* invitations, const QString& invitationId) const {
  auto* model = qobject_cast<FamilyInvitationsViewModel*>(invitations);
  platform::runGuarded([&] {
    if (model && model->shared()) model->shared()->shareAgain(invitationId.toStdString());
    if (const auto flow = settingsFlow()) flow->onInviteSelected();
  });
}

void FamilyPages::cancelInvitation(QObject* invitations, const QString& invitationId) const {
  auto* model = qobject_cast<FamilyInvitationsViewModel*>(invitations);
  platform::runGuarded([&] {
    if (model && model->shared()) model->shared()->requestCancel(invitationId.toStdString());
  });
}

// A null object or one of another class casts to null and is replaced by a default state, so QML
// still gets a complete map.
QVariantMap FamilyPages::section(QObject* members, QObject* invitations, bool showsHost) const {
  auto* memberModel = qobject_cast<FamilyMembersViewModel*>(members);
  auto* invitationModel = qobject_cast<FamilyInvitationsViewModel*>(invitations);
  const sharedviewmodel::FamilyMembersUiState noMembers;
  const sharedviewmodel::InvitationsUiState noInvitations;
  return familySectionForQml(memberModel ? memberModel->uiState() : noMembers,
                             invitationModel ? invitationModel->uiState() : noInvitations, showsHost);
}

namespace {

// Keeps "no text" apart from "empty text": a missing key, undefined or null gives nullopt, while
// "" gives a present, empty string.
std::optional<std::string> textOf(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  return value.toString().toStdString();
}

// The name must match the enumerator exactly, case included: "INVITED" is found, "invited" gives
// the fallback.
template <class E>
E enumOf(const QString& name, E fallback) {
  E parsed = fallback;
  if (!boost::describe::enum_from_string(name.toStdString().c_str(), parsed)) return fallback;
  return parsed;
}

}  // namespace

// Builds both states from plain QML maps and runs them through the same rules as section, so a
// page can be shown from literal data without view models. Missing keys are harmless: flags read
// as false, ids and emails as empty, optional texts as absent.
QVariantMap FamilyPages::sectionOf(const QVariantMap& members, const QVariantMap& invitations, bool showsHost) const {
  sharedviewmodel::FamilyMembersUiState memberState;
  for (const auto& entry : members.value("rows").toList()) {
    const QVariantMap row = entry.toMap();
    memberState.rows.push_back(sharedviewmodel::FamilyMemberRow{.accountId = row.value("accountId").toString().toStdString(),
                                                                .name = textOf(row.value("name")),
                                                                .isSelf = row.value("isSelf").toBool(),
                                                                .pending = row.value("pending").toBool(),
                                                                .removable = row.value("removable").toBool()});
  }
  memberState.loadError = textOf(members.value("loadError"));
  memberState.isRemoving = members.value("isRemoving").toBool();
  // An absent departure leaves the state's own default; a present one follows the same "end" or
  // leave rule as openDeparture.
  if (const auto departure = textOf(members.value("departure"))) {
    memberState.departure = *departure == "end" ? FamilyDeparture::END : FamilyDeparture::LEAVE;
  }
  sharedviewmodel::InvitationsUiState invitationState;
  invitationState.visible = invitations.value("visible").toBool();
  invitationState.canInvite = invitations.value("canInvite").toBool();
  invitationState.paused = invitations.value("paused").toBool();
  // An unrecognized state is read as INVITED, which familySeatCount counts as a taken place: two
  // members and one row with a misspelled state make three.
  for (const auto& entry : invitations.value("rows").toList()) {
    const QVariantMap row = entry.toMap();
    invitationState.rows.push_back(family::InvitationRow{
        .invitationId = row.value("invitationId").toString().toStdString(),
        .email = row.value("email").toString().toStdString(),
        .state = enumOf(row.value("state").toString(), family::InvitationRowState::INVITED),
        .expiresAt = row.value("expiresAt").toString().toStdString(),
        .canShareAgain = row.value("canShareAgain").toBool(),
        .emailed = row.value("emailed").toBool()});
  }
  return familySectionForQml(memberState, invitationState, showsHost);
}

// Computes the host page from plain values. Unknown names fall back to the waiting states, so
// runnerPage("READY", false, false, null, "x") gives the READY page with the chain still
// CONNECTING.
QVariantMap FamilyPages::runnerPage(const QString& phase, bool busy, bool hasError, const QVariant& errorMessage,
                                    const QString& chain) const {
  RunnerSettingsUiState state;
  state.phase = enumOf(phase, family::RunnerSettingsPhase::LOADING);
  state.busy = busy;
  state.hasError = hasError;
  state.errorMessage = textOf(errorMessage);
  return runnerSettingsPageForQml(state, enumOf(chain, runner::SecureChainStatus::CONNECTING));
}

// A null or undefined name selects the wording for an unnamed member; an empty string is passed on
// as a present name.
QVariantMap FamilyPages::removeTexts(const QVariant& name) const {
  if (!name.isValid() || name.isNull()) return removeFamilyMemberTexts(std::nullopt);
  return removeFamilyMemberTexts(name.toString().toStdString());
}

QVariantMap FamilyPages::leaveTexts(const QString& departure) const {
  return leaveFamilyTexts(departure == QStringLiteral("end") ? FamilyDeparture::END : FamilyDeparture::LEAVE);
}

}  // namespace vorla::app
