#pragma once
// Scripted stand-ins for the repositories the account setup and PIN setup view models call,
// and a wait for a state that a task reaches later.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shared/account/access/account_access_repo.hpp"
#include "shared/account/access/account_lifecycle_repo.hpp"
#include "shared/family/pin/pin_account_repo.hpp"
#include "shared/family/setup/account_setup_repo.hpp"

namespace vorla::sharedviewmodel::testing_support {

// Polls `done` until it holds, at most 10 s of real time.
inline bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Each operation runs its script (a default answer without one) and is recorded by name.
class FakePinAccountRepo final : public family::IPinAccountRepo {
 public:
  std::function<family::PinEntryState(const std::string& pin, const Released&)> onAttempt;
  std::function<family::PinEntryState()> onAttemptStatus;
  std::function<std::shared_ptr<const family::PinRecoveryMaterial>()> onBeginRecovery;
  std::function<family::FamilySetupSnapshot(const StageCallback&)> onCreateAccount;
  std::function<family::FamilySetupSnapshot(const StageCallback&)> onPersonalReset;
  std::function<void(const StageCallback&)> onRegisterPin;
  std::function<family::PinRegistrationStatus()> onRegistration;
  std::function<family::PersonalResetPreview()> onResetPreview;

  std::vector<std::string> recorded() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  int count(const std::string& name) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(calls_.begin(), calls_.end(), name));
  }

  family::PinEntryState attempt(const std::string&, std::shared_ptr<const family::PinRecoveryMaterial>,
                                const std::string& pin, const MonotonicNow&, const Released& onReleased) override {
    record("attempt");
    return onAttempt ? onAttempt(pin, onReleased) : family::PinEntryState{family::pin_entry::Recovering{}};
  }
  family::PinEntryState attemptStatus(const std::string&, std::shared_ptr<const family::PinRecoveryMaterial>,
                                      const MonotonicNow&) override {
    record("attemptStatus");
    return onAttemptStatus ? onAttemptStatus() : family::PinEntryState{family::pin_entry::Ready{25}};
  }
  std::shared_ptr<const family::PinRecoveryMaterial> beginRecovery(const std::string&) override {
    record("beginRecovery");
    return onBeginRecovery ? onBeginRecovery() : std::make_shared<family::PinRecoveryMaterial>();
  }
  family::FamilySetupSnapshot createAccount(const std::string&, const std::string&,
                                            const StageCallback& onStage) override {
    record("createAccount");
    return onCreateAccount ? onCreateAccount(onStage) : family::FamilySetupSnapshot{};
  }
  family::FamilySetupSnapshot personalReset(const std::string&, const std::string&,
                                            const StageCallback& onStage) override {
    record("personalReset");
    return onPersonalReset ? onPersonalReset(onStage) : family::FamilySetupSnapshot{};
  }
  family::PinRegistrationReceipt registerPin(const std::string&, const std::string&,
                                             const StageCallback& onStage) override {
    record("registerPin");
    if (onRegisterPin) onRegisterPin(onStage);
    return {};
  }
  family::PinRegistrationStatus registration(const std::string&) override {
    record("registration");
    return onRegistration ? onRegistration() : family::PinRegistrationStatus{};
  }
  family::PersonalResetPreview resetPreview(const std::string&) override {
    record("resetPreview");
    return onResetPreview ? onResetPreview() : family::PersonalResetPreview{};
  }
  family::PinSettingStatus settingStatus(const std::string&) override {
    record("settingStatus");
    return {};
  }

 private:
  void record(const std::string& name) {
    std::lock_guard lock(mutex_);
    calls_.push_back(name);
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace vorla::sharedviewmodel::testing_support
