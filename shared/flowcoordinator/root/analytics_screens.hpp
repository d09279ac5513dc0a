#pragma once
// The only screen names product analytics may report: three fixed names, then one per step of
// the onboarding, login and settings flows (their steps without a screen left out), in the
// enumerations' declaration order.

#include <string>

#include "platform/core/ordered_set.hpp"

namespace vorla::flowcoordinator {

// Built on first use, never changed; every call hands back the same object.
const platform::OrderedSet<std::string>& vorlaAnalyticsScreens();

}  // namespace vorla::flowcoordinator
