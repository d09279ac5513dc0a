/*
 * Works out whom the runner page serves from the root, settings, sign-in and access states, and
 * shows that owner's host setup. An owner change goes through adoptOwner(), which clears the page,
 * applies the state the repository holds and asks for a fresh one. User actions pass snapshotIf()
 * and launchOperation(), and runOperation() then writes the result or the failure. While an
 * operation is recorded and unfinished, host states are not applied, so the operation alone
 * decides what the page shows at its end. Each write that depends on the owner first compares the
 * adopted owner with the live one under mutex_.
 */
#include "shared/sharedviewmodel/settings/runner_settings_shared_view_model.hpp"

#include <utility>
#include <variant>
#include <vector>

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "shared/runner/failures.hpp"
#include "shared/sharedviewmodel/chat/chat_failure_messages.hpp"
#include "shared/sharedviewmodel/ticks.hpp"

namespace vorla::sharedviewmodel {

using family::RunnerSettingsPhase;
using family::RunnerSettingsSnapshot;
namespace fc = flowcoordinator;

std::string RunnerSettingsUiState::toText() const {
  return "RunnerSettingsUiState(phase=" + platform::toText(phase) + ", busy=" + platform::toText(busy) +
         ", hasError=" + platform::toText(hasError) + ")";
}

RunnerSettingsSharedViewModel::RunnerSettingsSharedViewModel(Collaborators k)
    : lumar::FlowSharedViewModel(std::string(SCREEN_NAME), std::move(k.analytics),
                                 screenClassOf<RunnerSettingsSharedViewModel>()),
      hostRepo_(std::move(k.hostRepo)),
      coordinator_(std::move(k.coordinator)),
      auth_(std::move(k.auth)),
      access_(std::move(k.access)),
      rootState_(std::move(k.rootState)),
      secureChainRepo_(std::move(k.secureChain)),
      scope_(k.scope) {
  // The members are tested, not `k`, whose pointers were moved out above. This must come before
  // the launches below, whose tasks use these objects at once. The secure-chain repository may be
  // null and is not tested.
  if (!hostRepo_ || !coordinator_ || !auth_ || !access_) {
    throw platform::IllegalArgumentError("The runner settings need the host, the settings flow, the sign-in and the access.");
  }
  // Owner tracking: the owner read after each change of the four states, repeats dropped. A
  // change undone before it is heard (the root step leaving the settings and coming back) still
  // makes the owner be read again: the owner read in between, from another state's change, may
  // have been none.
  auto owners = platform::distinct(platform::map(
      changeTicks({}, {coordinator_->state().changeSource(), auth_->state().changeSource(),
                       access_->state().changeSource(), rootState_.changeSource()}),
      [this](const Tick&) { return currentOwner(); }));
  scope_.scope().launch([this, owners = std::move(owners)] {
    owners.collect([this](const std::optional<Owner>& owner) { adoptOwner(owner); });
  });
  // Host following.
  scope_.scope().launch([this] {
    // Each change shows the host state the repository holds when it is applied, not the value
    // that was delivered: a value delivered during an operation but applied after the
    // operation's published result would otherwise show the older state for a moment.
    hostRepo_->state().asFlow().collect([this](const family::FamilyHostState&) { applyCurrentHost(); });
  });
}

// The default is enough because scope_ is the last member: it is destroyed first, while the
// members its tasks use still exist.
RunnerSettingsSharedViewModel::~RunnerSettingsSharedViewModel() = default;

platform::StateStream<runner::SecureChainState> RunnerSettingsSharedViewModel::secureChain() const {
  return secureChainRepo_ ? secureChainRepo_->state() : noSecureChain_.asStateStream();
}

// Gives an owner only when all four states agree: the root is in the settings flow, that flow is
// at the runner step with a visit, someone is signed in, and access is ready for that same
// account. While the sign-in already says account B and the access still says A, the result is
// none.
std::optional<RunnerSettingsSharedViewModel::Owner> RunnerSettingsSharedViewModel::currentOwner() const {
  if (rootState_.value().currentStep != fc::RootStep::SETTINGS_FLOW) return std::nullopt;
  const auto settings = coordinator_->currentState();
  if (settings.currentStep != fc::SettingsFlowStep::RUNNER || settings.navigation.visits.empty()) return std::nullopt;
  const auto auth = auth_->state().value();
  const auto* signedIn = std::get_if<account::auth_state::Authenticated>(&auth);
  if (!signedIn) return std::nullopt;
  const auto access = access_->state().value();
  const auto* ready = access ? std::get_if<model::account_access::SpaceReady>(access.get()) : nullptr;
  if (!ready || ready->accountId != signedIn->user.id) return std::nullopt;
  return Owner{ready->accountId, ready->deviceKeyId, ready->personalSpaceId, settings.navigation.visits.back().id};
}

// owner_ can lag behind the live states, because adoptOwner() runs in a task. Comparing with both
// also refuses work for an owner who has left but has not been replaced yet.
bool RunnerSettingsSharedViewModel::isCurrentOwnerLocked(const Owner& owner) const {
  return owner_ == owner && currentOwner() == owner;
}

bool RunnerSettingsSharedViewModel::operationActiveLocked() const {
  return operationJob_ && !operationJob_->isCompleted();
}

void RunnerSettingsSharedViewModel::update(const std::function<RunnerSettingsUiState(RunnerSettingsUiState)>& change) {
  state_.update([&](const RunnerSettingsUiState& current) { return change(current); });
}

// The mutex is taken twice because reset() locks it too and it is not recursive. The new owner is
// stored after reset(), which would otherwise clear it. Without a next owner the page stays in its
// reset state.
void RunnerSettingsSharedViewModel::adoptOwner(const std::optional<Owner>& next) {
  {
    std::lock_guard lock(mutex_);
    if (owner_ == next) return;
  }
  reset();
  {
    std::lock_guard lock(mutex_);
    owner_ = next;
  }
  if (!next) return;
  // Shows what the repository already knows, so the page need not wait for the refresh that
  // follows.
  applyHost(hostRepo_->state().value());
  refresh();
}

void RunnerSettingsSharedViewModel::applyCurrentHost() {
  std::lock_guard lock(mutex_);
  applyHostLocked(hostRepo_->state().value());
}

void RunnerSettingsSharedViewModel::applyHost(const family::FamilyHostState& host) {
  std::lock_guard lock(mutex_);
  applyHostLocked(host);
}

// Applies a host state only if an owner is adopted, no operation is active, the state belongs to
// the owner's account and the live owner is still the same. Otherwise the state is dropped without
// a change.
void RunnerSettingsSharedViewModel::applyHostLocked(const family::FamilyHostState& host) {
  if (!owner_ || operationActiveLocked()) return;
  if (!host.accountId || *host.accountId != owner_->accountId) return;
  if (currentOwner() != owner_) return;
  // A snapshot decides the phase even when the last refresh failed: with a READY snapshot and
  // `failed` set, the page stays READY and shows hasError beside it.
  if (host.snapshot) {
    lastSnapshot_ = host.snapshot;
    const auto phase = family::phase(*host.snapshot);
    update([&](RunnerSettingsUiState s) {
      s.phase = phase;
      s.busy = false;
      s.hasError = host.failed;
      s.errorMessage.reset();
      return s;
    });
  } else if (host.failed) {
    update([](RunnerSettingsUiState s) {
      s.phase = RunnerSettingsPhase::UNAVAILABLE;
      s.busy = false;
      s.hasError = true;
      return s;
    });
  } else {
    // Neither a snapshot nor a failure yet: only the phase changes, and the other fields keep
    // their values.
    update([](RunnerSettingsUiState s) {
      s.phase = RunnerSettingsPhase::LOADING;
      return s;
    });
  }
}

std::shared_ptr<platform::Job> RunnerSettingsSharedViewModel::refresh() {
  {
    std::lock_guard lock(mutex_);
    if (!owner_ || operationActiveLocked()) return nullptr;
  }
  return scope_.scope().launch([this] {
    try {
      hostRepo_->refresh(true);
      applyHost(hostRepo_->state().value());
    } catch (...) {
      // Only the cancellation of this job is passed on; any other exception becomes a state of the
      // page.
      if (platform::isCurrentJobCancelled()) throw;
      // A copy of the repository's state is marked as failed. It keeps its snapshot, so a known
      // phase survives the failure; without a snapshot the page becomes UNAVAILABLE.
      auto failed = hostRepo_->state().value();
      failed.failed = true;
      applyHost(failed);
    }
  });
}

void RunnerSettingsSharedViewModel::reset() {
  std::shared_ptr<platform::Job> operation;
  {
    std::lock_guard lock(mutex_);
    // Taking the job out of operationJob_ makes the operation's own finishLocked() do nothing
    // later, so the flow's flag has to be cleared here.
    operation = std::exchange(operationJob_, nullptr);
    lastSnapshot_.reset();
    owner_.reset();
    state_.set(RunnerSettingsUiState{});
    coordinator_->setRunnerUpdateInProgress(false);
  }
  // Cancelled after the mutex is released, since the ending operation locks the same mutex in
  // finishOperation().
  if (operation) operation->cancel("The runner settings were reset");
}

// Tests again for a running operation and for the owner, because snapshotIf() released the mutex
// before this call. Of two quick taps that both passed their guard, the second ends here.
void RunnerSettingsSharedViewModel::launchOperation(Operation operation) {
  std::shared_ptr<platform::Job> job;
  {
    std::lock_guard lock(mutex_);
    if (operationActiveLocked()) return;
    if (!owner_ || currentOwner() != owner_) return;
    update([](RunnerSettingsUiState s) {
      s.busy = true;
      s.hasError = false;
      s.errorMessage.reset();
      s.confirmingRevoke = false;
      return s;
    });
    // Made unstarted and recorded before it starts, so that its end always knows it is current.
    auto self = std::make_shared<std::weak_ptr<platform::Job>>();
    // The task gets a copy of the owner, so its result is judged against the one it began for. It
    // reaches its own job through a weak pointer; a shared one would make the job's function keep
    // the job itself alive.
    job = scope_.scope().launch(
        [this, operation = std::move(operation), owner = *owner_, self] {
          runOperation(operation, owner, self->lock());
        },
        platform::Start::Lazy);
    *self = job;
    operationJob_ = job;
    coordinator_->setRunnerUpdateInProgress(true);
  }
  job->start();
}

void RunnerSettingsSharedViewModel::runOperation(const Operation& operation, const Owner& owner,
                                                 const std::shared_ptr<platform::Job>& self) {
  // Runs on every way out, including the early returns and a cancellation, so the flow's flag
  // cannot stay set. It stands outside the try block, so locks taken inside are released before it
  // locks mutex_. After a normal end the job is already forgotten and it does nothing.
  struct Finish {
    RunnerSettingsSharedViewModel& vm;
    const std::shared_ptr<platform::Job>& self;
    ~Finish() { vm.finishOperation(self); }
  } finish{*this, self};
  try {
    // The host call runs without the mutex, so reset() and owner changes can go on meanwhile.
    const RunnerSettingsSnapshot snapshot = operation();
    {
      std::lock_guard lock(mutex_);
      if (!isCurrentOwnerLocked(owner)) return;  // a result of an owner no longer served
      if (snapshot.accountId != owner.accountId) throw platform::IllegalStateError("Check failed.");
      lastSnapshot_ = snapshot;
    }
    // Published without the mutex, which applyCurrentHost() needs. The operation still counts as
    // active here, so that follower skips the state, and the phase is written below instead.
    hostRepo_->publish(snapshot);
    std::lock_guard lock(mutex_);
    // Asked a second time because the owner may have changed while the snapshot was being
    // published.
    if (!isCurrentOwnerLocked(owner)) return;
    const auto phase = family::phase(snapshot);
    update([&](RunnerSettingsUiState s) {
      s.phase = phase;
      s.busy = false;
      s.hasError = false;
      return s;
    });
    finishLocked(self);
  } catch (...) {
    // A cancelled operation shows no failure.
    if (platform::isCurrentJobCancelled()) throw;
    showFailure(owner, std::current_exception(), self);
  }
}

std::optional<std::string> RunnerSettingsSharedViewModel::failureMessage(const std::exception_ptr& error) {
  if (auto message = ListMessages::forFailure(error)) return message;
  bool connecting = false;
  platform::forEachInChain(error, [&](const std::exception_ptr& link) {
    try {
      // Rethrowing each link lets the catch clauses tell its type; types they don't name leave
      // `connecting` as it is. One connection failure anywhere in the chain is enough, even when a
      // different error wraps it.
      std::rethrow_exception(link);
    } catch (const platform::IoError&) {
      connecting = true;
    } catch (const runner::RunnerClientException& e) {
      connecting = connecting || runner::isUnavailable(e.failure());
    } catch (...) {
    }
  });
  if (connecting) return std::nullopt;
  return std::string(FAILED);
}

void RunnerSettingsSharedViewModel::showFailure(const Owner& owner, const std::exception_ptr& error,
                                                const std::shared_ptr<platform::Job>& self) {
  const auto message = failureMessage(error);
  std::lock_guard lock(mutex_);
  if (!isCurrentOwnerLocked(owner)) return;
  // Goes back to the phase of the last snapshot, so the action can be tried again: a failed
  // connect from CONNECT_HOST shows CONNECT_HOST with the error.
  const auto phase = lastSnapshot_ ? family::phase(*lastSnapshot_) : RunnerSettingsPhase::UNAVAILABLE;
  update([&](RunnerSettingsUiState s) {
    s.phase = phase;
    s.busy = false;
    s.hasError = true;
    s.errorMessage = message;
    return s;
  });
  finishLocked(self);
}

void RunnerSettingsSharedViewModel::finishOperation(const std::shared_ptr<platform::Job>& self) {
  std::lock_guard lock(mutex_);
  finishLocked(self);
}

void RunnerSettingsSharedViewModel::finishLocked(const std::shared_ptr<platform::Job>& self) {
  if (!self || operationJob_ != self) return;  // after a reset or a newer operation: not ours
  operationJob_.reset();
  coordinator_->setRunnerUpdateInProgress(false);
}

// Returns a copy, so the operation works on the snapshot its guard saw, whatever is adopted later.
// None when there is no snapshot or the guard refuses.
std::optional<RunnerSettingsSnapshot> RunnerSettingsSharedViewModel::snapshotIf(
    const std::function<bool(const RunnerSettingsUiState&, const RunnerSettingsSnapshot&)>& guard) const {
  std::lock_guard lock(mutex_);
  if (!lastSnapshot_ || !guard(state_.value(), *lastSnapshot_)) return std::nullopt;
  return lastSnapshot_;
}

void RunnerSettingsSharedViewModel::createFamily() {
  const auto snapshot = snapshotIf([](const RunnerSettingsUiState& s, const RunnerSettingsSnapshot& snap) {
    return s.phase == RunnerSettingsPhase::FAMILY_REQUIRED && !snap.familyId;
  });
  // The operation holds the repository and the snapshot itself and does not reach back into the
  // view model.
  if (snapshot) launchOperation([host = hostRepo_, snap = *snapshot] { return host->createFamily(snap); });
}

void RunnerSettingsSharedViewModel::connectHost() {
  const auto snapshot = snapshotIf([](const RunnerSettingsUiState& s, const RunnerSettingsSnapshot&) {
    return s.phase == RunnerSettingsPhase::CONNECT_HOST;
  });
  if (snapshot) launchOperation([host = hostRepo_, snap = *snapshot] { return host->connect(snap); });
}

void RunnerSettingsSharedViewModel::replaceHost() {
  const auto snapshot = snapshotIf([](const RunnerSettingsUiState& s, const RunnerSettingsSnapshot&) {
    return s.phase == RunnerSettingsPhase::REPLACE_HOST;
  });
  if (snapshot) launchOperation([host = hostRepo_, snap = *snapshot] { return host->replace(snap); });
}

void RunnerSettingsSharedViewModel::approvePersonal() {
  const auto snapshot = snapshotIf([](const RunnerSettingsUiState& s, const RunnerSettingsSnapshot&) {
    return s.phase == RunnerSettingsPhase::PERSONAL_ACCESS;
  });
  if (snapshot) launchOperation([host = hostRepo_, snap = *snapshot] { return host->approvePersonal(snap); });
}

// Only opens the question; nothing is sent to the host until confirmRevokePersonal(). Without a
// snapshot there would be nothing to revoke with, so the question is not opened.
void RunnerSettingsSharedViewModel::requestRevokePersonal() {
  std::lock_guard lock(mutex_);
  const auto s = state_.value();
  if (s.phase != RunnerSettingsPhase::READY || s.busy || !lastSnapshot_) return;
  update([](RunnerSettingsUiState next) {
    next.confirmingRevoke = true;
    return next;
  });
}

void RunnerSettingsSharedViewModel::keepPersonalAccess() {
  std::lock_guard lock(mutex_);
  if (!state_.value().confirmingRevoke) return;
  update([](RunnerSettingsUiState next) {
    next.confirmingRevoke = false;
    return next;
  });
}

// The phase is tested again because a host state applied since the question opened may have moved
// the page away from READY. launchOperation() clears confirmingRevoke, so a second confirmation
// finds false and does nothing.
void RunnerSettingsSharedViewModel::confirmRevokePersonal() {
  const auto snapshot = snapshotIf([](const RunnerSettingsUiState& s, const RunnerSettingsSnapshot&) {
    return s.confirmingRevoke && s.phase == RunnerSettingsPhase::READY && !s.busy;
  });
  if (snapshot) launchOperation([host = hostRepo_, snap = *snapshot] { return host->revokePersonal(snap); });
}

}  // namespace vorla::sharedviewmodel
