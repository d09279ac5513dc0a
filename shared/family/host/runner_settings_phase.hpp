#pragma once
// The step the family host setup of an account has reached, as the user sees it. Both functions
// are pure: the runner settings screens and the host prompt over the composer read them.

#include <boost/describe.hpp>

#include <optional>

#include "shared/family/host/family_host_state.hpp"
#include "shared/family/host/runner_settings_snapshot.hpp"

namespace vorla::family {

enum class RunnerSettingsPhase {
  LOADING,          // no snapshot known yet (the view model's own state)
  UNAVAILABLE,      // reading failed and no snapshot is known (the view model's own state)
  FAMILY_REQUIRED,  // no family yet
  FAMILY_WAITING,   // a family neither ready nor asking for a host
  FAMILY_HELD,
  CONNECT_HOST,
  REPLACE_HOST,
  PERSONAL_ACCESS,  // connected, the personal grant not approved
  READY,
};
BOOST_DESCRIBE_ENUM(RunnerSettingsPhase, LOADING, UNAVAILABLE, FAMILY_REQUIRED, FAMILY_WAITING, FAMILY_HELD,
                    CONNECT_HOST, REPLACE_HOST, PERSONAL_ACCESS, READY)

// Never LOADING or UNAVAILABLE.
RunnerSettingsPhase phase(const RunnerSettingsSnapshot& snapshot);

// The phases the composer's host prompt presents.
bool isComposerPhase(RunnerSettingsPhase phase);

// Nothing without a snapshot or at READY; otherwise the snapshot's phase.
std::optional<RunnerSettingsPhase> composerPhase(const FamilyHostState& state);

}  // namespace vorla::family
