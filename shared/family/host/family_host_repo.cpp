// The host repository's published state, its reads under the one mutex, the five followers and
// the host actions passed through. The repair runs are in family_host_fix.cpp.

#include "shared/family/host/family_host_repo.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <variant>

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "shared/family/pin/pin_entry_states.hpp"
#include "shared/lumar/log.hpp"

namespace vorla::family {

namespace {

std::optional<std::string> readyIdOf(const account::AccountAccessStatePtr& state) {
  const auto* ready = state ? std::get_if<model::account_access::SpaceReady>(state.get()) : nullptr;
  if (ready == nullptr) return std::nullopt;
  return ready->accountId;
}

std::optional<ApprovedGrantKey> keyOf(const FamilyHostState& state) {
  if (!state.snapshot) return std::nullopt;
  return approvedGrantKey(*state.snapshot);
}

}  // namespace

FamilyHostRepo::FamilyHostRepo(Collaborators k)
    : operations_(std::move(k.operations)),
      access_(std::move(k.access)),
      scope_(std::move(k.scope)),
      freshForMs_(k.freshForMs),
      nowMs_(std::move(k.nowMs)),
      onHostAnswering_(std::move(k.onHostAnswering)),
      events_(std::move(k.events)),
      proposalPause_(k.proposalPause),
      analytics_(std::move(k.analytics)) {
  if (!operations_ || !access_ || !nowMs_ || !onHostAnswering_) throw platform::IllegalArgumentError();
  scope_.launch([this] { followHostAnswering(); });
  scope_.launch([this] { followReadyAccount(); });
  if (k.family) scope_.launch([this, flow = std::move(*k.family)] { followFamily(flow); });
  if (k.connections) scope_.launch([this, flow = std::move(*k.connections)] { followConnections(flow); });
  if (events_) scope_.launch([this] { followEvents(); });
}

FamilyHostRepo::~FamilyHostRepo() {
  scope_.cancel("The family host repository was closed");
  scope_.join();
}

// ---- Account and bookkeeping.

std::optional<std::string> FamilyHostRepo::readyAccountId() const { return readyIdOf(access_->state().value()); }

bool FamilyHostRepo::isReady(const std::string& accountId) const { return readyAccountId() == accountId; }

void FamilyHostRepo::setLastReadAt(std::optional<std::int64_t> at) {
  std::lock_guard lock(lastReadMutex_);
  lastReadAt_ = at;
}

std::optional<std::int64_t> FamilyHostRepo::lastReadAt() const {
  std::lock_guard lock(lastReadMutex_);
  return lastReadAt_;
}

// ---- Reads.

void FamilyHostRepo::read(bool force, HostSetupSource source) {
  const auto accountId = readyAccountId();
  if (!accountId) return;
  mutex_.lock();
  platform::Mutex::Held held(mutex_);
  if (!force) {
    const FamilyHostState current = state_.value();
    const auto last = lastReadAt();
    // Signed difference: a clock set back never makes the window longer than it is.
    if (last && isSettled(current) && nowMs_() - *last < freshForMs_ && current.accountId == accountId) return;
  }
  // An account that stopped being ready meanwhile is not read: its reset has been published.
  bool started = false;
  state_.update([&](FamilyHostState state) {
    started = isReady(*accountId);
    if (!started) return state;
    state.accountId = accountId;
    state.refreshing = true;
    return state;
  });
  if (started) readUnderLock(*accountId, source);
}

std::uint64_t FamilyHostRepo::goingsShown() const {
  std::lock_guard lock(goneMutex_);
  return goingsShown_;
}

bool FamilyHostRepo::goingUnanswered() const {
  std::lock_guard lock(goneMutex_);
  return goingsShown_ != goingsAnswered_;
}

void FamilyHostRepo::readUnderLock(const std::string& accountId, HostSetupSource source) {
  // A read made before the family's going was shown finds the family that was: what it finds is
  // not shown (nor its failure), the read the going makes after it is.
  const std::uint64_t goings = goingsShown();
  try {
    const RunnerSettingsSnapshot snapshot = operations_->read(accountId, source);
    if (!isReady(accountId)) return;
    std::lock_guard gone(goneMutex_);
    if (goingsShown_ != goings) return;
    goingsAnswered_ = goings;
    setLastReadAt(nowMs_());
    state_.update([&](FamilyHostState state) {
      if (!isReady(accountId)) return state;
      state.accountId = accountId;
      state.snapshot = snapshot;
      state.refreshing = false;
      state.failed = false;
      state.fixFailed = false;
      state.createFailed = false;
      return state;
    });
  } catch (...) {
    platform::rethrowIfCancelled();
    lumar::logWarning("FamilyHost", "Reading the family's host failed: " + PinEntryStates::describe(std::current_exception()));
    std::lock_guard gone(goneMutex_);
    if (goingsShown_ != goings) return;
    state_.update([&](FamilyHostState state) {
      if (!isReady(accountId)) return state;
      state.refreshing = false;
      state.failed = true;
      return state;
    });
  }
}

void FamilyHostRepo::refresh(bool force) { read(force, HostSetupSource::KEPT); }

void FamilyHostRepo::refreshInBackground(bool force) {
  scope_.launch([this, force] { refresh(force); });
}

void FamilyHostRepo::reloadAccount() {
  operations_->forgetSetup();
  read(true, HostSetupSource::FULL);
}

void FamilyHostRepo::publish(const RunnerSettingsSnapshot& snapshot) {
  if (isReady(snapshot.accountId)) showAccepted(snapshot);
}

void FamilyHostRepo::showAccepted(const RunnerSettingsSnapshot& snapshot) {
  setLastReadAt(nowMs_());
  state_.update([&](FamilyHostState state) {
    if (!isReady(snapshot.accountId)) return state;
    const std::int32_t started = state.fixesStarted;
    state = FamilyHostState{};
    state.accountId = snapshot.accountId;
    state.snapshot = snapshot;
    state.fixesStarted = started;
    return state;
  });
}

void FamilyHostRepo::showFamilyGone(const std::string& accountId) {
  std::lock_guard gone(goneMutex_);
  bool shown = false;
  state_.update([&](FamilyHostState state) {
    shown = false;
    if (!isReady(accountId) || !state.snapshot || state.snapshot->accountId != accountId || !state.snapshot->familyId)
      return state;
    // What the read finds: no family, so no host of it.
    RunnerSettingsSnapshot none;
    none.accountId = accountId;
    state.snapshot = std::move(none);
    shown = true;
    return state;
  });
  if (shown) goingsShown_ += 1;
}

void FamilyHostRepo::familyMoved(const std::string& accountId, const std::optional<std::string>& familyId,
                                 bool held, bool goneShown) {
  // A going shown that no read made after it has answered (a read out then was not shown) is
  // read whatever the family state says now.
  const auto shown = [&] { return !goneShown && !goingUnanswered() && sameFamily(state_.value(), accountId, familyId, held); };
  if (shown()) return;
  // Lets a running read or repair run end first; the read below takes the mutex itself.
  mutex_.lock();
  mutex_.unlock();
  if (shown()) return;
  if (!isReady(accountId)) return;
  operations_->forgetSetup();
  read(true, HostSetupSource::KEPT);
}

// ---- Followers.

void FamilyHostRepo::followHostAnswering() {
  const auto keys = platform::distinct(platform::map(state_.asFlow(), keyOf));
  platform::collect(keys, [this](const std::optional<ApprovedGrantKey>& key) {
    if (key) onHostAnswering_();
  });
}

void FamilyHostRepo::followReadyAccount() {
  const auto accounts = platform::distinct(platform::map(access_->state().asFlow(), readyIdOf));
  platform::collect(accounts, [this](const std::optional<std::string>& accountId) {
    setLastReadAt(std::nullopt);
    operations_->forgetSetup();
    FamilyHostState initial;
    initial.accountId = accountId;
    state_.update([&](const FamilyHostState&) { return initial; });
    if (accountId) read(true, HostSetupSource::UNLOCK);
  });
}

void FamilyHostRepo::followFamily(const platform::Flow<FamilyState>& family) {
  // The moves run side by side, each a task of this follower's own scope; a move that a newer
  // family state has overtaken before it runs does nothing (the newer one reads the truth).
  const platform::Scope moves = platform::Scope::child(platform::currentJob());
  const auto latest = std::make_shared<std::atomic<std::uint64_t>>(0);
  platform::collect(membership(family), [this, &moves, latest](const FamilyMembership& value) {
    const std::uint64_t number = latest->fetch_add(1) + 1;
    // The family gone (left, ended, or the account removed from it): the host's phase says so at
    // once, before the read that confirms it, as what follows the same family state (the chat the
    // going closes, the new chat that shows the composer) may show before that read is back.
    const bool goneShown = !value.familyId && !sameFamily(state_.value(), value.accountId, value.familyId, value.held);
    if (goneShown) showFamilyGone(value.accountId);
    moves.launch([this, value, latest, number, goneShown] {
      if (latest->load() != number) return;
      familyMoved(value.accountId, value.familyId, value.held, goneShown);
    });
  });
}

void FamilyHostRepo::followConnections(const platform::Flow<std::string>& connections) {
  platform::collect(connections, [this](const std::string& accountId) {
    if (isReady(accountId) && !state_.value().fixing) refreshInBackground(true);
  });
}

void FamilyHostRepo::followEvents() {
  const auto accounts = platform::distinct(platform::map(access_->state().asFlow(), readyIdOf));
  platform::collectLatest(accounts, [this](const std::optional<std::string>& accountId) {
    if (!accountId) return;
    platform::collect(events_->events(), [this, &accountId](const space::AuthorityEvent& event) {
      const auto* changed = std::get_if<space::authority_event::Changed>(&event.value);
      if (changed != nullptr && changed->accountId == *accountId) onEvent(*changed);
    });
  });
}

void FamilyHostRepo::onEvent(const space::authority_event::Changed& event) {
  using Kind = space::AuthorityEventKind;
  switch (event.kind) {
    case Kind::MEMBERSHIP:
    case Kind::ACCESS_REQUESTS:
    case Kind::LISTS:
      operations_->forgetSetup();
      if (!isSettled(state_.value())) refreshInBackground(true);
      return;
    case Kind::RUNNER:
    case Kind::RUNNER_GRANTS:
      runnerChanged_.tryEmit(Signal{});
      refreshInBackground(true);
      return;
    case Kind::DEVICES:
    case Kind::INVITATIONS:
      return;
  }
}

// ---- Pass-throughs.

RunnerSettingsSnapshot FamilyHostRepo::approvePersonal(const RunnerSettingsSnapshot& snapshot) {
  return operations_->approvePersonal(snapshot);
}

RunnerSettingsSnapshot FamilyHostRepo::connect(const RunnerSettingsSnapshot& snapshot) {
  return allowAfterConnecting(*operations_, operations_->connect(snapshot));
}

RunnerSettingsSnapshot FamilyHostRepo::createFamily(const RunnerSettingsSnapshot& snapshot) {
  return operations_->createFamily(snapshot);
}

RunnerSettingsSnapshot FamilyHostRepo::replace(const RunnerSettingsSnapshot& snapshot) {
  return allowAfterConnecting(*operations_, operations_->replace(snapshot));
}

RunnerSettingsSnapshot FamilyHostRepo::revokePersonal(const RunnerSettingsSnapshot& snapshot) {
  return operations_->revokePersonal(snapshot);
}

}  // namespace vorla::family
