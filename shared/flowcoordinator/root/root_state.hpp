#pragma once
// The root's top-level places and the state the root coordinator publishes: which place shows
// and, on entering the main content, which tab it is to show.

#include <boost/describe.hpp>

#include <optional>

#include "platform/core/values.hpp"

namespace vorla::flowcoordinator {

enum class RootStep {
  LOADING,          // nothing resolved yet; the initial step
  MAIN,             // the main window content (chat, home)
  ONBOARDING_FLOW,  // the onboarding flow
  LOGIN_FLOW,       // the sign-in and account flow as the root's own place
  SETTINGS_FLOW,    // the settings flow over the main content
  CONNECTORS_FLOW,  // the connectors screens over the main content
  AGENTS_FLOW,      // the linked-agents screens over the main content
  LEGAL_UPDATE,     // the legal re-acceptance screen
  APP_UPDATE,       // the forced-update screen
};
BOOST_DESCRIBE_ENUM(RootStep, LOADING, MAIN, ONBOARDING_FLOW, LOGIN_FLOW, SETTINGS_FLOW, CONNECTORS_FLOW, AGENTS_FLOW,
                    LEGAL_UPDATE, APP_UPDATE)

// The tab the main content shows when the root enters MAIN.
enum class TabTarget { HOME };
BOOST_DESCRIBE_ENUM(TabTarget, HOME)

struct RootState {
  RootStep currentStep = RootStep::LOADING;
  std::optional<TabTarget> tabTarget;  // none: the main content's tab stays as it is

  bool operator==(const RootState&) const = default;
};
BOOST_DESCRIBE_STRUCT(RootState, (), (currentStep, tabTarget))

}  // namespace vorla::flowcoordinator
