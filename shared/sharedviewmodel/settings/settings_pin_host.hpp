#pragma once
// Changing the account's PIN from Settings: the host of the PIN setup's CHANGE runs. The PIN
// setup screen of the settings hands it every outcome it observes and reports when it leaves
// the screen.

#include <vector>

#include "shared/sharedviewmodel/auth/pin_setup_shared_view_model.hpp"

namespace vorla::sharedviewmodel {

class SettingsPinHost {
 public:
  virtual ~SettingsPinHost() = default;

  // A CHANGE outcome: consumed, and the settings flow leaves its PIN step. Others are ignored.
  virtual void onOutcome(const PinSetupOutcome& outcome) = 0;
  // The settings' PIN setup screen has gone away: unless the flow still stands at its PIN
  // step, a pending outcome is handled and a CHANGE run left open is ended.
  virtual void onScreenRemoved() = 0;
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
