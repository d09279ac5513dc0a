#pragma once
// What the main window shows under its flow sheets for the root coordinator's root step: the
// loading view until the user is placed (and behind the onboarding, legal update and app update
// sheets, which cover the whole first run or stand before the content), the main content
// otherwise (behind the sign-in, settings, connectors and agents sheets too). Pure.

#include "shared/flowcoordinator/root/root_state.hpp"

namespace vorla::app {

enum class MainWindowScreenKind {
  LOADING,  // the loading view
  CHAT,     // the main content: the sidebar beside the chat view
};

struct MainWindowScreen {
  MainWindowScreenKind kind = MainWindowScreenKind::LOADING;
  bool operator==(const MainWindowScreen&) const = default;
};

// "loading", "chat".
const char* screenName(MainWindowScreenKind kind);

MainWindowScreen mainWindowScreenFor(const flowcoordinator::RootState& root);

}  // namespace vorla::app
