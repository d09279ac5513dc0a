#pragma once
// The composed flow sheet's rules, pure: which of the root coordinator's destinations a sheet
// shows (only those of the sheet's own host), its back or close control, when that control is
// disabled, and which destination a shortened path pops to.

#include <optional>
#include <string>
#include <vector>

#include "shared/flowcoordinator/pin_setup_flow.hpp"
#include "shared/flowcoordinator/root/flow_navigation_state.hpp"

namespace vorla::app {

// The destinations of `state` when its host is `host`; none otherwise (one composed sheet
// replacing another sees the other's stack for a moment).
std::vector<flowcoordinator::FlowDestination> hostDestinations(const flowcoordinator::FlowNavigationState& state,
                                                               flowcoordinator::RootStep host);

struct ComposedBackControl {
  bool shown = false;
  std::string iconName;  // "ic_chevron_left" or "ic_x"
  std::string title;     // "Back", "Close sign in" or "Close"
  bool operator==(const ComposedBackControl&) const = default;
};

// The control drawn over `destinationId`: only the top of the host's destinations has one;
// an account destination always, a settings one never, an onboarding one only on a stack of
// two or more and never at WELCOME.
ComposedBackControl composedBackControl(const flowcoordinator::FlowNavigationState& state, flowcoordinator::RootStep host,
                                        const std::string& destinationId);

// Back is refused by the coordinator, or the sign-in's PIN is being saved under the top.
bool composedBackDisabled(const flowcoordinator::FlowNavigationState& state, flowcoordinator::RootStep host,
                          std::optional<flowcoordinator::PinSetupStep> accountPinStep);

// The destination a path written as `path` (the ids above the root, bottom first) pops to:
// none when the path is not shorter than the shown one, or when nothing is shown; the root
// when the path is empty, else the path's last element.
std::optional<std::string> composedPopTarget(const flowcoordinator::FlowNavigationState& state,
                                             flowcoordinator::RootStep host, const std::vector<std::string>& path);

}  // namespace vorla::app
