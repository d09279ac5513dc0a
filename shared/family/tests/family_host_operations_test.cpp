/*
 * Checks how the family host operations build a settings snapshot and when they reuse an account
 * setup they have already loaded. The snapshot tests script a runner status, an attested identity
 * and a grant, then compare the result and the calls that led to it. The cache tests move a
 * virtual clock and count setup loads: an unchanged count means the kept setup was reused. The
 * last group runs reads on other tasks to show that forgetting wins over a load already in flight.
 * Tables reset shared fakes inside their loops, because a case would otherwise inherit what the
 * one before it left behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/async/scope.hpp"
#include "shared/family/tests/family_host_fixture.hpp"

namespace vorla::family::family_host_operations_test {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using SpaceReady = model::account_access::SpaceReady;

// ---- The snapshot.

class FamilyHostSnapshotTest : public testing::FamilyHostFixture {};

// Compares the whole snapshot, so a field filled in beyond the four set below also fails the test.
TEST_F(FamilyHostSnapshotTest, WithoutFamilyOrHostNeedOnlySetupFieldsAndNoRunnerRead) {
  struct Case {
    const char* name;
    FamilySetupSnapshot setup;
  };
  const Case cases[] = {
      {"no family", readySetup(std::nullopt)},
      {"family waiting", readySetup(kFamily, false, false)},
      {"family held, waiting", readySetup(kFamily, false, false, true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setup->set(c.setup);
    // Cleared per case so that a runner call is blamed on the case that made it.
    runner->log.clear();
    RunnerSettingsSnapshot expected;
    expected.accountId = kAccount;
    expected.familyId = c.setup.familyId;
    expected.familyReady = c.setup.familyReady;
    expected.familyHeld = c.setup.familyHeld();
    EXPECT_EQ(read(HostSetupSource::FULL), expected);
    EXPECT_TRUE(runner->log.calls().empty());
  }
}

// The log holds "status" alone: with no identity in the status, the read asks neither for an
// attested identity nor for a saved endpoint or grant.
TEST_F(FamilyHostSnapshotTest, StatusWithoutIdentityGivesBase) {
  setup->set(readySetup(kFamily, false, true));
  runner->runnerStatus = FamilyRunnerStatus{kFamily, 0, std::nullopt, false};
  RunnerSettingsSnapshot expected = baseSnapshot();
  expected.familyReady = false;
  expected.familyNeedsHost = true;
  EXPECT_EQ(read(HostSetupSource::FULL), expected);
  EXPECT_EQ(runner->log.calls(), std::vector<std::string>{"status"});
}

TEST_F(FamilyHostSnapshotTest, EqualAttestedIdentityIsNoReplacement) {
  connectedAndApproved();
  // The runner attests the very identity its status already names. Comparing by value is what
  // keeps this from being reported as a replacement.
  runner->attestedIdentity = host;
  auto snapshot = read(HostSetupSource::FULL);
  EXPECT_EQ(snapshot.identity, host);
  EXPECT_FALSE(snapshot.replacementIdentity);
  EXPECT_TRUE(snapshot.connected);
  EXPECT_EQ(snapshot.personalAccess, personalGrant(host, "approved"));
  EXPECT_EQ(sessions->calls.load(), 0);  // connected and approved: no session
}

TEST_F(FamilyHostSnapshotTest, NextGenerationWithEverythingNewIsReplacementAndNotConnected) {
  connectedAndApproved();
  runner->attestedIdentity = next;
  auto snapshot = read(HostSetupSource::FULL);
  RunnerSettingsSnapshot expected = baseSnapshot();
  expected.identity = host;
  expected.replacementIdentity = next;
  EXPECT_EQ(snapshot, expected);
  // A pending replacement ends the read before the connection lookup, even though
  // connectedAndApproved was arranged first.
  EXPECT_EQ(runner->log.count("savedEndpoint"), 0);
}

TEST_F(FamilyHostSnapshotTest, InvalidReplacementFailsTheRead) {
  // Starts from the valid `next` and spoils a copy, so each of the first four cases differs from
  // an accepted replacement in a single field.
  auto sharing = [&](std::function<void(FamilyRunnerIdentity&)> change) {
    FamilyRunnerIdentity candidate = next;
    change(candidate);
    return candidate;
  };
  struct Case {
    const char* name;
    FamilyRunnerIdentity candidate;
  };
  // A replacement must share no id or key with the current host, stay in the same family and be
  // exactly one generation on. From generation 1 only 2 is accepted: 1 is not newer and 3 skips a
  // step.
  const Case cases[] = {
      {"same installation", sharing([&](auto& i) { i.installationId = host.installationId; })},
      {"same enrollment", sharing([&](auto& i) { i.enrollmentId = host.enrollmentId; })},
      {"same signing key", sharing([&](auto& i) { i.signingPublicKey = host.signingPublicKey; })},
      {"same encryption key", sharing([&](auto& i) { i.encryptionPublicKey = host.encryptionPublicKey; })},
      {"generation after next", hostIdentity(kFamily, 3, '2')},
      {"same generation", hostIdentity(kFamily, 1, '2')},
      {"another family", hostIdentity(kOtherFamily, 2, '2')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    runner->attestedIdentity = c.candidate;
    EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { read(HostSetupSource::FULL); }), kCheckFailed);
  }
}

TEST_F(FamilyHostSnapshotTest, ReplacementOfAStatusWithoutIdentityIsNone) {
  FamilyRunnerStatus status{kFamily, 1, std::nullopt, false};
  EXPECT_FALSE(FamilyHostOperations::replacementOf(status, next));
  // The generation is checked even when the status has no identity to compare with: from 1, the
  // step to 3 throws where `next` merely gives none.
  EXPECT_THROW(FamilyHostOperations::replacementOf(status, hostIdentity(kFamily, 3, '2')), platform::IllegalStateError);
}

TEST_F(FamilyHostSnapshotTest, ConnectedWithoutGrantAsksTheHostOnceAndReadsAgain) {
  runner->endpointFor = host;
  // The first grant read takes this empty step. The read then opens a session, asks for the
  // personal recipient and reads again, this time getting the pending `grant`: two grant reads
  // around one session.
  runner->queueGrants({std::optional<FamilyRunnerPersonalAccess>{}});
  runner->grant = std::optional(personalGrant(host, "pending"));
  auto snapshot = read(HostSetupSource::FULL);
  EXPECT_TRUE(snapshot.connected);
  EXPECT_EQ(snapshot.personalAccess, personalGrant(host, "pending"));
  EXPECT_EQ(sessions->calls.load(), 1);
  EXPECT_EQ(runner->log.count("personalRecipient"), 1);
  EXPECT_EQ(runner->log.count("personalAccess"), 2);
}

TEST_F(FamilyHostSnapshotTest, ConnectedGrantStillAbsentAfterAskingFails) {
  runner->endpointFor = host;
  // Both grant reads answer none here, and the second one is required to have a value. The session
  // count of 1 shows that the failure comes after asking, not instead of it.
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { read(HostSetupSource::FULL); }), kNull);
  EXPECT_EQ(sessions->calls.load(), 1);
}

TEST_F(FamilyHostSnapshotTest, AskingTheHostChecksTheSession) {
  runner->endpointFor = host;
  // The session now belongs to another enrollment than the host being read. The check has to come
  // before the personal recipient is requested, hence the count of 0.
  sessions->enrollmentId = next.enrollmentId;
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { read(HostSetupSource::FULL); }), kCheckFailed);
  EXPECT_EQ(runner->log.count("personalRecipient"), 0);
}

TEST_F(FamilyHostSnapshotTest, NotConnectedReportsTheGrantSeenElsewhere) {
  struct Case {
    const char* name;
    testing::ScriptedHostRunner::GrantStep grant;
    bool approved;
    bool revoked;
  };
  // Without a connection the grant itself is not exposed, only the two flags. An ordinary failure
  // of this read counts as no grant, so being offline does not fail the whole snapshot.
  const Case cases[] = {
      {"approved", std::optional(personalGrant(host, "approved")), true, false},
      {"revoked", std::optional(personalGrant(host, "revoked")), false, true},
      {"pending", std::optional(personalGrant(host, "pending")), false, false},
      {"none", std::optional<FamilyRunnerPersonalAccess>{}, false, false},
      {"read failing", std::make_exception_ptr(platform::IoError("offline")), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    runner->grant = c.grant;
    auto snapshot = read(HostSetupSource::FULL);
    EXPECT_EQ(snapshot.identity, host);
    EXPECT_FALSE(snapshot.connected);
    EXPECT_FALSE(snapshot.personalAccess);
    EXPECT_EQ(snapshot.approvedOnAnotherDevice, c.approved);
    EXPECT_EQ(snapshot.revokedOnAnotherDevice, c.revoked);
  }
  // A saved connection does not count while the runner says the family is not ready.
  runner->endpointFor = host;
  runner->runnerStatus.familyReady = false;
  // Set again because the last case of the loop left a failing read in `grant`.
  runner->grant = std::optional(personalGrant(host, "approved"));
  auto snapshot = read(HostSetupSource::FULL);
  EXPECT_FALSE(snapshot.connected);
  EXPECT_TRUE(snapshot.approvedOnAnotherDevice);
}

TEST_F(FamilyHostSnapshotTest, CancellationOfTheElsewhereReadPropagates) {
  // The counterpart of the "read failing" case: cancellation must not be swallowed with ordinary
  // errors, or a cancelled caller would get a snapshot and carry on.
  runner->grant = std::make_exception_ptr(platform::CancellationError());
  EXPECT_THROW(read(HostSetupSource::FULL), platform::CancellationError);
}

// Signed-in user, space access and setup must agree on account and device key. Missing access
// fails as a null value, a mismatch as a failed check, and the two use different exception types.
TEST_F(FamilyHostSnapshotTest, SignedInSpaceAccessIsRequired) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool missing;  // "Required value was null." rather than "Check failed."
  };
  const Case cases[] = {
      {"signed out", [&] { auth->signOut(); }, false},
      {"another user", [&] { auth->signIn("other"); }, false},
      {"no space access", [&] { access->transition(model::account_access::Revoked{}); }, true},
      {"access of another account", [&] { access->transition(SpaceReady{"other", kDeviceKey, kSpace}); }, false},
      {"setup of another device key",
       [&] {
         auto other = readySetup();
         other.deviceKeyId = "old-key";
         setup->set(other);
       },
       false},
      {"setup not ready", [&] { setup->set(FamilySetupSnapshot{}); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts all three sources back in agreement before the case breaks one of them.
    auth->signIn(kAccount);
    access->transition(SpaceReady{kAccount, kDeviceKey, kSpace});
    setup->set(readySetup());
    c.arrange();
    if (c.missing) {
      EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { read(HostSetupSource::FULL); }), kNull);
    } else {
      EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { read(HostSetupSource::FULL); }), kCheckFailed);
    }
  }
}

TEST(ReportableCodeTest, LowercaseIdentifierUpTo64) {
  struct Case {
    std::string code;
    bool reportable;
  };
  // One leading letter plus up to 63 more characters gives the limit of 64, so 1 + 63 passes and 1
  // + 64 fails. The last entry holds a two-byte UTF-8 letter, which lies outside a-z.
  const Case cases[] = {
      {"a", true},
      {"runner_unavailable", true},
      {"x9_", true},
      {"a" + std::string(63, 'b'), true},
      {"a" + std::string(64, 'b'), false},
      {"", false},
      {"_a", false},
      {"9a", false},
      {"Runner", false},
      {"runner-down", false},
      {"runner down", false},
      {"r\xc3\xa9seau", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isReportableCode(c.code), c.reportable) << c.code;
  EXPECT_EQ(kReportableCodePattern, "^[a-z][a-z0-9_]{0,63}$");
}

// ---- The kept setup, on a virtual monotonic clock.

class FamilyHostCacheTest : public testing::FamilyHostFixture {};

TEST_F(FamilyHostCacheTest, OperationReusesASetupKeptUnder30Seconds) {
  family->published.set(FamilyState{});  // past 30 s, nothing confirms the kept setup
  read(HostSetupSource::FULL);
  EXPECT_EQ(loads(), 1);
  // At 29,999 ms the setup is reused and at 30,000 ms it is loaded again, so the limit itself is
  // already too old. The reuse in between must not renew the age, or the final read would see a
  // setup 1 ms old.
  clock->advanceBy(29'999ms);
  read(HostSetupSource::OPERATION);
  EXPECT_EQ(loads(), 1);
  clock->advanceBy(1ms);
  read(HostSetupSource::OPERATION);
  EXPECT_EQ(loads(), 2);
}

TEST_F(FamilyHostCacheTest, KeptReusesOnlyWhatVerdictAndFamilyConfirmForFiveMinutes) {
  read(HostSetupSource::FULL);
  // The same exclusive limit as for OPERATION, here with a confirming family state: one
  // millisecond short of five minutes reuses, five minutes sharp loads.
  clock->advanceBy(5min - 1ms);
  read(HostSetupSource::KEPT);
  EXPECT_EQ(loads(), 1);
  clock->advanceBy(1ms);
  read(HostSetupSource::KEPT);
  EXPECT_EQ(loads(), 2);

  // Builds an active verdict for the test account with the given device key, marked at the current
  // virtual time.
  const auto active = [&](const std::string& key) {
    return account::DeviceVerdict{account::device_verdict::Active{
        kAccount, "session", account::ExpectedDevice{key, "public", kSpace}, platform::TimeMark::markNow(clock)}};
  };
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool loads;
  };
  const Case cases[] = {
      {"active with this key", [&] { deviceStatus->published.set({{kAccount, active(kDeviceKey)}}); }, false},
      {"verdict of another account only", [&] { deviceStatus->published.set({{"other", active("x")}}); }, false},
      {"inactive",
       [&] {
         deviceStatus->published.set({{kAccount, account::DeviceVerdict{account::device_verdict::Inactive{
                                                     kAccount, "device_not_trusted", platform::TimeMark::markNow(clock)}}}});
       },
       true},
      {"active with another key", [&] { deviceStatus->published.set({{kAccount, active("other-key")}}); }, true},
      {"family held",
       [&] {
         family->published.update([](FamilyState s) {
           s.held = true;
           return s;
         });
       },
       true},
      {"another family",
       [&] {
         family->published.update([](FamilyState s) {
           s.familyId = kOtherFamily;
           return s;
         });
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    deviceStatus->published.set({});
    FamilyState state;
    state.accountId = kAccount;
    state.familyId = kFamily;
    family->published.set(state);
    // Loads a fresh setup for each case. The clock stands still in this loop, so age plays no part
    // and only the arranged verdict or family state decides.
    read(HostSetupSource::FULL);
    // Taken after the full read, so the difference counts the KEPT read alone.
    const int before = loads();
    c.arrange();
    read(HostSetupSource::KEPT);
    EXPECT_EQ(loads() - before, c.loads ? 1 : 0);
  }
}

TEST_F(FamilyHostCacheTest, KeptNeverReusesWithoutTheFamilyRepository) {
  // With no family state to confirm the setup, KEPT loads even at age zero. OPERATION still
  // reuses, since its 30-second window needs no confirmation.
  operations = std::make_shared<FamilyHostOperations>(collaborators(nullptr, nullptr));
  read(HostSetupSource::FULL);
  read(HostSetupSource::KEPT);
  EXPECT_EQ(loads(), 2);
  read(HostSetupSource::OPERATION);
  EXPECT_EQ(loads(), 2);
}

TEST_F(FamilyHostCacheTest, KeptSetupOfAHeldFamilyIsNotReused) {
  // The last argument marks the family as held in the setup itself, so KEPT refuses it whatever
  // the family repository shows.
  setup->set(readySetup(kFamily, true, false, true));
  read(HostSetupSource::FULL);
  read(HostSetupSource::KEPT);
  EXPECT_EQ(loads(), 2);
}

TEST_F(FamilyHostCacheTest, UnlockTakesItsSnapshotOnceAndKeepsItTenSecondsOld) {
  family->published.set(FamilyState{});  // past 30 s, nothing confirms the kept setup
  unlocked->offer(kAccount, readySetup());
  read(HostSetupSource::UNLOCK);
  EXPECT_EQ(loads(), 0);
  // The offered snapshot is consumed by the read, so a second unlock cannot pick up the same one.
  EXPECT_FALSE(unlocked->held().value());
  // The unlock snapshot enters the cache as if already 10 s old: 10,000 + 19,999 = 29,999 ms is
  // still inside the window for OPERATION.
  clock->advanceBy(19'999ms);
  read(HostSetupSource::OPERATION);
  EXPECT_EQ(loads(), 0);
  clock->advanceBy(1ms);  // 30 s counting the unlock's own 10
  read(HostSetupSource::OPERATION);
  EXPECT_EQ(loads(), 1);
}

TEST_F(FamilyHostCacheTest, UnlockWithoutSnapshotFallsBackLikeKept) {
  read(HostSetupSource::UNLOCK);
  EXPECT_EQ(loads(), 1);
  read(HostSetupSource::UNLOCK);
  EXPECT_EQ(loads(), 1);  // reused: verdict and family agree
}

TEST_F(FamilyHostCacheTest, ForgetDuringALoadLeavesTheCacheEmpty) {
  // The forget arrives on the reading thread, from within the load. A non-recursive lock held
  // across the load and also taken by forgetSetup would deadlock here.
  setup->duringLoad = [&] { operations->forgetSetup(); };
  read(HostSetupSource::FULL);
  setup->duringLoad = nullptr;
  read(HostSetupSource::OPERATION);
  EXPECT_EQ(loads(), 2);
}

TEST_F(FamilyHostCacheTest, ASetupNotReadyEmptiesTheCache) {
  read(HostSetupSource::FULL);
  setup->set(FamilySetupSnapshot{});
  EXPECT_THROW(read(HostSetupSource::FULL), platform::IllegalStateError);
  setup->set(readySetup());
  read(HostSetupSource::OPERATION);
  // Three loads: the good one, the one that was not ready, and this one. Had the first setup
  // survived the failure, it would be reused at age zero and the count would stay at 2.
  EXPECT_EQ(loads(), 3);
}

TEST_F(FamilyHostCacheTest, KeptSetupBelongsToItsAccount) {
  read(HostSetupSource::FULL);
  auth->signIn("other");
  // Device key and space are the same as before, so the account id is the only thing that can keep
  // the setup from being reused.
  access->transition(SpaceReady{"other", kDeviceKey, kSpace});
  operations->read("other", HostSetupSource::OPERATION);
  EXPECT_EQ(loads(), 2);
}

TEST_F(FamilyHostCacheTest, SignOutMidReadFails) {
  // The account is signed in when the read starts and signed out when the load answers, so a check
  // made only before the load would miss it.
  setup->duringLoad = [&] { auth->signOut(); };
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { read(HostSetupSource::FULL); }), kCheckFailed);
  setup->duringLoad = [&] {
    access->transition(SpaceReady{kAccount, "new-key", kSpace});
    auth->signIn(kAccount);
  };
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { read(HostSetupSource::FULL); }), kCheckFailed);
}

// A load held at a gate on another task while the test forgets the setup: the load, begun
// before, must never store.
class FamilyHostCacheThreads : public testing::FamilyHostFixture {};

TEST_F(FamilyHostCacheThreads, ForgetWhileAGatedLoadRunsKeepsNothing) {
  // 0 means not started, 1 that the load is inside the hook, 2 that it may answer. Waiting for 1
  // before forgetting guarantees that the load began first.
  platform::MutableStateStream<int> stage{0};
  setup->duringLoad = [&] {
    stage.set(1);
    stage.waitUntil([](int s) { return s == 2; });
  };
  auto scope = platform::Scope::create();
  auto pending = scope.async([&] { return read(HostSetupSource::FULL); });
  stage.waitUntil([](int s) { return s == 1; });
  operations->forgetSetup();
  stage.set(2);
  // The forget costs the caller nothing: the gated read still returns its snapshot, and only the
  // storing is skipped.
  EXPECT_TRUE(pending.await().familyId);
  // Without this the next load would set the stage back to 1 and wait for a 2 that nobody sends.
  setup->duringLoad = nullptr;
  read(HostSetupSource::OPERATION);
  EXPECT_EQ(loads(), 2);
}

TEST_F(FamilyHostCacheThreads, ConcurrentReadsAndForgetsEndEmptyAfterTheLastForget) {
  auto scope = platform::Scope::create();
  std::vector<platform::Deferred<void>> tasks;
  // Each of the four tasks makes 25 full and 25 operation reads and forgets 10 times, whenever i
  // is a multiple of 5.
  for (int t = 0; t < 4; ++t) {
    tasks.push_back(scope.async([&] {
      for (int i = 0; i < 50; ++i) {
        read(i % 2 == 0 ? HostSetupSource::FULL : HostSetupSource::OPERATION);
        if (i % 5 == 0) operations->forgetSetup();
      }
    }));
  }
  // No load may still be running at the last forget, so the tasks are awaited first. How many
  // loads they made depends on scheduling, which is why the final check is relative to `before`.
  for (auto& task : tasks) task.await();
  operations->forgetSetup();
  const int before = loads();
  read(HostSetupSource::OPERATION);
  EXPECT_EQ(loads(), before + 1);
}

}  // namespace
}  // namespace vorla::family::family_host_operations_test
