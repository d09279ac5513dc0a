// The settings PIN host over the real PIN setup view model and settings flow, with a root that
// only opens the settings at their PIN step.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/async/timer_clock.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/settings/settings_pin_host.hpp"
#include "shared/sharedviewmodel/tests/account_setup_fakes.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"

namespace vorla::sharedviewmodel::settings_pin_host_test {
namespace {

using flowcoordinator::PinSetupMode;
using flowcoordinator::PinSetupResult;
using flowcoordinator::PinSetupStep;
using flowcoordinator::SettingsFlowState;
using flowcoordinator::SettingsFlowStep;
using testing_support::eventually;

// Members are built in the order they are declared, and later ones take earlier ones: pinSetup
// needs pins, flow, owner and scope, and host needs pinSetup, settings and auth. Moving one above
// what it uses would hand it an empty pointer or a scope not yet made.
class SettingsPinHostThreads : public ::testing::Test {
 protected:
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::shared_ptr<testing_support::FakePinAccountRepo> pins = std::make_shared<testing_support::FakePinAccountRepo>();
  std::shared_ptr<flowcoordinator::PinSetupFlowCoordinator> flow =
      std::make_shared<flowcoordinator::PinSetupFlowCoordinator>();
  std::shared_ptr<testing_support::FakeDeviceOwner> owner = std::make_shared<testing_support::FakeDeviceOwner>();
  std::shared_ptr<DefaultPinSetupSharedViewModel> pinSetup = std::make_shared<DefaultPinSetupSharedViewModel>(
      pins, flow, owner, std::make_shared<lumar::NoOpAnalyticsService>(), scope);
  std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settings =
      std::make_shared<flowcoordinator::SettingsFlowCoordinator>();
  std::shared_ptr<testing_support::FakeAuthRepo> auth = std::make_shared<testing_support::FakeAuthRepo>();
  // Atomic, so that a callback run from a task doesn't race with the test thread reading the
  // count.
  std::atomic<int> pinChanged{0};
  std::atomic<int> continued{0};
  // The first callback is how the host reports that the PIN status needs a reload, the second runs
  // when a change is asked for during an account setup, and the third opens the settings for a
  // change from the chat. All three capture the fixture, so the host must not outlive it.
  std::unique_ptr<SettingsPinHost> host = std::make_unique<SettingsPinHost>(
      pinSetup, settings, auth, [this] { ++pinChanged; }, [this] { ++continued; },
      [this] {
        // The root's fresh settings flow whose only step is PIN_SETUP.
        SettingsFlowState state;
        state.currentStep = SettingsFlowStep::PIN_SETUP;
        // The history holds this one step, so there is no earlier page to return to. That is what
        // makes the chat case end in DISMISS, where a change from CLOUD_SYNC goes back.
        state.navigation = lumar::FlowHistory<SettingsFlowStep>::restore({SettingsFlowStep::PIN_SETUP});
        settings->setCurrentState(state);
      });

  void SetUp() override {
    auth->signIn("acc", "a@b.c");
    settings->setCurrentState(SettingsFlowState{}.withStep(SettingsFlowStep::CLOUD_SYNC));
  }
  void TearDown() override {
    // The on-started step may still run on the PIN view model's task: end its tasks first.
    scope.job()->cancelAndJoin();
    host.reset();
    pinSetup.reset();
  }
  SettingsFlowStep step() const { return settings->currentState().currentStep; }
  // Blocks on the settings state, because the step changes only after the owner check has run. The
  // result is always true; the wait itself is the check.
  bool waitForStep(SettingsFlowStep wanted) {
    settings->state().waitUntil([&](const SettingsFlowState& s) { return s.currentStep == wanted; });
    return true;
  }
  // Types a new PIN twice and waits for DONE; the user then acknowledges it.
  std::optional<PinSetupOutcome> completeChange() {
    // The owner check comes before INTRO and ends on a task, so the calls below have to wait for
    // that step.
    EXPECT_TRUE(eventually([&] { return pinSetup->uiState().value().step == PinSetupStep::INTRO; }));
    pinSetup->setAcknowledged(true);
    pinSetup->continueFromIntro();
    pinSetup->firstPinEntered("135791");
    pinSetup->confirmPinEntered("135791", "135791");
    EXPECT_TRUE(eventually([&] { return pinSetup->uiState().value().step == PinSetupStep::DONE; }));
    // The outcome is read here but not consumed. It stays set until the host's onOutcome takes it,
    // which the tests check afterwards.
    pinSetup->acknowledgeDone();
    return pinSetup->outcome().value();
  }
};

TEST_F(SettingsPinHostThreads, SignedOutOrDuringAnAccountSetupNoChangeStarts) {
  auth->authState.set(account::auth_state::Unauthenticated{});
  host->changePin();
  host->setPinFromChat();
  // `reasons` gets an entry for an owner check, so an empty list shows that the refusal came
  // before the user was asked anything.
  EXPECT_TRUE(owner->reasons.empty());
  EXPECT_EQ(step(), SettingsFlowStep::CLOUD_SYNC);
  EXPECT_FALSE(pinSetup->uiState().value().isAuthenticating);

  auth->signIn("acc", "a@b.c");
  // Leaves an account setup running. changePin must then call the continue callback and keep that
  // run, so the mode stays NEW_ACCOUNT instead of becoming CHANGE.
  pinSetup->begin(PinSetupMode::NEW_ACCOUNT, "acc");
  host->changePin();
  EXPECT_EQ(continued, 1);
  EXPECT_TRUE(owner->reasons.empty());
  EXPECT_EQ(pinSetup->uiState().value().mode, PinSetupMode::NEW_ACCOUNT);
}

TEST_F(SettingsPinHostThreads, AChangeFromCloudSyncEndsBackThereAndReloadsThePinStatus) {
  host->changePin();
  waitForStep(SettingsFlowStep::PIN_SETUP);
  const auto outcome = completeChange();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->mode, PinSetupMode::CHANGE);
  EXPECT_EQ(outcome->result, PinSetupResult::COMPLETED);
  host->onOutcome(*outcome);
  EXPECT_EQ(step(), SettingsFlowStep::CLOUD_SYNC);
  EXPECT_EQ(pinChanged, 1);
  // Handling the outcome also clears it and ends the run, so the same result can't be delivered
  // twice and the next change starts without a mode.
  EXPECT_FALSE(pinSetup->outcome().value());
  EXPECT_EQ(pinSetup->uiState().value().mode, std::nullopt);
}

TEST_F(SettingsPinHostThreads, AChangeFromTheChatDismissesTheFlowItOpened) {
  host->setPinFromChat();
  waitForStep(SettingsFlowStep::PIN_SETUP);
  EXPECT_TRUE(settings->isPinSetupRoot());
  const auto outcome = completeChange();
  ASSERT_TRUE(outcome);
  host->onOutcome(*outcome);
  EXPECT_EQ(step(), SettingsFlowStep::DISMISS);
  EXPECT_EQ(pinChanged, 1);
}

// onScreenRemoved decides by the current settings step: at PIN_SETUP it leaves the run alone, and
// once the flow is back at CLOUD_SYNC it cancels the run. The status is reloaded even though
// nothing was saved, and the empty repository log proves that no PIN was written.
TEST_F(SettingsPinHostThreads, BackBeforeSavingCancelsTheRunAndConsumesItsOutcome) {
  host->changePin();
  waitForStep(SettingsFlowStep::PIN_SETUP);
  ASSERT_TRUE(eventually([&] { return pinSetup->uiState().value().step == PinSetupStep::INTRO; }));
  host->onScreenRemoved();  // still at PIN_SETUP: nothing
  EXPECT_EQ(pinSetup->uiState().value().mode, PinSetupMode::CHANGE);
  EXPECT_EQ(pinChanged, 0);

  settings->onBackNavigationRequested(SettingsFlowStep::CLOUD_SYNC);
  ASSERT_EQ(step(), SettingsFlowStep::CLOUD_SYNC);
  host->onScreenRemoved();
  EXPECT_EQ(pinChanged, 1);
  EXPECT_FALSE(pinSetup->outcome().value());
  EXPECT_EQ(pinSetup->uiState().value().mode, std::nullopt);
  EXPECT_EQ(step(), SettingsFlowStep::CLOUD_SYNC);
  EXPECT_TRUE(pins->recorded().empty());
}

TEST_F(SettingsPinHostThreads, AnotherModesOutcomeIsIgnored) {
  PinSetupOutcome other;
  other.invocation = "setup";
  other.mode = PinSetupMode::NEW_ACCOUNT;
  // The flow is put at PIN_SETUP on top of CLOUD_SYNC, so a host that wrongly acted on this
  // outcome would visibly go back a step.
  settings->setCurrentState(SettingsFlowState{}.withStep(SettingsFlowStep::CLOUD_SYNC).withStep(SettingsFlowStep::PIN_SETUP));
  host->onOutcome(other);
  EXPECT_EQ(step(), SettingsFlowStep::PIN_SETUP);
  EXPECT_EQ(pinChanged, 0);
}

TEST_F(SettingsPinHostThreads, ARefusedOwnerCheckLeavesCloudSync) {
  // Set before changePin, since the check may read the decision on a task as soon as the change
  // starts.
  owner->decision = model::device_owner::Cancelled{};
  host->changePin();
  ASSERT_TRUE(eventually([&] { return !pinSetup->uiState().value().isAuthenticating; }));
  EXPECT_EQ(owner->reasons.size(), 1u);
  EXPECT_EQ(step(), SettingsFlowStep::CLOUD_SYNC);
  EXPECT_EQ(pinSetup->uiState().value().step, PinSetupStep::IDLE);
  EXPECT_EQ(pinChanged, 0);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::settings_pin_host_test
