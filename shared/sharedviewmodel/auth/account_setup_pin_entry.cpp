// The account setup view model: the PIN entry with its countdown and recovery stages, and
// starting over with a personal reset.
#include <chrono>
#include <utility>
#include <variant>

#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "shared/lumar/log.hpp"
#include "shared/services/storage/keyring_failure.hpp"
#include "shared/sharedviewmodel/auth/account_setup_shared_view_model.hpp"

namespace vorla::sharedviewmodel {

using account_setup::PinEntry;
using flowcoordinator::LoginFlowStep;
namespace pin_entry = family::pin_entry;

// Drives the PIN entry, its countdown and the way into a personal reset by replacing the one
// published state. Each user call first checks that this state is the alternative it needs and
// changes nothing otherwise. Slow work then runs through launchOperation, which drops a second
// call while an operation is active. A submitted PIN goes through Checking and the recovery stages
// and ends in complete, in another PIN entry or in the failure handler of launchPinEntry.
// Submitting and refreshing both need the recovery material that routeRecovery stored.
std::optional<std::int64_t> DefaultAccountSetupSharedViewModel::remainingSeconds(
    const family::PinEntryState& entry) const {
  std::optional<std::int64_t> end;
  // Waiting and Incorrect are the entries that can carry an end time; any other leaves `end` empty
  // and so has no countdown.
  if (const auto* waiting = std::get_if<pin_entry::Waiting>(&entry)) end = waiting->untilMonotonicMs;
  if (const auto* incorrect = std::get_if<pin_entry::Incorrect>(&entry)) end = incorrect->untilMonotonicMs;
  if (!end) return std::nullopt;
  // The end is a point on the clock of monotonicNow_, which is why the same function is handed to
  // attempt, attemptStatus and PinEntryStates.
  const std::int64_t remaining = *end - monotonicNow_();
  if (remaining < 1) return std::nullopt;
  // Adding 999 before the division rounds up: 1 ms or 1000 ms left gives 1, 1001 ms gives 2, so a
  // running wait is never shown as 0 seconds.
  return (remaining + 999) / 1000;
}

// Hands out a shared pointer, so an operation keeps its material alive even if reset clears the
// field or a refresh replaces it meanwhile.
std::shared_ptr<const family::PinRecoveryMaterial> DefaultAccountSetupSharedViewModel::heldMaterial() const {
  std::lock_guard lock(mutex_);
  return recoveryMaterial_;
}

void DefaultAccountSetupSharedViewModel::showPinEntry(const family::PinEntryState& entry, bool hasTrustedDevices) {
  state_.set(PinEntry{entry, remainingSeconds(entry), hasTrustedDevices, false, std::nullopt});
  // Comes after the state is set, because startCountdown takes the wait from the published state.
  startCountdown();
}

void DefaultAccountSetupSharedViewModel::startCountdown() {
  std::shared_ptr<platform::Job> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(countdownJob_, nullptr);
  }
  if (previous) previous->cancel();
  const auto state = state_.value();
  const auto* entry = std::get_if<PinEntry>(&state);
  if (!entry || !remainingSeconds(entry->entry)) return;
  // Started lazily so that the job is in countdownJob_ before its first pass, where a reset can
  // find and cancel it.
  auto job = tasks_.scope().launch([this] { countdown(); }, platform::Start::Lazy);
  {
    std::lock_guard lock(mutex_);
    countdownJob_ = job;
  }
  job->start();
}

// Apart from cancellation, the loop ends when the published state is no longer a PIN entry or when
// the wait is over.
void DefaultAccountSetupSharedViewModel::countdown() {
  for (;;) {
    std::optional<std::int64_t> seconds;
    for (;;) {
      const auto read = state_.value();
      const auto* entry = std::get_if<PinEntry>(&read);
      if (!entry) return;
      PinEntry next = *entry;
      next.entry = family::PinEntryStates::tick(entry->entry, monotonicNow_()).value_or(entry->entry);
      seconds = remainingSeconds(next.entry);
      next.secondsRemaining = seconds;
      // Only the state read above is replaced: one set meanwhile is read again.
      if (state_.compareAndSet(read, AccountSetupUiState{std::move(next)})) break;
    }
    // Checked after publishing, so that the screens receive the entry without seconds before the
    // loop stops.
    if (!seconds) return;
    // The seconds are computed from the clock on each pass, not counted down by one, so a late
    // wake-up skips a number and does not stretch the wait.
    platform::delay(std::chrono::milliseconds(1000));
  }
}

void DefaultAccountSetupSharedViewModel::showRecoveryStage(const PinEntry& previous, family::PinRecoveryStage stage) {
  PinEntry next = previous;
  // Recovering has no end time, so a countdown still running stops at its next pass. With
  // isSubmitting set, refreshPinEntry does nothing during the recovery.
  next.entry = pin_entry::Recovering{};
  next.isSubmitting = true;
  next.recoveryStage = stage;
  state_.set(std::move(next));
}

void DefaultAccountSetupSharedViewModel::launchPinEntry(PinEntry working, Operation operation) {
  launchOperation(
      working,
      [this, working](const std::exception_ptr& failure) {
        // The keyring refused: no PIN state says that, and trying the PIN again cannot help
        // until it opens, so the error page says so and starts again from its "Try again".
        if (services::isKeyringFailure(failure)) {
          showSetupError(failure);
          return;
        }
        // Other ordinary failures stay on the PIN entry: the copy keeps hasTrustedDevices, and
        // clearing isSubmitting lets the user act again.
        PinEntry next = working;
        next.entry = family::PinEntryStates::afterFailure(failure);
        next.isSubmitting = false;
        lumar::logWarning("AccountSetup", "The PIN entry failed (" + platform::toText(next.entry) +
                                              "): " + family::PinEntryStates::describe(failure));
        state_.set(std::move(next));
      },
      std::move(operation));
}

void DefaultAccountSetupSharedViewModel::submitPin(const std::string& pin) {
  const auto state = state_.value();
  const auto* entry = std::get_if<PinEntry>(&state);
  auto material = heldMaterial();
  if (!entry || !material || !entry->canSubmit()) return;
  // Copied because `entry` points into a local that is gone by the time the operation runs.
  const PinEntry submitted = *entry;
  PinEntry working = submitted;
  working.entry = pin_entry::Checking{};
  working.isSubmitting = true;
  launchPinEntry(working, [this, submitted, material, pin](const std::string& accountId) {
    auto next = pins_->attempt(accountId, material, pin, monotonicNow_, [this, submitted] {
      showRecoveryStage(submitted, family::PinRecoveryStage::UNLOCKING);
    });
    // Only Recovering goes on to loading; any other answer, such as Incorrect, is shown as a new
    // PIN entry with its own countdown.
    if (!std::holds_alternative<pin_entry::Recovering>(next)) {
      showPinEntry(next, submitted.hasTrustedDevices);
      return;
    }
    showRecoveryStage(submitted, family::PinRecoveryStage::LOADING);
    auto snapshot = setup_->load(accountId);
    // With offerUnlock false this snapshot is not offered to unlocked_. The callback makes
    // complete look at the family host, and CONNECTING appears only if a repair is about to start.
    complete(snapshot, false, [this, submitted] { showRecoveryStage(submitted, family::PinRecoveryStage::CONNECTING); });
  });
}

void DefaultAccountSetupSharedViewModel::refreshPinEntry() {
  const auto state = state_.value();
  const auto* entry = std::get_if<PinEntry>(&state);
  auto material = heldMaterial();
  if (!entry || entry->isSubmitting || !material) return;
  const PinEntry before = *entry;
  PinEntry working = before;
  working.isSubmitting = true;
  launchPinEntry(working, [this, before, material](const std::string& accountId) {
    // With a family id and a runner the held material is still usable and only the attempt status
    // is read; otherwise the recovery is begun again and its material replaces the held one.
    if (material->familyId && material->runner) {
      showPinEntry(pins_->attemptStatus(accountId, material, monotonicNow_), before.hasTrustedDevices);
      return;
    }
    auto fresh = pins_->beginRecovery(accountId);
    if (!fresh) throw platform::NullValueError();
    ensureCurrent();
    {
      std::lock_guard lock(mutex_);
      recoveryMaterial_ = fresh;
    }
    showPinEntry(family::PinEntryStates::from(*fresh, monotonicNow_()), fresh->hasTrustedDevices);
  });
}

void DefaultAccountSetupSharedViewModel::startOver() {
  const auto state = state_.value();
  const auto* entry = std::get_if<PinEntry>(&state);
  if (!std::holds_alternative<account_setup::NoRecovery>(state) && !(entry && entry->offersStartOver())) return;
  launchOperation(
      account_setup::Working{std::string(CHECKING)}, [this](const auto& failure) { showSetupError(failure); },
      [this, state](const std::string& accountId) {
        auto preview = pins_->resetPreview(accountId);
        ensureCurrent();
        // The published state is Working by now, so the state read before the operation is kept as
        // the previous one; back then returns to the PIN entry or NoRecovery.
        showStep(LoginFlowStep::PERSONAL_RESET_CONFIRMATION, account_setup::PersonalResetConfirmation{preview, false},
                 state);
      });
}

void DefaultAccountSetupSharedViewModel::setResetAcknowledged(bool value) {
  // The alternative is checked inside the update, on the very state being replaced, so a page left
  // meanwhile is not brought back.
  state_.update([&](const AccountSetupUiState& state) -> AccountSetupUiState {
    const auto* confirmation = std::get_if<account_setup::PersonalResetConfirmation>(&state);
    if (!confirmation) return state;
    return account_setup::PersonalResetConfirmation{confirmation->preview, value};
  });
}

void DefaultAccountSetupSharedViewModel::continueReset() {
  const auto state = state_.value();
  const auto* confirmation = std::get_if<account_setup::PersonalResetConfirmation>(&state);
  if (!confirmation) return;
  // Tested first, so a stale session leads to signing in again even when the reset is already
  // acknowledged.
  if (confirmation->preview.sessionStale) {
    signInAgain();
  } else if (confirmation->canContinue()) {
    hostPinSetup(flowcoordinator::PinSetupMode::AFTER_RESET);
  }
}

}  // namespace vorla::sharedviewmodel
