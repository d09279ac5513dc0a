/*
 * Checks the function that turns a snapshot of the root, onboarding, settings and login states,
 * plus the running child flows, into one navigation value: the host step, two block flags and the
 * stack of screens. The table tests copy a prepared snapshot, change it and compare the result
 * with visits looked up in that same copy. Another test drives a real child flow host and login
 * coordinator, to show that the ids they share put the account screens on top of onboarding. The
 * last one fixes the printed form.
 */
#include "shared/flowcoordinator/root/flow_navigation_state.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/values.hpp"

namespace vorla::flowcoordinator::flow_navigation_state_test {
namespace {

using Entry = lumar::ChildFlowEntry<ChildFlowKind>;

// Which child flow is running: none, an account flow whose id equals the login session, or an
// account flow with a different id.
enum class Child { NONE, MATCHING, OTHER };

// A visit of one of the fixture's histories, by its flow and position.
struct Expected {
  FlowScreen screen;
  // Index into the visits of that flow's history, counted from the oldest at 0.
  std::size_t visit;
};

// One row: root and adjust shape a copy of the fixture's snapshot, child selects the entries, and
// the rest is the expected result.
struct Case {
  const char* name;
  RootStep root;
  std::function<void(RootNavigationSnapshot&)> adjust;
  Child child;
  bool isDismissalBlocked;
  bool isBackBlocked;
  std::vector<Expected> destinations;
};

// Stands in for "no change", since calling an empty std::function would throw.
void nothing(RootNavigationSnapshot&) {}

class FlowNavigationStateTest : public ::testing::Test {
 protected:
  // Onboarding and settings both end in a DISMISS visit, so a history of three visits must yield
  // two destinations, 0 and 1. Without that last visit the skipping would go untested.
  FlowNavigationStateTest() {
    snapshot.onboarding.navigation = lumar::FlowHistory<OnboardingFlowStep>::restore(
        {OnboardingFlowStep::WELCOME, OnboardingFlowStep::LEGAL_ACKNOWLEDGMENT, OnboardingFlowStep::DISMISS});
    snapshot.settings.navigation = lumar::FlowHistory<SettingsFlowStep>::restore(
        {SettingsFlowStep::SETTINGS_MAIN, SettingsFlowStep::CLOUD_SYNC, SettingsFlowStep::DISMISS});
    snapshot.settings.currentStep = SettingsFlowStep::DISMISS;
    snapshot.login = LoginFlowState::fresh(LoginFlowOrigin::SETTINGS, "session-1");
    snapshot.login.currentStep = LoginFlowStep::OTP_VERIFICATION;
    snapshot.login.navigation =
        lumar::FlowHistory<LoginFlowStep>::restore({LoginFlowStep::EMAIL_ENTRY, LoginFlowStep::OTP_VERIFICATION});
  }

  ChildFlowEntries children(Child child) const {
    switch (child) {
      case Child::NONE:
        return {};
      case Child::MATCHING:
        return {std::make_shared<const Entry>(Entry{snapshot.login.sessionId, ChildFlowKind::ACCOUNT})};
      case Child::OTHER:
        return {std::make_shared<const Entry>(Entry{"another-session", ChildFlowKind::ACCOUNT})};
    }
    // Reached only by a value outside the enum; every enumerator returns inside the switch.
    return {};
  }

  // Takes the snapshot as a parameter and not from the fixture, because a row may add a visit that
  // exists only in its adjusted copy. at() throws if a row names a visit that is not there. The
  // step goes into the one slot that belongs to the screen, and the other two stay empty.
  static FlowDestination destination(const RootNavigationSnapshot& snapshot, Expected expected) {
    switch (expected.screen) {
      case FlowScreen::ONBOARDING: {
        const auto& visit = snapshot.onboarding.navigation.visits.at(expected.visit);
        return {visit.id, FlowScreen::ONBOARDING, visit.step, std::nullopt, std::nullopt};
      }
      case FlowScreen::SETTINGS: {
        const auto& visit = snapshot.settings.navigation.visits.at(expected.visit);
        return {visit.id, FlowScreen::SETTINGS, std::nullopt, visit.step, std::nullopt};
      }
      case FlowScreen::ACCOUNT: {
        const auto& visit = snapshot.login.navigation.visits.at(expected.visit);
        return {visit.id, FlowScreen::ACCOUNT, std::nullopt, std::nullopt, visit.step};
      }
    }
    return {};
  }

  RootNavigationSnapshot snapshot;
};

TEST_F(FlowNavigationStateTest, DestinationsAndBlocksFollowTheRootStepTheChildrenAndTheFlags) {
  auto signingOut = [](RootNavigationSnapshot& s) { s.settings.isSignOutInProgress = true; };
  // Read together, the rows give the rules. A running account child blocks dismissal even when its
  // session does not match, although it then shows no screens. With such a child the login flag
  // decides back, so signing out under a matching account flow leaves back free; without one, a
  // settings flag blocks both, whatever the root step. DISMISS visits are left out for onboarding
  // and settings but kept for login, so the pushed third login visit appears as index 2.
  const std::vector<Case> cases = {
      {"main, nothing running", RootStep::MAIN, nothing, Child::NONE, false, false, {}},
      {"settings without its DISMISS visit", RootStep::SETTINGS_FLOW, nothing, Child::NONE, false, false,
       {{FlowScreen::SETTINGS, 0}, {FlowScreen::SETTINGS, 1}}},
      {"onboarding blocks dismissal on its own", RootStep::ONBOARDING_FLOW, nothing, Child::NONE, true, false,
       {{FlowScreen::ONBOARDING, 0}, {FlowScreen::ONBOARDING, 1}}},
      {"forced update blocks dismissal and shows no screen", RootStep::APP_UPDATE, nothing, Child::NONE, true, false,
       {}},
      {"a settings flag blocks from under the main content", RootStep::MAIN, signingOut, Child::NONE, true, true, {}},
      {"the account flow on top of settings decides back", RootStep::SETTINGS_FLOW, signingOut, Child::MATCHING,
       true, false,
       {{FlowScreen::SETTINGS, 0},
        {FlowScreen::SETTINGS, 1},
        {FlowScreen::ACCOUNT, 0},
        {FlowScreen::ACCOUNT, 1}}},
      {"an account child of another session shows nothing yet blocks",
       RootStep::MAIN, [](RootNavigationSnapshot& s) { s.login.isBackBlocked = true; }, Child::OTHER, true, true, {}},
      {"login visits are never skipped, DISMISS included", RootStep::MAIN,
       [](RootNavigationSnapshot& s) { s.login.navigation = s.login.navigation.push(LoginFlowStep::DISMISS); },
       Child::MATCHING, true, false,
       {{FlowScreen::ACCOUNT, 0}, {FlowScreen::ACCOUNT, 1}, {FlowScreen::ACCOUNT, 2}}},
      {"the settings flags count under every root step", RootStep::LEGAL_UPDATE,
       [](RootNavigationSnapshot& s) { s.settings.isFamilyDepartureInProgress = true; }, Child::NONE, true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each row, so that an adjustment cannot reach the next one.
    RootNavigationSnapshot input = snapshot;
    input.root.currentStep = c.root;
    c.adjust(input);

    std::vector<FlowDestination> expected;
    // Must follow adjust, since the expected ids are read from the adjusted histories.
    for (const Expected& e : c.destinations) expected.push_back(destination(input, e));

    const FlowNavigationState state = flowNavigationState(input, children(c.child));
    EXPECT_EQ(state.host, c.root);
    EXPECT_EQ(state.isDismissalBlocked, c.isDismissalBlocked);
    EXPECT_EQ(state.isBackBlocked, c.isBackBlocked);
    EXPECT_EQ(state.destinations, expected);
  }
}

TEST_F(FlowNavigationStateTest, EachSettingsFlagBlocksBackAndDismissal) {
  // Pointers to members let one loop set each flag alone; a new progress flag that should block
  // has to be added here to be covered.
  const std::vector<bool SettingsFlowState::*> flags = {
      &SettingsFlowState::isEmailChangeInProgress,   &SettingsFlowState::isSignOutInProgress,
      &SettingsFlowState::isDeletionInProgress,      &SettingsFlowState::isRunnerUpdateInProgress,
      &SettingsFlowState::isMemberRemovalInProgress, &SettingsFlowState::isFamilyDepartureInProgress,
  };
  for (std::size_t i = 0; i < flags.size(); ++i) {
    SCOPED_TRACE(i);
    RootNavigationSnapshot input = snapshot;
    input.root.currentStep = RootStep::SETTINGS_FLOW;
    // The index binds tighter than ".*", so this picks the pointer first and then applies it to
    // the settings.
    input.settings.*flags[i] = true;
    // No children are passed, because an account flow would take the back decision away from the
    // settings flags.
    const FlowNavigationState state = flowNavigationState(input, {});
    EXPECT_TRUE(state.isBackBlocked);
    EXPECT_TRUE(state.isDismissalBlocked);
  }
}

TEST(FlowNavigationStateFirstRun, TheAccountFlowStacksOnTheWelcomeScreen) {
  lumar::ChildFlowHost<ChildFlowKind> host;
  auto handle = host.enter<AccountFlowResult>(ChildFlowKind::ACCOUNT, [](const AccountFlowResult&) {});
  LoginFlowCoordinator login;
  // The host's id becomes the login session. This match is what lets the account visits appear in
  // the result; with any other id the list would hold the welcome screen alone.
  login.start(LoginFlowOrigin::ONBOARDING, handle.id());
  login.onOtpSent("someone@example.com");
  login.setBackBlocked(true);

  RootNavigationSnapshot snapshot;
  snapshot.root.currentStep = RootStep::ONBOARDING_FLOW;
  snapshot.login = login.currentState();
  // These references point into the snapshot and are last used before its login state is replaced
  // further down.
  const auto& welcome = snapshot.onboarding.navigation.visits.at(0);
  const auto& visits = snapshot.login.navigation.visits;
  // ASSERT and not EXPECT, because visits[0] and visits[1] are indexed below and must exist.
  ASSERT_EQ(snapshot.login.history(),
            (std::vector<LoginFlowStep>{LoginFlowStep::EMAIL_ENTRY, LoginFlowStep::OTP_VERIFICATION}));

  const FlowNavigationState state = flowNavigationState(snapshot, host.entries().value());
  // Destinations run from bottom to top: the onboarding screen first, then the account visits in
  // the order they were made. Onboarding and the account child each call for the dismissal block,
  // while the back block comes from setBackBlocked(true).
  const FlowNavigationState expected{
      RootStep::ONBOARDING_FLOW,
      true,
      true,
      {
          {welcome.id, FlowScreen::ONBOARDING, OnboardingFlowStep::WELCOME, std::nullopt, std::nullopt},
          {visits[0].id, FlowScreen::ACCOUNT, std::nullopt, std::nullopt, LoginFlowStep::EMAIL_ENTRY},
          {visits[1].id, FlowScreen::ACCOUNT, std::nullopt, std::nullopt, LoginFlowStep::OTP_VERIFICATION},
      }};
  EXPECT_EQ(state, expected);

  // Equal inputs give equal values, so a state stream of them does not emit twice.
  EXPECT_EQ(flowNavigationState(snapshot, host.entries().value()), state);
  login.setBackBlocked(false);
  // currentState() was stored in the snapshot earlier, so a later change in the coordinator shows
  // only after it is read again.
  snapshot.login = login.currentState();
  EXPECT_FALSE(flowNavigationState(snapshot, host.entries().value()).isBackBlocked);
}

TEST(FlowNavigationStateText, PrintsTheFieldsInOrder) {
  // The two flags differ on purpose: with equal values, swapped fields would print the same text.
  // Steps that are not set print as null.
  const FlowNavigationState state{RootStep::SETTINGS_FLOW, false, true,
                                  {{"v1", FlowScreen::SETTINGS, std::nullopt, SettingsFlowStep::LEGAL, std::nullopt}}};
  EXPECT_EQ(platform::toText(state),
            "FlowNavigationState(host=SETTINGS_FLOW, isDismissalBlocked=false, isBackBlocked=true, "
            "destinations=[FlowDestination(id=v1, screen=SETTINGS, onboardingStep=null, settingsStep=LEGAL, "
            "loginStep=null)])");
}

}  // namespace
}  // namespace vorla::flowcoordinator::flow_navigation_state_test
