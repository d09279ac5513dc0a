#pragma once
// Which screen the interim main window shows for the root coordinator's state: the top of the
// flow sheet when the sheet holds a screen, else the root step's own content. Pure.

#include <string>

#include "shared/flowcoordinator/root/flow_navigation_state.hpp"
#include "shared/flowcoordinator/root/root_state.hpp"

namespace vorla::app {

enum class MainWindowScreenKind {
  LOADING,      // nothing resolved yet, or a flow between its screens
  STORY,        // the onboarding story
  TERMS,        // the terms to acknowledge
  FAMILY,       // the interim family step
  LOGIN,        // a screen of the login flow (`loginStep`)
  CHAT,         // the main content: the chat pane
  PLACEHOLDER,  // a place this window has no screen for yet (`stepName`)
};

struct MainWindowScreen {
  MainWindowScreenKind kind = MainWindowScreenKind::LOADING;
  std::string loginStep;  // the LoginFlowStep name, for LOGIN
  std::string stepName;   // the place's name, for PLACEHOLDER
  bool operator==(const MainWindowScreen&) const = default;
};

// "loading", "story", "terms", "family", "login", "chat", "placeholder".
const char* screenName(MainWindowScreenKind kind);

MainWindowScreen mainWindowScreenFor(const flowcoordinator::RootState& root,
                                     const flowcoordinator::FlowNavigationState& navigation);

}  // namespace vorla::app
