/*
 * Flattens the flow histories of the navigation snapshot into one list of destinations, then
 * derives what the sheet blocks. The host's visits go in first and the account flow's on top, so
 * the last destination is the one on screen. It reads nothing but its two arguments, which lets
 * the same function serve the observed stream and the direct reads before a back action.
 */
#include "shared/flowcoordinator/root/flow_navigation_state.hpp"

namespace vorla::flowcoordinator {

namespace {

void addSettings(std::vector<FlowDestination>& out, const SettingsFlowState& settings) {
  for (const auto& visit : settings.navigation.visits) {
    if (visit.step == SettingsFlowStep::DISMISS) continue;
    out.push_back(FlowDestination{visit.id, FlowScreen::SETTINGS, std::nullopt, visit.step, std::nullopt});
  }
}

void addOnboarding(std::vector<FlowDestination>& out, const OnboardingFlowState& onboarding) {
  for (const auto& visit : onboarding.navigation.visits) {
    if (visit.step == OnboardingFlowStep::DISMISS) continue;
    out.push_back(FlowDestination{visit.id, FlowScreen::ONBOARDING, visit.step, std::nullopt, std::nullopt});
  }
}

// Every login visit, IDLE and DISMISS included: the account flow's own sheet decides them.
void addLogin(std::vector<FlowDestination>& out, const LoginFlowState& login) {
  for (const auto& visit : login.navigation.visits) {
    out.push_back(FlowDestination{visit.id, FlowScreen::ACCOUNT, std::nullopt, std::nullopt, visit.step});
  }
}

// The switch has no default, so compilers that check enumerations can warn when a new kind lacks
// its own rule.
bool isBackBlockedBy(ChildFlowKind kind, const RootNavigationSnapshot& snapshot) {
  switch (kind) {
    case ChildFlowKind::ACCOUNT:
      return snapshot.login.isBackBlocked;
  }
  return false;
}

}  // namespace

FlowNavigationState flowNavigationState(const RootNavigationSnapshot& snapshot, const ChildFlowEntries& children) {
  FlowNavigationState state;
  state.host = snapshot.root.currentStep;

  // The snapshot carries the settings and onboarding states even when neither is the host, so the
  // root step decides whose history counts.
  if (state.host == RootStep::SETTINGS_FLOW) {
    addSettings(state.destinations, snapshot.settings);
  } else if (state.host == RootStep::ONBOARDING_FLOW) {
    addOnboarding(state.destinations, snapshot.onboarding);
  }
  for (const auto& child : children) {
    // Login history left from another session, such as a background run, must not appear under
    // this child.
    if (child->kind == ChildFlowKind::ACCOUNT && snapshot.login.sessionId == child->id) {
      addLogin(state.destinations, snapshot.login);
    }
  }

  const bool isSettingsBusy = snapshot.settings.isBlockingOperationInProgress();
  // The topmost child alone decides back; a busy settings flow beneath it counts for dismissal but
  // not here.
  state.isBackBlocked = children.empty() ? isSettingsBusy : isBackBlockedBy(children.back()->kind, snapshot);
  state.isDismissalBlocked = state.host == RootStep::ONBOARDING_FLOW || state.host == RootStep::APP_UPDATE ||
                             !children.empty() || isSettingsBusy;
  return state;
}

}  // namespace vorla::flowcoordinator
