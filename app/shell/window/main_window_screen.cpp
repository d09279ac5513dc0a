/*
 * Turns the root coordinator's step into one of two screens, and a screen into its text name. Both
 * switches list their cases without a default, and the returns after them give loading for a value
 * outside the enum.
 */
#include "main_window_screen.hpp"

namespace vorla::app {

using flowcoordinator::RootStep;

const char* screenName(MainWindowScreenKind kind) {
  switch (kind) {
    case MainWindowScreenKind::LOADING: return "loading";
    case MainWindowScreenKind::CHAT: return "chat";
  }
  return "loading";
}

MainWindowScreen mainWindowScreenFor(const flowcoordinator::RootState& root) {
  switch (root.currentStep) {
    case RootStep::LOADING:
    case RootStep::ONBOARDING_FLOW:
    case RootStep::LEGAL_UPDATE:
    case RootStep::APP_UPDATE: return {MainWindowScreenKind::LOADING};
    case RootStep::MAIN:
    case RootStep::LOGIN_FLOW:
    case RootStep::SETTINGS_FLOW:
    case RootStep::CONNECTORS_FLOW:
    case RootStep::AGENTS_FLOW: return {MainWindowScreenKind::CHAT};
  }
  return {MainWindowScreenKind::LOADING};
}

}  // namespace vorla::app
