#include "main_window_screen.hpp"

#include <boost/describe/enum_to_string.hpp>

namespace vorla::app {

using flowcoordinator::FlowDestination;
using flowcoordinator::FlowScreen;
using flowcoordinator::OnboardingFlowStep;
using flowcoordinator::RootStep;

const char* screenName(MainWindowScreenKind kind) {
  switch (kind) {
    case MainWindowScreenKind::LOADING: return "loading";
    case MainWindowScreenKind::STORY: return "story";
    case MainWindowScreenKind::TERMS: return "terms";
    case MainWindowScreenKind::FAMILY: return "family";
    case MainWindowScreenKind::LOGIN: return "login";
    case MainWindowScreenKind::CHAT: return "chat";
    case MainWindowScreenKind::PLACEHOLDER: return "placeholder";
  }
  return "placeholder";
}

namespace {

template <class E>
std::string nameOf(E value) {
  return boost::describe::enum_to_string(value, "UNKNOWN");
}

MainWindowScreen placeholder(std::string name) {
  return {MainWindowScreenKind::PLACEHOLDER, {}, std::move(name)};
}

MainWindowScreen destinationScreen(const FlowDestination& top) {
  switch (top.screen) {
    case FlowScreen::ONBOARDING:
      if (!top.onboardingStep) break;
      switch (*top.onboardingStep) {
        case OnboardingFlowStep::WELCOME: return {MainWindowScreenKind::STORY, {}, {}};
        case OnboardingFlowStep::LEGAL_ACKNOWLEDGMENT: return {MainWindowScreenKind::TERMS, {}, {}};
        case OnboardingFlowStep::FAMILY: return {MainWindowScreenKind::FAMILY, {}, {}};
        case OnboardingFlowStep::DISMISS: return {MainWindowScreenKind::LOADING, {}, {}};
      }
      break;
    case FlowScreen::ACCOUNT:
      if (!top.loginStep) break;
      return {MainWindowScreenKind::LOGIN, nameOf(*top.loginStep), {}};
    case FlowScreen::SETTINGS:
      if (top.settingsStep) return placeholder(nameOf(*top.settingsStep));
      break;
  }
  return placeholder(nameOf(top.screen));
}

}  // namespace

MainWindowScreen mainWindowScreenFor(const flowcoordinator::RootState& root,
                                     const flowcoordinator::FlowNavigationState& navigation) {
  if (root.currentStep == RootStep::LOADING) return {};
  if (!navigation.destinations.empty()) return destinationScreen(navigation.destinations.back());
  switch (root.currentStep) {
    case RootStep::MAIN: return {MainWindowScreenKind::CHAT, {}, {}};
    // A flow between two of its screens (or just closing): nothing to show yet.
    case RootStep::ONBOARDING_FLOW:
    case RootStep::LOGIN_FLOW: return {};
    default: return placeholder(nameOf(root.currentStep));
  }
}

}  // namespace vorla::app
