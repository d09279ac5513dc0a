#pragma once
// What the app knows about the ready account's family host setup and what the host repository
// is doing about it; the one value the host repository publishes. Beside it the kinds of repair
// run and the three checks the repository derives from the state and its snapshot.

#include <boost/describe.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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
  // Over the text form, which shows every field: equal states hash alike.
  std::size_t hashCode() const;
};
BOOST_DESCRIBE_STRUCT(FamilyHostState, (),
                      (accountId, snapshot, refreshing, failed, fixing, fixFailed, createFailed, stage, fixesStarted))

// The repair runs: towards an approved personal grant, or only the family's creation.
enum class HostFix { FIX, CREATE_FAMILY };
BOOST_DESCRIBE_ENUM(HostFix, FIX, CREATE_FAMILY)

// "fix" or "create_family": the "operation" of a setup-failure report.
std::string_view wireValue(HostFix fix);

// True without a snapshot, without a family, or with a family that is ready and not held: such a
// state may be served from the freshness window.
bool isSettled(const FamilyHostState& state);

// True when a family change of (accountId, familyId, held) needs no action: no snapshot, a
// snapshot of another account, or the same family and held flag.
bool sameFamily(const FamilyHostState& state, const std::string& accountId, const std::optional<std::string>& familyId,
                bool held);

// The grant by which the family host answers for the account.
struct ApprovedGrantKey {
  FamilyRunnerIdentity identity;
  std::int64_t revision = 0;

  bool operator==(const ApprovedGrantKey&) const = default;
};
BOOST_DESCRIBE_STRUCT(ApprovedGrantKey, (), (identity, revision))

// The approved grant's (identity, revision) on a connected, ready family with no replacement host
// pending; otherwise none.
std::optional<ApprovedGrantKey> approvedGrantKey(const RunnerSettingsSnapshot& snapshot);

}  // namespace vorla::family

template <>
struct std::hash<vorla::family::FamilyHostState> {
  std::size_t operator()(const vorla::family::FamilyHostState& state) const { return state.hashCode(); }
};
