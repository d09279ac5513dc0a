#pragma once
// The account setup that follows a sign-in: the PIN, the recovery of the account's chats and
// starting over. The screens follow `uiState`, ask per login step what to draw
// (`stateForStep`) and forward each user action as one call; every call returns at once and
// its result arrives through `uiState`.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/sharedviewmodel/auth/account_setup_ui_state.hpp"

namespace vorla::sharedviewmodel {

class AccountSetupSharedViewModel {
 public:
  virtual ~AccountSetupSharedViewModel() = default;

  // Always holds a current value.
  virtual platform::StateStream<AccountSetupUiState> uiState() const = 0;
  // The current state while the login flow stands at `step`; otherwise the state kept for
  // `step` when the flow left it, else Idle. Changes nothing.
  virtual AccountSetupUiState stateForStep(flowcoordinator::LoginFlowStep step) const = 0;
  // (Re)starts account setup for the signed-in account.
  virtual void begin() = 0;
  // Leaves account setup by signing out.
  virtual void backOut() = 0;
  // From NoRecovery, or from PinEntry when it offers starting over; otherwise nothing.
  virtual void startOver() = 0;
  // In PinEntry while no submission runs: reads the PIN entry state again.
  virtual void refreshPinEntry() = 0;
  // In PinEntry when it can submit: has the PIN checked. Never log `pin`.
  virtual void submitPin(const std::string& pin) = 0;
  // In PersonalResetConfirmation: publishes it with `acknowledged` = `value`.
  virtual void setResetAcknowledged(bool value) = 0;
  // In PersonalResetConfirmation: signs out while the sign-in is stale, else resets when it
  // can continue; otherwise nothing.
  virtual void continueReset() = 0;
};

// Records what it was asked and publishes what the test sets; for tests of the screens.
// `stateForStep` follows the rule above over `login` (none: no step is current) and `keep`.
class FakeAccountSetupSharedViewModel final : public AccountSetupSharedViewModel {
 public:
  explicit FakeAccountSetupSharedViewModel(std::shared_ptr<flowcoordinator::LoginFlowCoordinator> login = nullptr)
      : login_(std::move(login)) {}

  platform::StateStream<AccountSetupUiState> uiState() const override { return state.asStateStream(); }
  AccountSetupUiState stateForStep(flowcoordinator::LoginFlowStep step) const override {
    ++stepReads;
    if (login_ && login_->currentState().currentStep == step) return state.value();
    std::lock_guard lock(mutex_);
    const auto found = kept_.find(step);
    return found == kept_.end() ? AccountSetupUiState{account_setup::Idle{}} : found->second;
  }
  // The state kept for `step`, as if the flow had left it there.
  void keep(flowcoordinator::LoginFlowStep step, AccountSetupUiState kept) {
    std::lock_guard lock(mutex_);
    kept_[step] = std::move(kept);
  }
  void begin() override { ++begins; }
  void backOut() override { ++backOuts; }
  void startOver() override { ++startOvers; }
  void refreshPinEntry() override { ++refreshes; }
  void submitPin(const std::string& pin) override { submittedPins.push_back(pin); }
  void setResetAcknowledged(bool value) override { acknowledgements.push_back(value); }
  void continueReset() override { ++continueResets; }

  platform::MutableStateStream<AccountSetupUiState> state{AccountSetupUiState{account_setup::Idle{}}};
  mutable std::atomic<int> stepReads = 0;
  int begins = 0;
  int backOuts = 0;
  int startOvers = 0;
  int refreshes = 0;
  std::vector<std::string> submittedPins;
  std::vector<bool> acknowledgements;
  int continueResets = 0;

 private:
  std::shared_ptr<flowcoordinator::LoginFlowCoordinator> login_;
  mutable std::mutex mutex_;
  std::map<flowcoordinator::LoginFlowStep, AccountSetupUiState> kept_;
};

}  // namespace vorla::sharedviewmodel
