#pragma once
// What the flow sheet shows and what it blocks: one destination per screen of the onboarding,
// settings and account flows on the stack, bottom first, computed from the root's navigation
// snapshot and its active child flows.

#include <boost/describe.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/values.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/flowcoordinator/onboarding_flow.hpp"
#include "shared/flowcoordinator/root/root_navigation.hpp"
#include "shared/flowcoordinator/root/root_state.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/lumar/flowcoordinator/child_flow_host.hpp"

namespace vorla::flowcoordinator {

// Which flow's step a destination shows.
enum class FlowScreen { ONBOARDING, SETTINGS, ACCOUNT };
BOOST_DESCRIBE_ENUM(FlowScreen, ONBOARDING, SETTINGS, ACCOUNT)

// The kinds of child flow the root opens over its step; ACCOUNT is the login flow.
enum class ChildFlowKind { ACCOUNT };
BOOST_DESCRIBE_ENUM(ChildFlowKind, ACCOUNT)

using ChildFlowEntries = std::vector<std::shared_ptr<const lumar::ChildFlowEntry<ChildFlowKind>>>;

// One screen of the sheet. Exactly the step of its `screen` is set.
struct FlowDestination {
  std::string id;  // the flow-history visit shown; unique in the sheet, the handle of back and pop
  FlowScreen screen = FlowScreen::ONBOARDING;
  std::optional<OnboardingFlowStep> onboardingStep;
  std::optional<SettingsFlowStep> settingsStep;
  std::optional<LoginFlowStep> loginStep;

  bool operator==(const FlowDestination&) const = default;
};
BOOST_DESCRIBE_STRUCT(FlowDestination, (), (id, screen, onboardingStep, settingsStep, loginStep))

// The sheet as a whole; not the foundation's three-field navigation record.
struct FlowNavigationState {
  RootStep host = RootStep::LOADING;  // the root step presenting the sheet
  bool isDismissalBlocked = false;    // the user may not close the sheet
  bool isBackBlocked = false;         // the sheet's back action is disabled
  std::vector<FlowDestination> destinations;  // bottom first; the last is the visible screen

  bool operator==(const FlowNavigationState&) const = default;
};
BOOST_DESCRIBE_STRUCT(FlowNavigationState, (), (host, isDismissalBlocked, isBackBlocked, destinations))

// Pure. The host's own flow first (settings or onboarding visits, DISMISS visits left out),
// then, per child entry in order, the login visits of an ACCOUNT entry whose id is the login
// state's session id. A child whose id does not match adds no screen, yet still decides back
// (the last child) and dismissal (any child): the sheet never lets the user leave while an
// account flow is registered.
FlowNavigationState flowNavigationState(const RootNavigationSnapshot& snapshot, const ChildFlowEntries& children);

}  // namespace vorla::flowcoordinator
