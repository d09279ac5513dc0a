/*
 * Routes PIN operations to the account setup or the PIN recovery repository, and works out the PIN
 * setting by combining three sources. settingStatus starts from the registration status, asks the
 * runner about its guard when that leaves the answer open, and reads this device's guard material
 * last. Results and errors of the forwarded calls reach the caller as they are.
 */
#include "shared/family/pin/pin_account_repo.hpp"

#include "platform/core/errors.hpp"

namespace vorla::family {

PinAccountRepo::PinAccountRepo(std::shared_ptr<AccountSetupRepo> setup, std::shared_ptr<PinRecoveryRepo> pins,
                               std::shared_ptr<runner::IRunnerClientSessionSource> sessions,
                               std::shared_ptr<IPinGuard> guard)
    : setup_(std::move(setup)), pins_(std::move(pins)), sessions_(std::move(sessions)), guard_(std::move(guard)) {}

PinEntryState PinAccountRepo::attempt(const std::string& accountId,
                                      std::shared_ptr<const PinRecoveryMaterial> material, const std::string& pin,
                                      const MonotonicNow& nowMonotonicMs, const Released& onReleased) {
  return pins_->attempt(accountId, std::move(material), pin, nowMonotonicMs, onReleased);
}

PinEntryState PinAccountRepo::attemptStatus(const std::string& accountId,
                                            std::shared_ptr<const PinRecoveryMaterial> material,
                                            const MonotonicNow& nowMonotonicMs) {
  return pins_->attemptStatus(accountId, std::move(material), nowMonotonicMs);
}

std::shared_ptr<const PinRecoveryMaterial> PinAccountRepo::beginRecovery(const std::string& accountId) {
  return setup_->beginPinRecovery(accountId);
}

FamilySetupSnapshot PinAccountRepo::createAccount(const std::string& accountId, const std::string& pin,
                                                  const StageCallback& onStage) {
  return setup_->createWithPin(accountId, pin, onStage);
}

FamilySetupSnapshot PinAccountRepo::personalReset(const std::string& accountId, const std::string& pin,
                                                  const StageCallback& onStage) {
  return setup_->personalReset(accountId, pin, onStage);
}

PinRegistrationReceipt PinAccountRepo::registerPin(const std::string& accountId, const std::string& pin,
                                                   const StageCallback& onStage) {
  return pins_->registerPin(accountId, pin, onStage);
}

PinRegistrationStatus PinAccountRepo::registration(const std::string& accountId) { return pins_->status(accountId); }

PersonalResetPreview PinAccountRepo::resetPreview(const std::string& accountId) {
  return setup_->personalResetPreview(accountId);
}

PinSettingStatus PinAccountRepo::settingStatus(const std::string& accountId) {
  const PinRegistrationStatus status = pins_->status(accountId);
  PinSettingState state = PinSettingState::ON;
  if (!status.registered) {
    state = PinSettingState::OFF;
  } else if (status.locked) {
    // An unregistered or locked PIN is settled before this point, so the runner is not contacted
    // for it.
    state = PinSettingState::LOCKED;
  } else if (guardMissing(accountId)) {
    auto material = pins_->readGuardMaterial(accountId);
    if (!material) {
      state = PinSettingState::NEEDS_SET_AGAIN;
    } else {
      // The comparison must come before the wipe, as it reads the material. With the guard
      // missing, material from registration A while the status names B gives NEEDS_SET_AGAIN;
      // equal ids give ON.
      const bool current = material->registrationId() == status.registrationId;
      material->wipe(pins_->crypto());
      state = current ? PinSettingState::ON : PinSettingState::NEEDS_SET_AGAIN;
    }
  }
  return PinSettingStatus{state, status.trustedDeviceCount};
}

// Returns true only when a session for this account was opened and the guard reported MISSING.
bool PinAccountRepo::guardMissing(const std::string& accountId) {
  try {
    bool missing = false;
    sessions_->withSession([&](const runner::RunnerClientSession& session) {
      // A session of another account says nothing about this one's guard. The error is caught
      // below and becomes false.
      if (session.accountId != accountId) throw platform::IllegalStateError("Check failed.");
      missing = guard_->status(session).state == runner::PinGuardState::MISSING;
    });
    return missing;
  } catch (const platform::CancellationError&) {
    // Cancellation has to be rethrown ahead of the catch-all, which would otherwise turn it into
    // an ordinary "not missing" and let settingStatus carry on.
    throw;
  } catch (...) {
    // An unreachable or unconnected runner is not taken for a missing guard.
    return false;
  }
}

}  // namespace vorla::family
