#pragma once
// Changing the account's PIN from Settings or the chat: the host of the PIN setup's CHANGE
// runs. It keeps the settings flow on its PIN step while the change is on screen, and
// finishes each change: consumes its outcome, leaves the PIN step and lets the devices page
// reload the PIN status. A request that meets an account-setup run hands over to that setup.
// No state of its own; called on the main thread.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shared/account/auth/auth_repo.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/sharedviewmodel/auth/pin_setup_shared_view_model.hpp"

namespace vorla::sharedviewmodel {

class SettingsPinHost {
 public:
  using Callback = std::function<void()>;

  SettingsPinHost(std::shared_ptr<DefaultPinSetupSharedViewModel> pinSetup,
                  std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settings,
                  std::shared_ptr<account::IAuthRepo> authRepo, Callback onPinChanged, Callback continueAccountSetup,
                  Callback presentPinSetup);
  virtual ~SettingsPinHost() = default;

  // From the PIN row of the cloud-sync page: the flow moves on to its PIN step.
  void changePin();
  // From the chat: the settings open at their PIN step.
  void setPinFromChat();
  // A CHANGE outcome: consumed, and the settings flow leaves its PIN step. Others are ignored.
  virtual void onOutcome(const PinSetupOutcome& outcome);
  // The settings' PIN setup screen has gone away: unless the flow still stands at its PIN
  // step, a pending outcome is handled and a CHANGE run left open is ended.
  virtual void onScreenRemoved();

 protected:
  // For stand-ins that override both members.
  SettingsPinHost() = default;

 private:
  void start(Callback showStep);
  void closeChangeSetup();
  bool atPinStep() const;
  void handlePendingOutcome();

  std::shared_ptr<DefaultPinSetupSharedViewModel> pinSetup_;
  std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settings_;
  std::shared_ptr<account::IAuthRepo> authRepo_;
  Callback onPinChanged_;
  Callback continueAccountSetup_;
  Callback presentPinSetup_;
  // The run whose outcome was handled: the screen and the host's own close (which may run on the
  // PIN setup's task beside the screen's removal) can both hand over one run's outcome.
  std::mutex outcomeMutex_;
  std::optional<std::string> handledInvocation_;
};

// Records what it was handed; for tests of the screens.
class FakeSettingsPinHost final : public SettingsPinHost {
 public:
  void onOutcome(const PinSetupOutcome& outcome) override { outcomes.push_back(outcome); }
  void onScreenRemoved() override { ++screensRemoved; }

  std::vector<PinSetupOutcome> outcomes;
  int screensRemoved = 0;
};

}  // namespace vorla::sharedviewmodel
