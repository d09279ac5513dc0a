/*
 * Lets a test steer each repository with script fields and afterwards read one shared call log.
 * The log lives in FakePinAccountRepo; the other fakes receive it as a shared pointer and write
 * into it, so the order of calls across repositories can be checked. Fields wrapped in Scripted
 * may be changed while tasks run, whereas the plain std::function hooks are to be set before a
 * task can reach them. Most fakes return simple defaults, but the access state is a real
 * repository behind a recorder.
 */
#pragma once
// Scripted stand-ins for the repositories the account setup and PIN setup view models call,
// and a wait for a state that a task reaches later.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shared/account/access/account_access_repo.hpp"
#include "shared/account/access/account_lifecycle_repo.hpp"
#include "shared/family/pin/pin_account_repo.hpp"
#include "shared/family/host/family_host_repo.hpp"
#include "shared/family/setup/account_setup_repo.hpp"

namespace vorla::sharedviewmodel::testing_support {

// Polls `done` until it holds, at most 10 s of real time.
inline bool eventually(const std::function<bool()>& done) {
  // A steady clock, so a change of the system time cannot shorten or stretch the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The condition is tested before the deadline, so one that already holds returns true without
  // sleeping. `done` runs many times while tasks are working, so whatever it reads must be
  // readable from another thread.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A script a test may replace while the view model's tasks call it: set, read and copied for a
// call under a lock, so a task never reads one half written.
template <class T>
class Scripted {
 public:
  // Accepts anything T can be assigned from, such as a lambda for a std::function, and converts it
  // while the lock is held.
  template <class U>
  Scripted& operator=(U&& value) {
    std::lock_guard lock(mutex_);
    value_ = std::forward<U>(value);
    return *this;
  }
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  // Lets a script be returned where a plain T is expected, as keptOwner does with `kept`.
  operator T() const { return get(); }
  // For a function this tells whether a script is set. The check and a later call each take the
  // lock separately, so while tasks run a script is to be exchanged for another one, not emptied.
  explicit operator bool() const { return static_cast<bool>(get()); }
  template <class... Args>
  auto operator()(Args&&... args) const {
    // Runs a copy after the lock has been released, so a script may block or assign a new script
    // to the same field without a deadlock.
    return get()(std::forward<Args>(args)...);
  }

 private:
  // Mutable because the const readers have to lock it too.
  mutable std::mutex mutex_;
  T value_{};
};

// Each operation runs its script (a default answer without one) and is recorded by name.
class FakePinAccountRepo final : public family::IPinAccountRepo {
 public:
  // Receives the callback along with the PIN, so a test decides when, or whether, `onReleased` is
  // called.
  Scripted<std::function<family::PinEntryState(const std::string& pin, const Released&)>> onAttempt;
  Scripted<std::function<family::PinEntryState()>> onAttemptStatus;
  Scripted<std::function<std::shared_ptr<const family::PinRecoveryMaterial>()>> onBeginRecovery;
  // The stage callback is passed on, so a script can report progress before it returns or throws.
  Scripted<std::function<family::FamilySetupSnapshot(const StageCallback&)>> onCreateAccount;
  Scripted<std::function<family::FamilySetupSnapshot(const StageCallback&)>> onPersonalReset;
  Scripted<std::function<void(const StageCallback&)>> onRegisterPin;
  Scripted<std::function<family::PinRegistrationStatus()>> onRegistration;
  Scripted<std::function<family::PersonalResetPreview()>> onResetPreview;

  std::vector<std::string> recorded() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Counts exact names: \"attempt\" does not include \"attemptStatus\".
  int count(const std::string& name) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(calls_.begin(), calls_.end(), name));
  }

  family::PinEntryState attempt(const std::string&, std::shared_ptr<const family::PinRecoveryMaterial>,
                                const std::string& pin, const MonotonicNow&, const Released& onReleased) override {
    // Recorded before the script runs, as in the methods below, so a call whose script throws or
    // blocks still shows in the log.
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
    // Without a script each call returns newly created material and never null.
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
    // The script has no result to give, only stages to report or an exception to throw; the
    // receipt is the default one either way.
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
    // There is no script for this one: the call is recorded and the default status returned.
    record("settingStatus");
    return {};
  }

  // Also used by the other fakes, so that one list shows the order of all calls.
  void record(const std::string& name) {
    std::lock_guard lock(mutex_);
    calls_.push_back(name);
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

class FakeAccountSetupRepo final : public family::IAccountSetupRepo {
 public:
  explicit FakeAccountSetupRepo(std::shared_ptr<FakePinAccountRepo> log) : log_(std::move(log)) {}
  Scripted<std::function<family::FamilySetupSnapshot()>> onLoad;
  Scripted<std::function<void()>> onCancelApproval;
  // A plain value and not a function: empty means that no owner was kept.
  Scripted<std::optional<model::account_access::SpaceReady>> kept;

  void cancelApproval(const std::string&) override {
    log_->record("cancelApproval");
    if (onCancelApproval) onCancelApproval();
  }
  // Neither scripted nor recorded, so a call to it leaves no trace in the log.
  family::FamilySetupSnapshot createFamily(const std::string&) override { return {}; }
  std::optional<model::account_access::SpaceReady> keptOwner(const std::string&) override {
    log_->record("keptOwner");
    return kept;
  }
  family::FamilySetupSnapshot load(const std::string&) override {
    log_->record("load");
    return onLoad ? onLoad() : family::FamilySetupSnapshot{};
  }

 private:
  std::shared_ptr<FakePinAccountRepo> log_;
};

// The real access state, each transition also written to the call log.
class RecordingAccessRepo final : public account::IAccountAccessRepo {
 public:
  explicit RecordingAccessRepo(std::shared_ptr<FakePinAccountRepo> log) : log_(std::move(log)) {}
  platform::StateStream<account::AccountAccessStatePtr> state() const override { return real_.state(); }
  // Passed on without a log entry; only transitions are recorded.
  void revoke() override { real_.revoke(); }
  void transition(model::AccountAccessState state) override {
    // Written before the real transition, so by the time anyone sees the new state the log already
    // has the entry. The log separates SpaceReady from all other states and nothing finer.
    log_->record(std::holds_alternative<model::account_access::SpaceReady>(state) ? "publish SpaceReady"
                                                                                   : "publish other");
    real_.transition(std::move(state));
  }
  // Returns a copy of the state, which later transitions do not change.
  model::AccountAccessState current() const { return *real_.state().value(); }

 private:
  std::shared_ptr<FakePinAccountRepo> log_;
  account::AccountAccessRepo real_;
};

class FakeLifecycle final : public account::IAccountLifecycleRepo {
 public:
  explicit FakeLifecycle(std::shared_ptr<FakePinAccountRepo> log) : log_(std::move(log)) {}
  std::function<void()> onSignOut;
  void finishAccountDeletion() override {}
  void handleRemoteRemoval() override { log_->record("handleRemoteRemoval"); }
  void handleSessionLoss() override {}
  void signOutCurrentDevice() override {
    // Logged before the hook, so whatever the hook records comes after \"signOut\".
    log_->record("signOut");
    if (onSignOut) onSignOut();
  }

 private:
  std::shared_ptr<FakePinAccountRepo> log_;
};

// A host whose refresh publishes `refreshed` and whose repair sets `fixing` until `finishFix`.
class FakeHostRepo final : public family::IFamilyHostRepo {
 public:
  explicit FakeHostRepo(std::shared_ptr<FakePinAccountRepo> log) : log_(std::move(log)) {}
  // Public, so a test can put the host into a given state directly, without a call to refresh or
  // fix.
  platform::MutableStateStream<family::FamilyHostState> host{family::FamilyHostState{}};
  family::FamilyHostState refreshed;
  std::function<void()> onFix;

  void finishFix() {
    // Changes only the flag and keeps the rest of the current state.
    host.update([](family::FamilyHostState s) {
      s.fixing = false;
      return s;
    });
  }
  platform::StateStream<family::FamilyHostState> state() const override { return host.asStateStream(); }
  // Like the other snapshot methods here, hands its argument straight back, so the caller sees no
  // change from the operation.
  family::RunnerSettingsSnapshot approvePersonal(const family::RunnerSettingsSnapshot& s) override { return s; }
  family::RunnerSettingsSnapshot connect(const family::RunnerSettingsSnapshot& s) override { return s; }
  void createFamily() override {}
  family::RunnerSettingsSnapshot createFamily(const family::RunnerSettingsSnapshot& s) override { return s; }
  void fix() override {
    log_->record("fix");
    // The flag is raised before onFix runs, so the hook already sees a repair in progress and can
    // end it at once with finishFix. Without a hook the repair stays open until the test ends it.
    host.update([](family::FamilyHostState s) {
      s.fixing = true;
      return s;
    });
    if (onFix) onFix();
  }
  void publish(const family::RunnerSettingsSnapshot&) override {}
  void refresh(bool) override {
    log_->record("refresh host");
    // Replaces the whole state, including `fixing`, with what the test prepared; a repair that
    // should still show as running has to be set in `refreshed` as well.
    host.set(refreshed);
  }
  void refreshInBackground(bool) override {}
  void reloadAccount() override {}
  family::RunnerSettingsSnapshot replace(const family::RunnerSettingsSnapshot& s) override { return s; }
  family::RunnerSettingsSnapshot revokePersonal(const family::RunnerSettingsSnapshot& s) override { return s; }

 private:
  std::shared_ptr<FakePinAccountRepo> log_;
};

}  // namespace vorla::sharedviewmodel::testing_support
