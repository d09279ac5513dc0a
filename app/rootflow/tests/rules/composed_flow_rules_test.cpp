// The composed flow sheet's rules without a window: the host's destinations, the back or close
// control, when it is disabled, and where a shortened path pops to.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/rootflow/composed_flow_rules.hpp"

namespace vorla::app::composed_flow_rules_test {
namespace {

using flowcoordinator::FlowDestination;
using flowcoordinator::FlowNavigationState;
using flowcoordinator::FlowScreen;
using flowcoordinator::LoginFlowStep;
using flowcoordinator::OnboardingFlowStep;
using flowcoordinator::PinSetupStep;
using flowcoordinator::RootStep;
using flowcoordinator::SettingsFlowStep;

// The braces fill FlowDestination by position: id, screen, then the onboarding, settings and
// sign-in steps. Each of the three builders sets its own step slot and leaves the other two empty.
// The step is optional here because one case needs an onboarding destination that has none.
FlowDestination onboarding(std::optional<OnboardingFlowStep> step, std::string id) {
  return FlowDestination{std::move(id), FlowScreen::ONBOARDING, step, std::nullopt, std::nullopt};
}
FlowDestination settings(SettingsFlowStep step, std::string id) {
  return FlowDestination{std::move(id), FlowScreen::SETTINGS, std::nullopt, step, std::nullopt};
}
FlowDestination account(LoginFlowStep step, std::string id) {
  return FlowDestination{std::move(id), FlowScreen::ACCOUNT, std::nullopt, std::nullopt, step};
}
// Destinations run from the root of the stack to its top, so the last one given is the one on
// screen. The host is stored in the state, and the rules also take a host of their own, which lets
// a case make the two disagree.
FlowNavigationState sheet(RootStep host, std::vector<FlowDestination> destinations, bool backBlocked = false) {
  FlowNavigationState state;
  state.host = host;
  state.isBackBlocked = backBlocked;
  state.destinations = std::move(destinations);
  return state;
}

// The icon and label follow the size of the host's stack, while the first field also depends on
// which destination asks and what it shows. A destination below the top gets false there but keeps
// the chevron and "Back" of its stack.
TEST(ComposedFlowRules, TheControlIsTheTopsAloneAndNamesCloseOrBackByTheStack) {
  const auto welcome = onboarding(OnboardingFlowStep::WELCOME, "w");
  const auto legal = onboarding(OnboardingFlowStep::LEGAL_ACKNOWLEDGMENT, "l");
  const auto email = account(LoginFlowStep::EMAIL_ENTRY, "e");
  // The comparison covers the icon and label too, so a control that is off must still carry the
  // "Close" pair expected for a stack of fewer than two destinations.
  const ComposedBackControl none{false, "ic_x", "Close"};
  struct Case {
    const char* what;
    FlowNavigationState state;
    RootStep host;
    std::string destinationId;
    ComposedBackControl expected;
  };
  // With {welcome, legal}, "l" is the top and gets true, while "w" gets false. Legal alone gets
  // false, as there is nothing under it to go back to. Welcome gets false even on top of two, and
  // so does a settings destination, but an onboarding destination without a step counts as an
  // ordinary top.
  const std::vector<Case> cases = {
      {"one account destination of the sign-in", sheet(RootStep::LOGIN_FLOW, {email}), RootStep::LOGIN_FLOW, "e",
       {true, "ic_x", "Close sign in"}},
      {"one account destination elsewhere", sheet(RootStep::SETTINGS_FLOW, {email}), RootStep::SETTINGS_FLOW, "e",
       {true, "ic_x", "Close"}},
      {"one onboarding destination", sheet(RootStep::ONBOARDING_FLOW, {legal}), RootStep::ONBOARDING_FLOW, "l", none},
      {"two: the top", sheet(RootStep::ONBOARDING_FLOW, {welcome, legal}), RootStep::ONBOARDING_FLOW, "l",
       {true, "ic_chevron_left", "Back"}},
      {"two: below the top", sheet(RootStep::ONBOARDING_FLOW, {welcome, legal}), RootStep::ONBOARDING_FLOW, "w",
       {false, "ic_chevron_left", "Back"}},
      {"the sign-in over the story", sheet(RootStep::ONBOARDING_FLOW, {welcome, email}), RootStep::ONBOARDING_FLOW, "e",
       {true, "ic_chevron_left", "Back"}},
      {"the story on top of two", sheet(RootStep::ONBOARDING_FLOW, {legal, welcome}), RootStep::ONBOARDING_FLOW, "w",
       {false, "ic_chevron_left", "Back"}},
      {"an onboarding destination without a step", sheet(RootStep::ONBOARDING_FLOW, {welcome, onboarding(std::nullopt, "n")}),
       RootStep::ONBOARDING_FLOW, "n", {true, "ic_chevron_left", "Back"}},
      {"settings never", sheet(RootStep::SETTINGS_FLOW, {settings(SettingsFlowStep::SETTINGS_MAIN, "s"),
                                                        settings(SettingsFlowStep::EDIT_EMAIL, "t")}),
       RootStep::SETTINGS_FLOW, "t", {false, "ic_chevron_left", "Back"}},
      {"another host's stack", sheet(RootStep::LOGIN_FLOW, {email}), RootStep::ONBOARDING_FLOW, "e", none},
      {"nothing at all", sheet(RootStep::LOGIN_FLOW, {}), RootStep::LOGIN_FLOW, "", {false, "ic_x", "Close sign in"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(composedBackControl(c.state, c.host, c.destinationId), c.expected) << c.what;
  }
  // The same one-entry stack is empty for a host it does not belong to and whole for its own. This
  // is why the "another host's stack" row expects the plain "Close" control, turned off.
  EXPECT_TRUE(hostDestinations(sheet(RootStep::LOGIN_FLOW, {email}), RootStep::ONBOARDING_FLOW).empty());
  EXPECT_EQ(hostDestinations(sheet(RootStep::LOGIN_FLOW, {email}), RootStep::LOGIN_FLOW).size(), 1u);
}

// Two separate causes disable back: the state's own flag, and a PIN being saved while the PIN step
// is the top destination.
TEST(ComposedFlowRules, BackIsDisabledWhenBlockedOrWhileTheSignInPinIsSaved) {
  const auto pin = account(LoginFlowStep::PIN_SETUP, "p");
  const auto email = account(LoginFlowStep::EMAIL_ENTRY, "e");
  struct Case {
    FlowNavigationState state;
    std::optional<PinSetupStep> pinStep;
    bool disabled;
  };
  // SAVING alone is not enough: with {pin, email} the top is the email step, so back stays
  // enabled. The same PIN destination at CONFIRM, or with no PIN step at all, leaves it enabled
  // too.
  const std::vector<Case> cases = {
      {sheet(RootStep::LOGIN_FLOW, {pin}), PinSetupStep::SAVING, true},
      {sheet(RootStep::LOGIN_FLOW, {pin}), PinSetupStep::CONFIRM, false},
      {sheet(RootStep::LOGIN_FLOW, {pin}), std::nullopt, false},
      {sheet(RootStep::LOGIN_FLOW, {pin, email}), PinSetupStep::SAVING, false},
      {sheet(RootStep::LOGIN_FLOW, {email}, true), std::nullopt, true},
      // Blocked is the coordinator's word, whichever host shows.
      {sheet(RootStep::SETTINGS_FLOW, {}, true), std::nullopt, true},
  };
  for (const Case& c : cases) {
    // The subtraction prints the row's index when a case fails. It works because c is a reference
    // into the vector; a copy would have an unrelated address.
    EXPECT_EQ(composedBackDisabled(c.state, RootStep::LOGIN_FLOW, c.pinStep), c.disabled) << (&c - cases.data());
  }
}

// A path lists what lies above the root, so a full path is one shorter than the destinations. The
// answer is the id to pop to, or nullopt when there is nothing to pop.
TEST(ComposedFlowRules, OnlyAShorterPathPopsAndAnEmptyOneReturnsToTheRoot) {
  const auto state = sheet(RootStep::ONBOARDING_FLOW, {onboarding(OnboardingFlowStep::WELCOME, "a"),
                                                       onboarding(OnboardingFlowStep::LEGAL_ACKNOWLEDGMENT, "b"),
                                                       account(LoginFlowStep::EMAIL_ENTRY, "c")});
  struct Case {
    FlowNavigationState state;
    RootStep host;
    std::vector<std::string> path;
    std::optional<std::string> target;
  };
  // The three destinations make a full path of two, {"b", "c"}. {"b"} is shorter, so the pop goes
  // to its last entry, "b"; an empty path goes to the root, "a". Equal or longer paths give
  // nullopt, as does a lone root, whose full path is already empty, and a host that does not own
  // the stack.
  const std::vector<Case> cases = {
      {state, RootStep::ONBOARDING_FLOW, {"b", "c"}, std::nullopt},
      {state, RootStep::ONBOARDING_FLOW, {"b", "c", "d"}, std::nullopt},
      {state, RootStep::ONBOARDING_FLOW, {"b"}, "b"},
      {state, RootStep::ONBOARDING_FLOW, {}, "a"},
      {state, RootStep::LOGIN_FLOW, {}, std::nullopt},
      {sheet(RootStep::ONBOARDING_FLOW, {onboarding(OnboardingFlowStep::WELCOME, "a")}), RootStep::ONBOARDING_FLOW, {},
       std::nullopt},
      {sheet(RootStep::ONBOARDING_FLOW, {}), RootStep::ONBOARDING_FLOW, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(composedPopTarget(c.state, c.host, c.path), c.target) << (&c - cases.data());
  }
}

}  // namespace
}  // namespace vorla::app::composed_flow_rules_test
