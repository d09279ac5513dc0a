#pragma once
// What the root's navigation projection works from and reports: the snapshot of the root
// state with the onboarding, login and settings states, and the visible route analytics gets.

#include <boost/describe.hpp>

#include <string>
#include <string_view>

#include "platform/core/ordered_map.hpp"
#include "platform/core/values.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/flowcoordinator/onboarding_flow.hpp"
#include "shared/flowcoordinator/root/root_state.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"

namespace vorla::flowcoordinator {

// Holds the login state, whose text form shows the address: never log a snapshot.
struct RootNavigationSnapshot {
  RootState root;
  OnboardingFlowState onboarding;
  LoginFlowState login;
  SettingsFlowState settings;

  bool operator==(const RootNavigationSnapshot&) const = default;
};
BOOST_DESCRIBE_STRUCT(RootNavigationSnapshot, (), (root, onboarding, login, settings))

// The place the user looks at, as analytics names it. Two routes are equal when their
// dimensions hold the same entries, whatever their order.
struct RootRoute {
  std::string name;   // the screen's name
  std::string flow;   // the flow it belongs to
  std::string step;   // the step within that flow
  platform::OrderedMap<std::string, std::string> dimensions;  // further properties, in order

  bool operator==(const RootRoute&) const = default;
};
BOOST_DESCRIBE_STRUCT(RootRoute, (), (name, flow, step, dimensions))

// A step's name as routes and screen names write it: ASCII A to Z lowered, every other
// character kept ("LEGAL_ACKNOWLEDGMENT" gives "legal_acknowledgment").
std::string routeStepText(std::string_view enumeratorName);

template <class Step>
std::string routeStepText(Step step) {
  return routeStepText(std::string_view(boost::describe::enum_to_string(step, "")));
}

}  // namespace vorla::flowcoordinator
