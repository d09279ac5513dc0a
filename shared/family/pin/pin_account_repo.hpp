/*
 * Puts account setup, PIN recovery and the runner's guard behind one abstract interface, with a
 * single implementation that holds them as shared collaborators. Recovery spans several calls:
 * beginRecovery returns the material, and the caller passes it to attempt or attemptStatus.
 * Because nothing is remembered between calls, the caller must keep that material itself.
 */
#pragma once
// The PIN operations the account-setup, PIN-setup and trusted-device view models use, and the
// PIN setting status the trusted-devices screen shows. Everything but settingStatus forwards to
// the account setup or the PIN recovery repository unchanged. Keeps no state.

#include <boost/describe.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shared/family/pin/pin_recovery_repo.hpp"
#include "shared/family/setup/account_setup_repo.hpp"

namespace vorla::family {

// NEEDS_SET_AGAIN is a registered, unlocked PIN whose guard the runner reports missing, with no
// matching material on this device to count on.
enum class PinSettingState { OFF, ON, LOCKED, NEEDS_SET_AGAIN };
// Must repeat the enumerators above: one left out here is unknown to code that works from the
// description.
BOOST_DESCRIBE_ENUM(PinSettingState, OFF, ON, LOCKED, NEEDS_SET_AGAIN)

struct PinSettingStatus {
  PinSettingState state = PinSettingState::OFF;
  // Copied from the registration status whatever the state is, so OFF can come with a count other
  // than zero.
  std::int32_t trustedDeviceCount = 0;
  // Compares both fields, so a changed device count alone makes two statuses unequal.
  bool operator==(const PinSettingStatus&) const = default;
};
// A new field has to be added here too, or description-based code will not see it.
BOOST_DESCRIBE_STRUCT(PinSettingStatus, (), (state, trustedDeviceCount))

class IPinAccountRepo {
 public:
  using StageCallback = PinRecoveryRepo::StageCallback;
  using MonotonicNow = PinRecoveryRepo::MonotonicNow;
  using Released = PinRecoveryRepo::Released;

  // Virtual so that an implementation can be destroyed through a pointer to the interface.
  virtual ~IPinAccountRepo() = default;
  // Every operation blocks.
  virtual PinEntryState attempt(const std::string& accountId, std::shared_ptr<const PinRecoveryMaterial> material,
                                const std::string& pin, const MonotonicNow& nowMonotonicMs,
                                const Released& onReleased) = 0;
  // Takes the same material and clock as attempt but no PIN, so it can be called before the user
  // has entered one.
  virtual PinEntryState attemptStatus(const std::string& accountId,
                                      std::shared_ptr<const PinRecoveryMaterial> material,
                                      const MonotonicNow& nowMonotonicMs) = 0;
  virtual std::shared_ptr<const PinRecoveryMaterial> beginRecovery(const std::string& accountId) = 0;
  virtual FamilySetupSnapshot createAccount(const std::string& accountId, const std::string& pin,
                                            const StageCallback& onStage) = 0;
  virtual FamilySetupSnapshot personalReset(const std::string& accountId, const std::string& pin,
                                            const StageCallback& onStage) = 0;
  virtual PinRegistrationReceipt registerPin(const std::string& accountId, const std::string& pin,
                                             const StageCallback& onStage) = 0;
  virtual PinRegistrationStatus registration(const std::string& accountId) = 0;
  virtual PersonalResetPreview resetPreview(const std::string& accountId) = 0;
  // Can take as long as a runner session needs. A failure to read the registration status is
  // thrown, while a failure to reach the runner is not.
  virtual PinSettingStatus settingStatus(const std::string& accountId) = 0;
};

class PinAccountRepo final : public IPinAccountRepo {
 public:
  // Stores the four pointers without checking them for null; they are used later by the
  // operations, so each must be set.
  PinAccountRepo(std::shared_ptr<AccountSetupRepo> setup, std::shared_ptr<PinRecoveryRepo> pins,
                 std::shared_ptr<runner::IRunnerClientSessionSource> sessions, std::shared_ptr<IPinGuard> guard);

  PinEntryState attempt(const std::string& accountId, std::shared_ptr<const PinRecoveryMaterial> material,
                        const std::string& pin, const MonotonicNow& nowMonotonicMs, const Released& onReleased) override;
  PinEntryState attemptStatus(const std::string& accountId, std::shared_ptr<const PinRecoveryMaterial> material,
                              const MonotonicNow& nowMonotonicMs) override;
  std::shared_ptr<const PinRecoveryMaterial> beginRecovery(const std::string& accountId) override;
  FamilySetupSnapshot createAccount(const std::string& accountId, const std::string& pin,
                                    const StageCallback& onStage) override;
  FamilySetupSnapshot personalReset(const std::string& accountId, const std::string& pin,
                                    const StageCallback& onStage) override;
  PinRegistrationReceipt registerPin(const std::string& accountId, const std::string& pin,
                                     const StageCallback& onStage) override;
  PinRegistrationStatus registration(const std::string& accountId) override;
  PersonalResetPreview resetPreview(const std::string& accountId) override;
  // OFF unregistered, LOCKED locked; else ON unless the runner reports the guard missing and
  // this device holds no material of the current registration (NEEDS_SET_AGAIN). A runner that
  // cannot be asked counts as not missing.
  PinSettingStatus settingStatus(const std::string& accountId) override;

 private:
  // False means either that the guard is not missing or that the question could not be answered;
  // cancellation is the one failure passed on.
  bool guardMissing(const std::string& accountId);

  std::shared_ptr<AccountSetupRepo> setup_;
  std::shared_ptr<PinRecoveryRepo> pins_;
  // Used together with guard_, and just by guardMissing: the session opened here is what the guard
  // is asked with.
  std::shared_ptr<runner::IRunnerClientSessionSource> sessions_;
  std::shared_ptr<IPinGuard> guard_;
};

}  // namespace vorla::family
