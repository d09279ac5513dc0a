// The account setup view model: unlocking the signed-in account, routing its snapshot, and
// completing with the ready space.
#include <algorithm>
#include <chrono>
#include <string>
#include <variant>

#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "shared/account/auth/auth_failures.hpp"
#include "shared/family/host/runner_settings_phase.hpp"
#include "shared/family/pin/pin_entry_states.hpp"
#include "shared/lumar/log.hpp"
#include "shared/sharedviewmodel/auth/account_setup_shared_view_model.hpp"

namespace vorla::sharedviewmodel {

using family::FamilySetupAvailability;
using flowcoordinator::PinSetupMode;

// Takes the signed-in account from its loaded snapshot to the step it needs, or to a ready space.
// begin records the account and setup ids that isCurrent compares later, and beginOperation loads
// the snapshot while the PIN registration is asked beside it. showSnapshot then routes by
// availability to the hosted PIN setup, to the recovery, to completion or out of the flow.
// complete publishes the ready space before it ends the login flow. ensureCurrent stands between
// slow calls and their effects, so work for an account or setup that was left throws before it
// publishes.
void DefaultAccountSetupSharedViewModel::begin() {
  const auto auth = authRepo_->state().value();
  const auto* signedIn = std::get_if<account::auth_state::Authenticated>(&auth);
  if (!signedIn) {
    // Without an account launchOperation would do nothing, so the error is published directly and
    // the login step stays.
    state_.set(account_setup::Error{std::string(SIGN_IN_AGAIN)});
    return;
  }
  {
    // Must be recorded before launchOperation, which returns at once while accountId_ is empty.
    std::lock_guard lock(mutex_);
    accountId_ = signedIn->user.id;
    setupId_ = login_->currentState().setupId;
  }
  launchOperation(
      account_setup::Working{std::string(UNLOCKING)}, [this](const auto& failure) { showSetupError(failure); },
      [this](const std::string& accountId) {
        std::chrono::nanoseconds pause = CONNECTION_RETRY_FIRST;
        for (;;) {
          try {
            beginOperation(accountId);
            return;
          } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            // A failure thrown on from here reaches launchOperation, which shows the error page if
            // it is an ordinary one and the run is still current.
            if (!platform::isOrdinaryFailure(failure) || !retriesBySelf(failure)) throw;
            lumar::logWarning("AccountSetup", "Loading the account could not reach the services; trying again in " +
                                                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(pause).count()) +
                                                  " s: " + family::PinEntryStates::describe(failure));
          }
          platform::delay(pause);
          // The account or the setup may have changed during the pause; the throw ends the loop,
          // and launchOperation shows no error for a run that is no longer current.
          ensureCurrent();
          // The pauses are 2, 4, 8, 16 and then 30 seconds, since 32 is cut to the longest; after
          // that they stay at 30.
          pause = std::min<std::chrono::nanoseconds>(pause * 2, CONNECTION_RETRY_LONGEST);
        }
      });
}

bool DefaultAccountSetupSharedViewModel::retriesBySelf(const std::exception_ptr& failure) const {
  // Only a run nobody watches, still at its first step: a person who started the setup sees the
  // failure and its "Try again".
  const flowcoordinator::LoginFlowState login = login_->currentState();
  // The login state is read again at each failure, so a flow that left its first step during an
  // earlier pause gets no further retry.
  return login.origin == flowcoordinator::LoginFlowOrigin::BACKGROUND &&
         login.currentStep == flowcoordinator::LoginFlowStep::ACCOUNT_SETUP && account::isNetworkFailure(failure);
}

void DefaultAccountSetupSharedViewModel::beginOperation(const std::string& accountId) {
  platform::withChildScope([&](platform::Scope& child) {
    // Beside the load: this device may keep the account's setup identity, and then the
    // registration decides whether the account is done.
    auto registration = child.async([this, accountId]() -> std::optional<family::PinRegistrationStatus> {
      try {
        // Without a kept owner the question is left to showSnapshot, which asks for the
        // registration itself when the account is READY.
        if (!setup_->keptOwner(accountId)) return std::nullopt;
        return pins_->registration(accountId);
      } catch (...) {
        // Any failure but a cancellation counts as no answer: this request only saves time, and
        // showSnapshot repeats it where it matters.
        platform::rethrowIfCancelled();
        return std::nullopt;
      }
    });
    try {
      showSnapshot(setup_->load(accountId), &registration, true);
    } catch (...) {
      registration.cancel();
      throw;
    }
    // Only the READY branch awaits the registration, so for the other availabilities it may still
    // be running here and its answer is no longer needed.
    registration.cancel();
  });
}

void DefaultAccountSetupSharedViewModel::showSnapshot(
    const family::FamilySetupSnapshot& snapshot,
    const platform::Deferred<std::optional<family::PinRegistrationStatus>>* registration, bool offerUnlock) {
  ensureCurrent();
  switch (snapshot.availability) {
    case FamilySetupAvailability::NEW_ACCOUNT:
      hostPinSetup(PinSetupMode::NEW_ACCOUNT);
      return;
    case FamilySetupAvailability::RECOVERY_REQUIRED:
      // Published before the recovery is begun, so followers of the access learn that the keys are
      // missing even if beginRecovery fails.
      access_->transition(
          model::account_access::Unavailable{model::AccountAccessUnavailableReason::MISSING_KEY_MATERIAL});
      routeRecovery(requiredAccountId(), snapshot);
      return;
    case FamilySetupAvailability::READY: {
      if (registration) {
        const auto prefetched = registration->await();
        // Only a prefetched yes is final. A no or a missing answer is asked again below, and a
        // failure of that second request does reach the error handling.
        if (prefetched && prefetched->registered) {
          complete(snapshot, offerUnlock);
          return;
        }
      }
      if (pins_->registration(requiredAccountId()).registered) {
        complete(snapshot, offerUnlock);
        return;
      }
      {
        // Kept for onPinSetupOutcome, which completes with it when the PIN setup's outcome brings
        // no snapshot of its own.
        std::lock_guard lock(mutex_);
        pendingSnapshot_ = snapshot;
      }
      hostPinSetup(PinSetupMode::FIRST_ON_TRUSTED);
      return;
    }
    case FamilySetupAvailability::REMOVED:
      lifecycle_->handleRemoteRemoval();
      login_->finish(flowcoordinator::AccountFlowResult::CANCELLED);
      return;
  }
}

void DefaultAccountSetupSharedViewModel::routeRecovery(const std::string& accountId,
                                                       const family::FamilySetupSnapshot& snapshot) {
  auto material = pins_->beginRecovery(accountId);
  if (!material) throw platform::NullValueError();
  ensureCurrent();
  {
    std::lock_guard lock(mutex_);
    recoveryMaterial_ = material;
  }
  // A registration id means there is a PIN to enter; without one the flow goes to NO_RECOVERY,
  // from where startOver is possible.
  if (material->registrationId) {
    account_setup::PinEntry entry;
    entry.entry = family::PinEntryStates::from(*material, monotonicNow_());
    entry.hasTrustedDevices = material->hasTrustedDevices;
    showStep(flowcoordinator::LoginFlowStep::PIN_ENTRY, entry, state_.value());
    startCountdown();
  } else {
    showStep(flowcoordinator::LoginFlowStep::NO_RECOVERY,
             account_setup::NoRecovery{snapshot.hasTrustedDevices || material->hasTrustedDevices}, state_.value());
  }
}

void DefaultAccountSetupSharedViewModel::complete(const family::FamilySetupSnapshot& snapshot, bool offerUnlock,
                                                  const std::function<void()>& onConnecting) {
  ensureCurrent();
  const auto accountId = requiredAccountId();
  // All three before anything is handed out.
  if (!snapshot.deviceKeyId || !snapshot.personalSpaceId) throw platform::NullValueError();
  // Offered before the transition, so that whoever reacts to SpaceReady can already find the
  // snapshot.
  if (offerUnlock && unlocked_) unlocked_->offer(accountId, snapshot);
  access_->transition(model::account_access::SpaceReady{accountId, *snapshot.deviceKeyId, *snapshot.personalSpaceId});
  if (onConnecting) reconnectHost(onConnecting);
  // The reconnection can take as long as hostWait_, 30 seconds by default, so the run is checked
  // again before the login flow is ended.
  ensureCurrent();
  {
    std::lock_guard lock(mutex_);
    stepStates_.clear();
  }
  // Must come before Idle is shown: onLoginStep begins a setup when it finds Idle on an
  // account-setup step that the flow still stands at.
  login_->completeReady();
  state_.set(account_setup::Idle{});
}

void DefaultAccountSetupSharedViewModel::reconnectHost(const std::function<void()>& onConnecting) {
  if (!hosts_) return;
  try {
    // The limit covers the refresh and the repair together; when it runs out, complete simply goes
    // on.
    platform::withTimeoutOrNull(hostWait_, [&] {
      hosts_->refresh(true);
      const auto host = hosts_->state().value();
      if (!host.snapshot) return;
      // A repair is started only in the CONNECT_HOST phase and with an approval from another
      // device; otherwise the stage does not change to connecting.
      if (family::phase(*host.snapshot) != family::RunnerSettingsPhase::CONNECT_HOST ||
          !host.snapshot->approvedOnAnotherDevice) {
        return;
      }
      onConnecting();
      // The repository marks the repair as running before fix() returns.
      hosts_->fix();
      // As the repair is marked before the wait begins, a false `fixing` means it has ended, not
      // that it has yet to start. Whether it succeeded is not looked at.
      hosts_->state().waitUntil([](const family::FamilyHostState& state) { return !state.fixing; });
    });
  } catch (...) {
    platform::rethrowIfCancelled();  // a failed reconnection does not hold up the completion
  }
}

}  // namespace vorla::sharedviewmodel
