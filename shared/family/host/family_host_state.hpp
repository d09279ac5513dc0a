#pragma once
// What the app knows about the ready account's family host setup and what the host repository
// is doing about it; the one value the host repository publishes.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "shared/family/host/runner_settings_snapshot.hpp"

namespace vorla::family {

struct FamilyHostState {
  std::optional<std::string> accountId;
  std::optional<RunnerSettingsSnapshot> snapshot;
  bool refreshing = false;
  bool failed = false;
  bool fixing = false;  // a repair run is running
  bool fixFailed = false;
  bool createFailed = false;
  std::optional<HostSetupStage> stage;
  std::int32_t fixesStarted = 0;

  bool operator==(const FamilyHostState&) const = default;
};
BOOST_DESCRIBE_STRUCT(FamilyHostState, (),
                      (accountId, snapshot, refreshing, failed, fixing, fixFailed, createFailed, stage, fixesStarted))

}  // namespace vorla::family
