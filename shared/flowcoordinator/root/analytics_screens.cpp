/*
 * Builds the ordered set of screen names once, from three fixed names and the described
 * enumerators of three step enumerations, with the same prefixes and step text that rootRouteOf
 * uses, so that both spell a flow's screen alike.
 */
#include "shared/flowcoordinator/root/analytics_screens.hpp"

#include <boost/describe.hpp>
#include <boost/mp11/algorithm.hpp>

#include <initializer_list>
#include <string_view>

#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/flowcoordinator/onboarding_flow.hpp"
#include "shared/flowcoordinator/root/root_navigation.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"

namespace vorla::flowcoordinator {

namespace {

// Walks the described enumerators, so that a step added to an enumeration gets its name at
// its declaration position without a change here.
template <class Step>
void addSteps(platform::OrderedSet<std::string>& names, std::string_view prefix,
              std::initializer_list<Step> withoutScreen) {
  boost::mp11::mp_for_each<boost::describe::describe_enumerators<Step>>([&](auto described) {
    for (Step skipped : withoutScreen) {
      // Leaves the lambda for this enumerator alone; the walk goes on with the next one.
      if (described.value == skipped) return;
    }
    names.insert(std::string(prefix) + routeStepText(std::string_view(described.name)));
  });
}

platform::OrderedSet<std::string> buildScreens() {
  platform::OrderedSet<std::string> names{"chat", "legal_update", "app_update"};
  addSteps(names, "onboarding_", {OnboardingFlowStep::DISMISS});
  // rootRouteOf gives no route for these two steps either.
  addSteps(names, "login_", {LoginFlowStep::IDLE, LoginFlowStep::DISMISS});
  addSteps(names, "settings_", {SettingsFlowStep::DISMISS});
  return names;
}

}  // namespace

const platform::OrderedSet<std::string>& vorlaAnalyticsScreens() {
  // A function-local static: the language runs the build once, even when several threads make the
  // first call together.
  static const platform::OrderedSet<std::string> screens = buildScreens();
  return screens;
}

}  // namespace vorla::flowcoordinator
