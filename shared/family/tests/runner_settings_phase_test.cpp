/*
 * Checks the order in which a settings snapshot is turned into a phase: missing family, held
 * family, waiting, replacement, connecting a host, personal access, ready. Snapshots are made by
 * copying an earlier one and changing a few fields, so several rules apply at once and only their
 * order decides. Each case goes through phase directly and then, wrapped in a FamilyHostState,
 * through composerPhase, which returns nothing for READY and the same phase otherwise. A second
 * test pins the state's printed form and its comparison.
 */
#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "shared/family/host/runner_settings_phase.hpp"
#include "shared/family/tests/family_host_fakes.hpp"

namespace vorla::family::runner_settings_phase_test {
namespace {

using testing::hostIdentity;
using testing::personalGrant;

const std::string kFamily = "33333333-3333-4333-8333-333333333333";

struct PhaseCase {
  const char* name;
  RunnerSettingsSnapshot snapshot;
  RunnerSettingsPhase expected;
};

// The common base: a family that is present and ready, with all other fields at their defaults.
// Cases switch on only what they need.
RunnerSettingsSnapshot withFamily() {
  RunnerSettingsSnapshot snapshot;
  snapshot.accountId = "account";
  snapshot.familyId = kFamily;
  snapshot.familyReady = true;
  return snapshot;
}

TEST(RunnerSettingsPhaseTest, FirstRuleThatHoldsDecides) {
  const auto host = hostIdentity(kFamily, 1);
  // Held, connected and replacement are set together, so FAMILY_HELD can win only by being tested
  // first. noFamily keeps all three and drops just the family id.
  auto everything = withFamily();
  everything.familyHeld = true;
  everything.connected = true;
  everything.replacementIdentity = hostIdentity(kFamily, 2, '2');
  auto noFamily = everything;
  noFamily.familyId.reset();
  auto heldNotReady = everything;
  heldNotReady.familyReady = false;
  auto waiting = withFamily();
  waiting.familyReady = false;
  waiting.connected = true;
  // Without replacementIdentity this is the same snapshot as connectedApproved, which gives READY.
  auto replacement = withFamily();
  replacement.connected = true;
  replacement.personalAccess = personalGrant(host, "approved");
  replacement.replacementIdentity = hostIdentity(kFamily, 2, '2');
  auto needsHostNotReady = withFamily();
  needsHostNotReady.familyReady = false;
  needsHostNotReady.familyNeedsHost = true;
  auto connectedNoGrant = withFamily();
  connectedNoGrant.connected = true;
  auto connectedPending = connectedNoGrant;
  connectedPending.personalAccess = personalGrant(host, "pending");
  auto connectedApproved = connectedNoGrant;
  connectedApproved.personalAccess = personalGrant(host, "approved");
  // Copied after the grant is set, so the approved grant stays while the connection goes away.
  auto notConnectedApproved = connectedApproved;
  notConnectedApproved.connected = false;
  auto needsHostConnectedApproved = connectedApproved;
  needsHostConnectedApproved.familyReady = false;
  needsHostConnectedApproved.familyNeedsHost = true;

  const std::vector<PhaseCase> cases = {
      {"no family beats held, connected and replacement", noFamily, RunnerSettingsPhase::FAMILY_REQUIRED},
      {"held beats everything after it", everything, RunnerSettingsPhase::FAMILY_HELD},
      {"held beats not ready", heldNotReady, RunnerSettingsPhase::FAMILY_HELD},
      {"neither ready nor needing a host waits", waiting, RunnerSettingsPhase::FAMILY_WAITING},
      {"replacement beats an approved connection", replacement, RunnerSettingsPhase::REPLACE_HOST},
      {"needing a host skips waiting", needsHostNotReady, RunnerSettingsPhase::CONNECT_HOST},
      {"needing a host, connected and approved", needsHostConnectedApproved, RunnerSettingsPhase::READY},
      {"connected without a grant", connectedNoGrant, RunnerSettingsPhase::PERSONAL_ACCESS},
      {"connected with a pending grant", connectedPending, RunnerSettingsPhase::PERSONAL_ACCESS},
      {"connected with an approved grant", connectedApproved, RunnerSettingsPhase::READY},
      {"not connected whatever the grant says", notConnectedApproved, RunnerSettingsPhase::CONNECT_HOST},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(phase(c.snapshot), c.expected);
    FamilyHostState state;
    state.snapshot = c.snapshot;
    auto composer = composerPhase(state);
    if (c.expected == RunnerSettingsPhase::READY) {
      EXPECT_FALSE(composer);
    } else {
      EXPECT_EQ(composer, c.expected);
    }
  }
  // With no snapshot the result is empty as well, so an empty composer phase means either ready or
  // nothing loaded yet.
  EXPECT_FALSE(composerPhase(FamilyHostState{}));
}

TEST(FamilyHostStateTest, InitialStatePrintsAndComparesByEveryField) {
  EXPECT_EQ(platform::toText(FamilyHostState{}),
            "FamilyHostState(accountId=null, snapshot=null, refreshing=false, failed=false, fixing=false, "
            "fixFailed=false, createFailed=false, stage=null, fixesStarted=0)");
  FamilyHostState counted;
  counted.fixesStarted = 1;
  EXPECT_NE(counted, FamilyHostState{});
  // rfind with position 0 can match only at the start, which makes this a prefix check that leaves
  // the later fields open.
  EXPECT_EQ(platform::toText(withFamily()).rfind("RunnerSettingsSnapshot(accountId=account, familyId=" + kFamily, 0),
            0u);
}

}  // namespace
}  // namespace vorla::family::runner_settings_phase_test
