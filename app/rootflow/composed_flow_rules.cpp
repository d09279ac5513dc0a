/*
 * Pure functions over a navigation state, holding nothing between calls. Each decision about the
 * stack starts from hostDestinations, so a sheet whose host is not the state's sees an empty stack
 * and gets no control and no pop target.
 */
#include "app/rootflow/composed_flow_rules.hpp"

namespace vorla::app {

using flowcoordinator::FlowDestination;
using flowcoordinator::FlowNavigationState;
using flowcoordinator::FlowScreen;
using flowcoordinator::LoginFlowStep;
using flowcoordinator::OnboardingFlowStep;
using flowcoordinator::PinSetupStep;
using flowcoordinator::RootStep;

std::vector<FlowDestination> hostDestinations(const FlowNavigationState& state, RootStep host) {
  if (state.host != host) return {};
  return state.destinations;
}

namespace {

bool showsControl(const std::vector<FlowDestination>& destinations, const std::string& destinationId) {
  // Covers the top only, and the empty test must stay first because back() needs an element.
  if (destinations.empty() || destinations.back().id != destinationId) return false;
  const FlowDestination& top = destinations.back();
  switch (top.screen) {
    case FlowScreen::ACCOUNT: return true;
    case FlowScreen::SETTINGS: return false;
    case FlowScreen::ONBOARDING:
      if (destinations.size() == 1) return false;
      // An onboarding destination without a step gets the control, just like one past WELCOME.
      return !top.onboardingStep || *top.onboardingStep != OnboardingFlowStep::WELCOME;
  }
  // Reached only by a value outside the cases above.
  return false;
}

}  // namespace

ComposedBackControl composedBackControl(const FlowNavigationState& state, RootStep host,
                                        const std::string& destinationId) {
  const auto destinations = hostDestinations(state, host);
  ComposedBackControl control;
  control.shown = showsControl(destinations, destinationId);
  const bool stacked = destinations.size() > 1;
  // Icon and title are filled in even when shown is false, so callers must look at shown first.
  control.iconName = stacked ? "ic_chevron_left" : "ic_x";
  control.title = stacked ? "Back" : (host == RootStep::LOGIN_FLOW ? "Close sign in" : "Close");
  return control;
}

bool composedBackDisabled(const FlowNavigationState& state, RootStep host, std::optional<PinSetupStep> accountPinStep) {
  // Tested before the host is compared, so a block by the coordinator holds for a sheet of any
  // host.
  if (state.isBackBlocked) return true;
  const auto destinations = hostDestinations(state, host);
  if (destinations.empty()) return false;
  const auto& loginStep = destinations.back().loginStep;
  // An unknown PIN step is an empty optional, which never equals SAVING and so leaves back
  // enabled.
  return loginStep && *loginStep == LoginFlowStep::PIN_SETUP && accountPinStep == PinSetupStep::SAVING;
}

std::optional<std::string> composedPopTarget(const FlowNavigationState& state, RootStep host,
                                             const std::vector<std::string>& path) {
  const auto destinations = hostDestinations(state, host);
  // The path shown is every destination above the root.
  if (destinations.empty() || path.size() + 1 >= destinations.size()) return std::nullopt;
  // With a, b, c on the stack, the full path is b, c. Writing [b, c] gives 2 + 1 >= 3 and no
  // target, [b] pops to b, and [] pops to a. Only lengths are compared; the ids are taken as
  // written.
  if (path.empty()) return destinations.front().id;
  return path.back();
}

}  // namespace vorla::app
