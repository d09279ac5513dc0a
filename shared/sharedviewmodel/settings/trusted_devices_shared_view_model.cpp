/*
 * Shows an account's trusted devices and runs the removals on them, one list operation at a time.
 * A refresh or a removal takes a new generation number, works in a task and publishes its result
 * only if that number is still current; snapshots from the repository update the shown list in
 * between. The PIN status and the access changes load in jobs of their own, each tied to the
 * account it was started for. The mutex guards the jobs, the generation and the writes that depend
 * on them.
 */
#include "shared/sharedviewmodel/settings/trusted_devices_shared_view_model.hpp"

#include <algorithm>

#include "platform/core/errors.hpp"
#include "shared/family/devices/trusted_devices.hpp"
#include "shared/sharedviewmodel/chat/chat_failure_messages.hpp"
#include "shared/sharedviewmodel/family/family_view_model_support.hpp"

namespace vorla::sharedviewmodel {

using trusted_devices::Content;
using trusted_devices::Error;
using trusted_devices::Loading;

namespace {

bool isSetupNotFinished(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const family::AccountSetupNotFinishedException&) {
    return true;
  } catch (...) {
    return false;
  }
}

// A snapshot with no operation marked as running and no error, so publishing it also ends the
// progress shown before.
Content freshContent(family::DevicesSnapshot snapshot) { return Content{std::move(snapshot), std::nullopt, false, std::nullopt}; }

// Callers pass the content from before the operation, which carries no running marks: the list
// comes back as it was, with the message added.
Content withError(Content content, std::string message) {
  content.errorMessage = std::move(message);
  return content;
}

}  // namespace

TrustedDevicesSharedViewModel::TrustedDevicesSharedViewModel(Collaborators k)
    : FlowSharedViewModel(std::string(SCREEN_NAME), std::move(k.analytics),
                          screenClassOf<TrustedDevicesSharedViewModel>()),
      devices_(std::move(k.devices)),
      authRepo_(std::move(k.authRepo)),
      pins_(std::move(k.pins)),
      accessChanges_(std::move(k.accessChanges)),
      toast_(std::move(k.toast)),
      tasks_(k.scope) {
  if (!toast_) toast_ = AccessChangesSource::sharedToasts();
  tasks_.scope().launch([this] {
    devices_->snapshot().asFlow().collect([this](const std::optional<family::DevicesSnapshot>& snapshot) {
      if (snapshot) observe(*snapshot);
    });
  });
}

TrustedDevicesSharedViewModel::~TrustedDevicesSharedViewModel() { tasks_.close(); }

std::string TrustedDevicesSharedViewModel::loadFailureMessage(const std::exception_ptr& failure) {
  // Tested first, so an unfinished setup gets its own text rather than the general one for list
  // failures.
  if (isSetupNotFinished(failure)) return std::string(SETUP_NOT_FINISHED);
  return ListMessages::forFailure(failure).value_or(std::string(LOAD_FAILED));
}

// The caller hands over a held lock and gets it back released, so it must not touch guarded
// members afterwards.
void TrustedDevicesSharedViewModel::launchLocked(std::unique_lock<std::mutex>& lock, std::shared_ptr<platform::Job>& slot,
                                                 std::function<void()> body) {
  // Stored under the lock and started after it: a body that takes the lock never waits for
  // its own caller.
  auto job = tasks_.scope().launch(std::move(body), platform::Start::Lazy);
  slot = job;
  lock.unlock();
  job->start();
}

void TrustedDevicesSharedViewModel::observe(const family::DevicesSnapshot& snapshot) {
  std::lock_guard lock(mutex_);
  // A running operation publishes its own result; a snapshot arriving meanwhile would overwrite
  // what that result is based on.
  if (operationRunningLocked()) return;
  state_.update([&](const TrustedDevicesUiState& current) -> TrustedDevicesUiState {
    const auto* shown = std::get_if<Content>(&current);
    // Updates only a list already shown for the same account: Loading and Error are left to
    // refresh(), and an equal snapshot causes no change. An error message on the page survives the
    // update.
    if (!shown || shown->snapshot.accountId != snapshot.accountId || shown->snapshot == snapshot) return current;
    Content next = *shown;
    next.snapshot = snapshot;
    return next;
  });
}

void TrustedDevicesSharedViewModel::setIfCurrent(std::uint32_t generation, const TrustedDevicesUiState& state) {
  // Under the lock every move of the generation takes: a compare-and-set alone would miss a
  // reset whose Loading equalled the state it met, and let this older write win after it.
  std::lock_guard lock(mutex_);
  // If a refresh took generation 5 and a removal then took 6, the refresh's late result meets 6
  // and leaves the state alone.
  state_.update([&](const TrustedDevicesUiState& current) { return generation_.load() == generation ? state : current; });
}

void TrustedDevicesSharedViewModel::requireSameAccount(const family::DevicesSnapshot& snapshot) const {
  // Cancellation is checked first, so a cancelled task ends as cancelled and not as a failure.
  // Being signed out counts as another account and throws too.
  platform::ensureActive();
  if (currentAccountId(*authRepo_) != snapshot.accountId) throw platform::IllegalStateError();
}

void TrustedDevicesSharedViewModel::refresh() {
  refreshPinStatus();
  refreshAccessChanges();
  std::unique_lock lock(mutex_);
  // The two loads above have their own jobs and go ahead even when the list is busy.
  if (operationRunningLocked()) return;
  const auto accountId = currentAccountId(*authRepo_);
  state_.update([&](const TrustedDevicesUiState& current) -> TrustedDevicesUiState {
    const auto* shown = std::get_if<Content>(&current);
    // The same account's list stays visible while it reloads; another account's list, or any list
    // when nobody is signed in, gives way to Loading at once.
    if (shown && accountId && shown->snapshot.accountId == *accountId) return current;
    return Loading{};
  });
  isRefreshJob_ = true;
  const std::uint32_t generation = ++generation_;
  launchLocked(lock, operationJob_, [this, generation] {
    try {
      auto snapshot = devices_->refresh();
      requireSameAccount(snapshot);
      setIfCurrent(generation, freshContent(std::move(snapshot)));
    } catch (...) {
      const auto failure = std::current_exception();
      if (platform::isCancellation(failure)) return;
      setIfCurrent(generation, Error{loadFailureMessage(failure)});
    }
  });
}

void TrustedDevicesSharedViewModel::refreshPinStatus() {
  if (!pins_) return;
  std::unique_lock lock(mutex_);
  const auto accountId = currentAccountId(*authRepo_);
  if (!accountId) {
    pinStatus_.set(std::nullopt);
    return;
  }
  // A load already running for this account is left to finish; one for another account is
  // cancelled and replaced.
  if (pinJob_ && pinJob_->isActive() && pinJobAccount_ == accountId) return;
  if (pinJob_) pinJob_->cancel();
  pinJobAccount_ = accountId;
  launchLocked(lock, pinJob_, [this, accountId = *accountId] {
    std::optional<family::PinSettingStatus> status;
    try {
      status = pins_->settingStatus(accountId);
    } catch (...) {
      // Other failures fall through with an empty status, which is published below: an earlier
      // status is withdrawn rather than shown as current.
      platform::rethrowIfCancelled();
    }
    // Checked and written under the lock a newer request takes, so a stale load never wins.
    std::lock_guard lock(mutex_);
    platform::ensureActive();
    if (currentAccountId(*authRepo_) == accountId) pinStatus_.set(status);
  });
}

void TrustedDevicesSharedViewModel::refreshAccessChanges() {
  if (!accessChanges_) return;
  std::unique_lock lock(mutex_);
  const auto accountId = currentAccountId(*authRepo_);
  if (!accountId) return;
  if (changesJob_ && changesJob_->isActive() && changesJobAccount_ == accountId) return;
  if (changesJob_) changesJob_->cancel();
  changesJobAccount_ = accountId;
  launchLocked(lock, changesJob_, [this, accountId = *accountId] {
    try {
      auto loaded = accessChanges_->load(accountId);
      {
        std::lock_guard lock(mutex_);
        platform::ensureActive();
        if (currentAccountId(*authRepo_) != accountId) return;
        changes_.set(std::move(loaded));
      }
      // Marked only after the changes were published for the same account, and outside the lock,
      // so changes the page did not receive do not count as seen.
      accessChanges_->markSeen(accountId);
    } catch (...) {
      // A failed load leaves the previously published changes in place, and a failed marking does
      // not take back the new ones.
      platform::rethrowIfCancelled();
    }
  });
}

void TrustedDevicesSharedViewModel::launchContentOperation(
    const std::function<Prepared(const Content&)>& prepare, std::string_view failureText) {
  std::unique_lock lock(mutex_);
  // A removal may overtake a refresh, but not another removal.
  if (operationRunningLocked() && !isRefreshJob_) return;
  const auto current = state_.value();
  const auto* prior = std::get_if<Content>(&current);
  if (!prior) return;
  // Runs under the mutex, so `prepare` must not take it. It decides before anything is touched: a
  // refusal leaves a running refresh alone.
  auto prepared = prepare(*prior);
  if (!prepared) return;
  if (operationJob_) operationJob_->cancel();
  isRefreshJob_ = false;
  // Cancelling may come too late for a refresh that already has its result; the new generation
  // makes that result void.
  const std::uint32_t generation = ++generation_;
  state_.update([&](const TrustedDevicesUiState&) -> TrustedDevicesUiState { return prepared->first; });
  // `prior` is the content without running marks, kept for restoring on failure. `failureText`
  // stays a view, so its text must outlive the task.
  launchLocked(lock, operationJob_, [this, generation, prior = *prior, action = std::move(prepared->second), failureText] {
    runOperation(generation, prior, action, failureText);
  });
}

void TrustedDevicesSharedViewModel::runOperation(std::uint32_t generation, const Content& prior, const Action& action,
                                                 std::string_view failureText) {
  const auto sameAccount = [&] { return currentAccountId(*authRepo_) == prior.snapshot.accountId; };
  try {
    const auto result = action();
    TrustedDevicesUiState next;
    // Failures come in two kinds. One inside the result means the action itself returned but the
    // new list is missing, so the load message applies; one thrown by the action reaches the catch
    // below and gets the operation's own text.
    if (const auto failure = result.exceptionOrNull()) {
      platform::ensureActive();
      // The old list returns only to the account it belongs to; after a change of account the page
      // asks for a new sign-in instead.
      next = sameAccount() ? TrustedDevicesUiState(withError(prior, loadFailureMessage(failure)))
                           : TrustedDevicesUiState(Error{std::string(SIGN_IN_AGAIN)});
    } else {
      const auto& snapshot = result.getOrThrow();
      requireSameAccount(snapshot);
      next = freshContent(snapshot);
    }
    setIfCurrent(generation, next);
  } catch (...) {
    const auto failure = std::current_exception();
    if (platform::isCancellation(failure)) return;
    if (isSetupNotFinished(failure)) {
      setIfCurrent(generation, Error{std::string(SETUP_NOT_FINISHED)});
      return;
    }
    // A known cause gives its own message, otherwise the text of the operation that failed is
    // used.
    setIfCurrent(generation, sameAccount() ? TrustedDevicesUiState(withError(
                                                 prior, ListMessages::forFailure(failure).value_or(std::string(failureText))))
                                           : TrustedDevicesUiState(Error{std::string(SIGN_IN_AGAIN)}));
  }
}

void TrustedDevicesSharedViewModel::revoke(const std::string& deviceId) {
  launchContentOperation(
      [this, deviceId](const Content& shown) -> Prepared {
        const auto& listed = shown.snapshot.trustedDevices;
        const bool known = std::any_of(listed.begin(), listed.end(),
                                       [&](const family::TrustedDevice& device) { return device.deviceId == deviceId; });
        // This device cannot remove itself here, and an id missing from the shown list is ignored.
        if (deviceId == shown.snapshot.currentDeviceId || !known) return std::nullopt;
        Content running = shown;
        running.revokingDeviceId = deviceId;
        running.errorMessage.reset();
        Action action = [this, snapshot = shown.snapshot, deviceId] {
          auto result = devices_->revoke(snapshot, deviceId);
          // Reached when the revocation did not throw, even if the result then reports that the
          // list could not be loaded.
          toast_("Device removed");
          return result;
        };
        return std::make_pair(std::move(running), std::move(action));
      },
      REMOVE_FAILED);
}

void TrustedDevicesSharedViewModel::signOutOtherDevices() {
  launchContentOperation(
      [this](const Content& shown) -> Prepared {
        Content running = shown;
        running.isSigningOutOthers = true;
        running.errorMessage.reset();
        Action action = [this, snapshot = shown.snapshot] {
          auto [count, result] = devices_->revokeOthers(snapshot);
          // The count chooses the wording: 0 gives "No other devices were signed in", 1 gives
          // "Signed out 1 other device", 3 gives "Signed out 3 other devices".
          toast_(count == 0 ? std::string("No other devices were signed in")
                           : "Signed out " + std::to_string(count) + " other " + (count == 1 ? "device" : "devices"));
          return result;
        };
        return std::make_pair(std::move(running), std::move(action));
      },
      SIGN_OUT_FAILED);
}

void TrustedDevicesSharedViewModel::dismissError() {
  state_.update([](const TrustedDevicesUiState& current) -> TrustedDevicesUiState {
    const auto* shown = std::get_if<Content>(&current);
    // The Error state is a page of its own and stays; only a message shown over the list can be
    // dismissed.
    if (!shown) return current;
    Content next = *shown;
    next.errorMessage.reset();
    return next;
  });
}

void TrustedDevicesSharedViewModel::reset() {
  std::lock_guard lock(mutex_);
  if (operationJob_) operationJob_->cancel();
  operationJob_.reset();
  // Moved on under the lock together with the cancellation, so a task that finishes regardless
  // cannot replace the Loading set here.
  ++generation_;
  state_.update([](const TrustedDevicesUiState&) -> TrustedDevicesUiState { return Loading{}; });
}

}  // namespace vorla::sharedviewmodel
