/*
 * Drives the host operations that change something: founding a family, connecting to a host,
 * replacing it, and proposing, approving or revoking the personal grant. Each test bends one part
 * of the ready state the fixture sets up, hands an operation the snapshot a caller last saw, then
 * checks the returned snapshot or the failure's type and message. The call logs matter as much as
 * the results, because they show whether a refusal came before or after the runner was asked to
 * change anything. The last two tests run the operation in a scope and move the virtual clock by
 * hand, since the revoke pauses between reloads.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "shared/family/tests/family_host_fixture.hpp"

namespace vorla::family::family_host_actions_test {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// Snapshots built here are only what the caller believes. The scripted collaborators hold the
// present state, so a test can make the two disagree by changing just one side.
class FamilyHostActionsTest : public testing::FamilyHostFixture {
 protected:
  // What the device shows before it connects: the runner names the host, no saved connection.
  RunnerSettingsSnapshot notConnected() {
    RunnerSettingsSnapshot snapshot = baseSnapshot();
    snapshot.identity = host;
    return snapshot;
  }
  // The grant names the same `host` as the snapshot's identity. A test that needs a mismatch
  // overwrites personalAccess afterwards.
  RunnerSettingsSnapshot connectedWith(const std::string& grantState) {
    RunnerSettingsSnapshot snapshot = notConnected();
    snapshot.connected = true;
    snapshot.personalAccess = personalGrant(host, grantState);
    return snapshot;
  }
  // Logs are never cleared here, so this covers everything since the fixture was built, including
  // earlier passes of a loop. Scripting the setup with set() leaves no entry, and calls on the
  // connection are not looked at.
  void expectNothingCalled() {
    EXPECT_TRUE(setup->log.calls().empty());
    EXPECT_TRUE(runner->log.calls().empty());
    EXPECT_TRUE(family->log.calls().empty());
    EXPECT_EQ(sessions->calls.load(), 0);
  }
};

// ---- createFamily.

TEST_F(FamilyHostActionsTest, CreateFamilyWithAFamilyFailsBeforeAnyCall) {
  // baseSnapshot already names kFamily, and so does the scripted setup.
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { operations->createFamily(baseSnapshot()); }), kCheckFailed);
  expectNothingCalled();
}

// The family's state is read again at once (so that what follows it learns of the family now);
// a read that fails leaves it stale for the next reader, and the founding still succeeds.
TEST_F(FamilyHostActionsTest, CreateFamilyKeepsTheNewSetupAndReadsItBack) {
  // Both passes share one fixture, so each clears the logs and puts the account back to having no
  // family before it founds one.
  for (const bool readFails : {false, true}) {
    SCOPED_TRACE(readFails ? "the family state's read fails" : "the family state is read");
    family->log.clear();
    setup->log.clear();
    family->refreshFails = readFails;
    setup->set(readySetup(std::nullopt));
    // The new family exists but is not ready and needs a host, which is what familyNeedsHost must
    // show in the result.
    setup->created = readySetup(kFamily, false, true);
    // Generation 0 with no identity is the runner status of a family that has no host yet.
    runner->runnerStatus = FamilyRunnerStatus{kFamily, 0, std::nullopt, false};
    RunnerSettingsSnapshot without;
    without.accountId = kAccount;
    auto created = operations->createFamily(without);
    EXPECT_EQ(created.familyId, kFamily);
    EXPECT_TRUE(created.familyNeedsHost);
    const std::vector<std::string> read{"refresh account"};
    const std::vector<std::string> readThenStale{"refresh account", "invalidate account"};
    // A failed read still logs its refresh; the invalidate entry follows it only in that case.
    EXPECT_EQ(family->log.calls(), readFails ? readThenStale : read);
    EXPECT_EQ(setup->log.calls(), std::vector<std::string>{"createFamily"});  // the re-read loaded nothing
  }
}

TEST_F(FamilyHostActionsTest, CreateFamilySignedOutFailsBeforeAnyCall) {
  setup->set(readySetup(std::nullopt));
  RunnerSettingsSnapshot without;
  without.accountId = kAccount;
  // Snapshot and setup both lack a family, as in the successful founding, so the sign-out is what
  // sets this case apart.
  auth->signOut();
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { operations->createFamily(without); }), kCheckFailed);
  expectNothingCalled();
}

// ---- connect.

TEST_F(FamilyHostActionsTest, ConnectRefusesASnapshotThatNoLongerFits) {
  struct Case {
    const char* name;
    RunnerSettingsSnapshot snapshot;
    // Chooses the expected failure: an absent id is an IllegalArgumentError with kNull, while a
    // present but unfit state is an IllegalStateError with kCheckFailed.
    bool missing;
  };
  RunnerSettingsSnapshot connected = connectedWith("approved");
  RunnerSettingsSnapshot replacing = notConnected();
  replacing.replacementIdentity = next;
  RunnerSettingsSnapshot waiting = notConnected();
  waiting.familyReady = false;
  RunnerSettingsSnapshot familyless = notConnected();
  familyless.familyId.reset();
  const Case cases[] = {
      {"already connected", connected, false},
      {"replacement pending", replacing, false},
      {"family neither ready nor waiting for a host", waiting, false},
      {"no family id", familyless, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.missing) {
      EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { operations->connect(c.snapshot); }), kNull);
    } else {
      EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { operations->connect(c.snapshot); }), kCheckFailed);
    }
  }
  // Checked once after the loop: the logs add up over all the cases, so one stray call in any of
  // them fails here.
  expectNothingCalled();
}

TEST_F(FamilyHostActionsTest, ConnectToADifferentPreparedHostNeverAllows) {
  // The snapshot names `host` but the runner prepares `next`. The mismatch can only be seen after
  // prepareConnection, hence one such call, and it must stop the flow before allowFamily.
  runner->prepared = next;
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { operations->connect(notConnected()); }), kCheckFailed);
  EXPECT_EQ(runner->log.count("prepareConnection"), 1);
  EXPECT_EQ(runner->log.count("allowFamily"), 0);
}

TEST_F(FamilyHostActionsTest, ConnectChecksTheCurrentSetupFamily) {
  // The snapshot still says kFamily while the setup has moved to another family, so the refusal
  // must come before the runner prepares anything.
  setup->set(readySetup(kOtherFamily));
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { operations->connect(notConnected()); }), kCheckFailed);
  EXPECT_EQ(runner->log.count("prepareConnection"), 0);
}

TEST_F(FamilyHostActionsTest, ConnectEndsWithAFullReadOnlyWhenTheFamilyNeededAHost) {
  struct Case {
    const char* name;
    bool needsHost;
    int loadsAfterConnect;
  };
  const Case cases[] = {{"ready family: operation read", false, 0}, {"family waiting for a host: full read", true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Exactly one of the two flags is set in each pass: the first gives ready and no host needed,
    // the second not ready and host needed.
    setup->set(readySetup(kFamily, !c.needsHost, c.needsHost));
    runner->prepared = host;
    // Forgets the connection that onAllow saved in the previous pass; otherwise the second pass
    // would start out connected and stop at the ASSERT below.
    runner->endpointFor.reset();
    // Stands in for the connection being saved once the family is allowed, so that the read after
    // connecting can find it.
    runner->onAllow = [&](const FamilyRunnerIdentity& identity) { runner->endpointFor = identity; };
    runner->grant = std::optional(personalGrant(host, "approved"));
    RunnerSettingsSnapshot shown = operations->read(kAccount, HostSetupSource::FULL);
    ASSERT_FALSE(shown.connected);
    // The full read above loads the setup too, so only the difference from here on belongs to
    // connect.
    const int before = loads();
    auto after = operations->connect(shown);
    EXPECT_TRUE(after.connected);
    EXPECT_EQ(loads() - before, c.loadsAfterConnect);
    EXPECT_EQ(runner->allowed.back(), host);
  }
}

TEST_F(FamilyHostActionsTest, ConnectWithoutAKnownIdentityTakesThePreparedOne) {
  runner->prepared = host;
  // This snapshot has no identity, so there is nothing to compare the prepared one with, and it is
  // accepted as it comes.
  RunnerSettingsSnapshot shown = baseSnapshot();
  operations->connect(shown);
  EXPECT_EQ(runner->allowed, std::vector<FamilyRunnerIdentity>{host});
}

TEST_F(FamilyHostActionsTest, AccountSwitchDuringAllowFailsAfterTheChange) {
  runner->prepared = host;
  // The account changes while allowFamily is running. The failure therefore arrives after the
  // runner was changed, and a caller must not take it to mean that nothing happened.
  runner->onAllow = [&](const FamilyRunnerIdentity&) { auth->signIn("other"); };
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { operations->connect(notConnected()); }), kCheckFailed);
  EXPECT_EQ(runner->log.count("allowFamily"), 1);
}

// ---- replace.

TEST_F(FamilyHostActionsTest, ReplaceAcceptsTheOldOrTheNewIdentityInTheStatus) {
  // The identities the runner offers. The replacement has to be among them, as the refusal cases
  // in the next test show.
  connection->identities = {next};
  RunnerSettingsSnapshot shown = notConnected();
  shown.replacementIdentity = next;
  struct Case {
    const char* name;
    std::optional<FamilyRunnerIdentity> statusIdentity;
    std::int64_t generation;
  };
  // The generation goes with the identity: 1 for `host`, 2 for `next`. Both must pass, so a
  // replacement still goes through when the status already names the new host.
  const Case cases[] = {{"status still names the old host", host, 1},
                        {"status names the replacement already", next, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The check compares the whole list, so the entry from the previous pass has to go.
    runner->allowed.clear();
    runner->runnerStatus = FamilyRunnerStatus{kFamily, c.generation, c.statusIdentity, true};
    operations->replace(shown);
    EXPECT_EQ(runner->allowed, std::vector<FamilyRunnerIdentity>{next});
  }
}

TEST_F(FamilyHostActionsTest, ReplaceRefusesAnotherStatusOrAnUnconfirmedReplacement) {
  RunnerSettingsSnapshot shown = notConnected();
  shown.replacementIdentity = next;
  struct Case {
    const char* name;
    std::vector<FamilyRunnerIdentity> offered;
    FamilyRunnerStatus status;
  };
  // Each case breaks one condition. The third host shares generation 1 with `host` but has other
  // ids, so a matching generation is not enough; the last names the right host at generation 0
  // instead of 1, so a matching identity is not enough either.
  const Case cases[] = {
      {"runner offers nothing", {}, FamilyRunnerStatus{kFamily, 1, host, true}},
      {"runner offers another identity", {hostIdentity(kFamily, 2, '3')}, FamilyRunnerStatus{kFamily, 1, host, true}},
      {"status names a third host", {next}, FamilyRunnerStatus{kFamily, 1, hostIdentity(kFamily, 1, '4'), true}},
      {"status a generation behind", {next}, FamilyRunnerStatus{kFamily, 0, host, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    connection->identities = c.offered;
    runner->runnerStatus = c.status;
    EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { operations->replace(shown); }), kCheckFailed);
  }
  EXPECT_EQ(runner->log.count("allowFamily"), 0);
}

TEST_F(FamilyHostActionsTest, ReplaceRequiresBothIdentities) {
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { operations->replace(notConnected()); }), kNull);
  expectNothingCalled();
}

// ---- The personal grant.

TEST_F(FamilyHostActionsTest, ProposalWithoutAskingOpensNoSession) {
  // The runner answers that there is no grant. Without asking, that gives an empty proposal and no
  // session.
  runner->grant = std::optional<FamilyRunnerPersonalAccess>{};
  EXPECT_FALSE(operations->personalProposal(connectedWith("pending"), false));
  EXPECT_EQ(sessions->calls.load(), 0);
  runner->grant = std::optional(personalGrant(host, "pending"));
  EXPECT_EQ(operations->personalProposal(connectedWith("pending"), true), personalGrant(host, "pending"));
  // The count runs over both calls, so 1 means that only the asking call opened a session.
  EXPECT_EQ(sessions->calls.load(), 1);
  EXPECT_EQ(runner->log.count("personalRecipient"), 1);
}

TEST_F(FamilyHostActionsTest, ProposalNeedsAConnectedSnapshot) {
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { operations->personalProposal(notConnected(), true); }),
            kCheckFailed);
  // baseSnapshot has no identity at all, which fails as a missing value; notConnected has one and
  // fails on its state instead.
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { operations->personalProposal(baseSnapshot(), true); }),
            kNull);
  expectNothingCalled();
}

TEST_F(FamilyHostActionsTest, ApproveUsesTheSessionTokenAndReadsBack) {
  // The runner reports an approved grant while the snapshot passed in says pending, so an approved
  // result can only come from reading back.
  connectedAndApproved();
  auto after = operations->approvePersonal(connectedWith("pending"));
  EXPECT_EQ(runner->approvedWithToken, "access-token");
  EXPECT_EQ(sessions->calls.load(), 1);
  EXPECT_TRUE(after.personalAccess && after.personalAccess->approved());
}

TEST_F(FamilyHostActionsTest, ApproveRefusesAGrantOfAnotherHostOrSession) {
  RunnerSettingsSnapshot otherGrant = connectedWith("pending");
  otherGrant.personalAccess = personalGrant(next, "pending");
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { operations->approvePersonal(otherGrant); }), kCheckFailed);
  // The fixture gives the session the enrollment of `host`. Here the grant fits and only the
  // session belongs to another enrollment.
  sessions->enrollmentId = next.enrollmentId;
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { operations->approvePersonal(connectedWith("pending")); }),
            kCheckFailed);
  EXPECT_EQ(runner->log.count("approvePersonal"), 0);
}

TEST_F(FamilyHostActionsTest, AllowAfterConnectingApprovesOnlyAPendingGrant) {
  connectedAndApproved();
  RunnerSettingsSnapshot replacing = connectedWith("pending");
  replacing.replacementIdentity = next;
  RunnerSettingsSnapshot noGrant = notConnected();
  noGrant.connected = true;
  // Each snapshot misses one condition for approval: a grant still pending, no replacement under
  // way, a grant at all, a connection. They must come back equal to what went in.
  for (const auto& unchanged : {connectedWith("approved"), replacing, noGrant, notConnected()}) {
    EXPECT_EQ(allowAfterConnecting(*operations, unchanged), unchanged);
  }
  EXPECT_EQ(runner->log.count("approvePersonal"), 0);
  auto approved = allowAfterConnecting(*operations, connectedWith("pending"));
  EXPECT_EQ(runner->log.count("approvePersonal"), 1);
  EXPECT_TRUE(approved.personalAccess->approved());
}

TEST_F(FamilyHostActionsTest, RevokeRefusesAGrantNotApproved) {
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { operations->revokePersonal(connectedWith("pending")); }),
            kCheckFailed);
  expectNothingCalled();
}

TEST_F(FamilyHostActionsTest, RevokeFailureCountsAsDoneOnlyWhenNoApprovedGrantRemains) {
  runner->endpointFor = host;
  // Every revoke in the loop fails with "offline"; what the follow-up read finds decides whether
  // that failure is reported.
  runner->revokeFailure = std::make_exception_ptr(platform::IoError("offline"));
  struct Case {
    const char* name;
    testing::ScriptedHostRunner::GrantStep followUp;
    bool propagates;
  };
  const Case cases[] = {
      {"no grant left", std::optional<FamilyRunnerPersonalAccess>{}, false},
      {"grant revoked", std::optional(personalGrant(host, "revoked")), false},
      {"still approved", std::optional(personalGrant(host, "approved")), true},
      {"follow-up read failing", std::make_exception_ptr(platform::IoError("still offline")), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The queued step answers the read that follows the failed revoke. The pending grant set next
    // answers later reads, which is why the result holds a grant even in the "no grant left" case.
    runner->queueGrants({c.followUp});
    runner->grant = std::optional(personalGrant(host, "pending"));
    if (c.propagates) {
      // The revoke's own failure is reported, even when the follow-up read fails with "still
      // offline".
      EXPECT_EQ(failureOf<platform::IoError>([&] { operations->revokePersonal(connectedWith("approved")); }),
                "offline");
    } else {
      auto after = operations->revokePersonal(connectedWith("approved"));
      EXPECT_TRUE(after.connected);
      EXPECT_FALSE(after.personalAccess->approved());
    }
  }
}

TEST_F(FamilyHostActionsTest, RevokeCancellationPropagatesWithoutAFollowUpRead) {
  // Unlike the IoError above, a cancellation must not be settled by looking at the grant, so no
  // personalAccess call may follow it.
  runner->revokeFailure = std::make_exception_ptr(platform::CancellationError());
  EXPECT_THROW(operations->revokePersonal(connectedWith("approved")), platform::CancellationError);
  EXPECT_EQ(runner->log.count("personalAccess"), 0);
}

TEST_F(FamilyHostActionsTest, RevokeReloadsASecondTimeOneSecondAfterAFailedRead) {
  runner->endpointFor = host;
  runner->grant = std::optional(personalGrant(host, "pending"));
  std::atomic<int> failing{1};
  setup->duringLoad = [&] {
    // fetch_sub returns the old value: the first load sees 1 and throws, the second sees 0 and
    // goes through.
    if (failing.fetch_sub(1) > 0) throw platform::IoError("load failed");
  };
  auto scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  // The revoke waits on the virtual clock, so it runs in the scope while the test thread stays
  // free to advance the time.
  auto pending = scope.async([&] { return operations->revokePersonal(connectedWith("approved")); });
  // Waits until the pause has set its timer. Advancing earlier could move the clock before there
  // is anything to wake.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  EXPECT_EQ(loads(), 1);
  // 999 ms is one short of the fixture's 1 s pause, so no second load may have started; the next
  // millisecond completes it.
  clock->advanceBy(999ms);
  EXPECT_EQ(loads(), 1);
  clock->advanceBy(1ms);
  auto after = pending.await();
  EXPECT_EQ(loads(), 2);
  EXPECT_FALSE(after.personalAccess->approved());
}

TEST_F(FamilyHostActionsTest, RevokeReloadFailingTwiceReportsTheSecondFailure) {
  runner->grant = std::optional(personalGrant(host, "pending"));
  // The count already includes the running load, so the messages read "load failed 1" and then
  // "load failed 2", which tells the two failures apart.
  setup->duringLoad = [&] { throw platform::IoError("load failed " + std::to_string(loads())); };
  auto scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  auto pending = scope.async([&] { return operations->revokePersonal(connectedWith("approved")); });
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(1s);
  EXPECT_EQ(failureOf<platform::IoError>([&] { pending.await(); }), "load failed 2");
  EXPECT_EQ(loads(), 2);
}

}  // namespace
}  // namespace vorla::family::family_host_actions_test
