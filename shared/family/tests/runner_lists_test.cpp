// The runner's place on the verified lists: which heads it is asked to anchor and how its
// answers are judged on a virtual clock, the proof check, the pending runner-set version and
// its settling, and the personal recipient derived from the runner's proof.
#include <gtest/gtest.h>

#include "platform/async/scope.hpp"
#include "platform/bytes/hex.hpp"
#include "shared/encryption/protocol/proof_bindings.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/family/runner/runner_lists.hpp"
#include "shared/family/runner_connection/runner_adoption.hpp"
#include "shared/family/tests/repo_fixture.hpp"
#include "shared/family/tests/runner_fakes.hpp"

namespace vorla::family::runner_lists_test {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using runner::RunnerClientFailure;
using runner::RunnerListHead;
using runner::RunnerTrust;
using runner::RunnerTrustStatus;

// Members are built in declaration order, so connection must stay declared before lists, and both
// before recipients, which takes them as arguments. lists and recipients share the one connection,
// so a script set on it steers both.
class RunnerListsTest : public RepoFixture {
 protected:
  RunnerListsTest()
      : connection(std::make_shared<ScriptedRunnerConnection>()),
        lists(std::make_shared<RunnerLists>(repo, crypto, connection)),
        recipients(connection, lists) {}

  // Takes its endpoint from the connection and its device from key id 1, the same key id the later
  // tests hand to runnerSet() and recipients.session().
  runner::RunnerClientSession session() const {
    return runner::RunnerClientSession(connection->endpoint(), accountId, FAMILY_ID,
                                       "50000000-0000-4000-8000-000000000051", 1, Bytes(32, 7),
                                       model::uuidFromBytes(AuthoredAccount::keyId(1).view()), Bytes(32, 1), "token");
  }
  // The repository produces this view through refreshAccount(), whereas viewOf() fills one by
  // hand.
  OwnAccountView ownView() {
    standIn.replace(ListKind::ACCOUNT, own, 1, me.versions);
    keepOwn();
    return repo->refreshAccount(accountId, std::nullopt);
  }
  static FamilyView viewOf(const AuthoredFamily& family) {
    FamilyView view;
    view.familyId = family.id;
    view.sync = ListSync::CURRENT;
    view.family = family.current;
    view.accounts = family.accounts;
    return view;
  }
  // For tests that call lists->views(), which is given only ids; the others pass a view from
  // viewOf() straight in.
  void publish(const AuthoredFamily& family) {
    standIn.replace(ListKind::FAMILY, familyId, 1, family.versions);
    keepFamily(family.versions);
  }
  // Runs fn on a virtual clock, advancing it 1000 ms whenever fn waits; counts the waits.
  template <class F>
  auto onClock(F fn) {
    auto clock = std::make_shared<platform::VirtualClock>();
    auto scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
    auto deferred = scope.async(std::move(fn));
    waits = 0;
    while (!deferred.isCompleted()) {
      // The 20 ms limit lets the loop look at isCompleted() again when no timer is pending, as
      // when fn finishes without another wait.
      if (clock->awaitPendingTimers(1, 20ms)) {
        clock->advanceBy(1000ms);
        // One wait is counted per 1000 ms step, so the number equals fn's delays only while none
        // is longer than that; a 2000 ms delay would count twice.
        ++waits;
      }
    }
    // An exception thrown by fn comes out here, after waits has its final value, so a test can
    // check both.
    return deferred.await();
  }
  // The runner's proof for runner n of the fixture (seed 0x40 + n), signed over the list's
  // incarnation.
  runner::RunnerProof proofOf(std::uint8_t n, std::uint32_t incarnation = 1) {
    // The same seed yields the signing pair and the encryption key. For n = 1 it is 32 bytes of
    // 0x41, the two ids are 16 bytes of 0x51 and of 0x61, and the generation is 1, so different
    // runners share no field of their entry.
    const auto signing = crypto->signSeedKeypair(Bytes(32, static_cast<std::uint8_t>(0x40 + n)));
    const encryption::RunnerEntry entry{ListBytes(Bytes(16, static_cast<std::uint8_t>(0x50 + n))),
                                        ListBytes(Bytes(16, static_cast<std::uint8_t>(0x60 + n))),
                                        ListBytes(crypto->seedKeypair(Bytes(32, static_cast<std::uint8_t>(0x40 + n))).publicKey),
                                        ListBytes(signing.publicKey), n};
    // The signature covers the incarnation and the whole entry, so changing a field of the
    // finished proof leaves a signature made for the old value.
    const Bytes signature =
        crypto->signDetached(encryption::runnerBinding(familyId, incarnation, entry), signing.secretKey);
    return runner::RunnerProof{FAMILY_ID,
                               incarnation,
                               "",
                               uuid(entry.enrollmentId),
                               uuid(entry.installationId),
                               platform::toHex(entry.x25519.view()),
                               platform::toHex(entry.ed25519.view()),
                               n,
                               platform::toHex(signature)};
  }
  // The constructor takes installation before enrollment and ed25519 before x25519, the reverse of
  // the order in proofOf(). The values are all strings, so a swap would still compile.
  static FamilyRunnerIdentity identityOf(const runner::RunnerProof& proof) {
    return FamilyRunnerIdentity(proof.installationId, proof.enrollmentId, proof.familyId, proof.generation,
                                proof.ed25519, proof.x25519);
  }
  // Reads the store anew on each call and leaves out other kinds of pending operation, so the
  // sizes checked below count runner sets alone.
  std::vector<PendingListOperation> runnerSets() {
    std::vector<PendingListOperation> out;
    for (auto& op : listStore->pending(accountId)) {
      if (op.op == "runner_set") out.push_back(op);
    }
    return out;
  }

  std::shared_ptr<ScriptedRunnerConnection> connection;
  std::shared_ptr<RunnerLists> lists;
  RunnerPersonalRecipients recipients;
  int waits = 0;
};

TEST_F(RunnerListsTest, TrustJudgesOnlyTheFamilyListsHeadsAndWaitsForALaggingRunner) {
  AuthoredFamily family = founded();
  // Two updates after the founding version make head(3) the current head.
  family.refUpdate(me);
  family.refUpdate(me);
  const OwnAccountView own = ownView();
  FamilyView view = viewOf(family);
  // Versions 1 and 2 are listed as recent, which is what lets an answer with head(2) pass for a
  // runner that lags instead of one that disagrees.
  view.family->recent = {encryption::Recent{family.head(1), std::nullopt}, encryption::Recent{family.head(2), std::nullopt}};
  const RunnerListHead ownHead = RunnerLists::listHead(ListKind::ACCOUNT, own.accountId, own.latest()->head);
  const RunnerListHead current = RunnerLists::listHead(ListKind::FAMILY, familyId, family.head(3));
  const RunnerListHead recent = RunnerLists::listHead(ListKind::FAMILY, familyId, family.head(2));
  EXPECT_EQ(current.listId, FAMILY_ID);
  EXPECT_EQ(current.listKind, 2);
  EXPECT_EQ(current.hash, platform::toHex(family.head(3).hash.view()));
  // A head for the account's own list that differs from the one sent. It must not matter, since
  // only heads of the family list are judged.
  const RunnerListHead otherOwn{1, accountId, 1, 99, std::string(64, 'a')};
  auto answer = [](std::vector<RunnerListHead> heads, RunnerTrustStatus status = RunnerTrustStatus::ANCHORED) {
    return ScriptedRunnerConnection::TrustStep(RunnerTrust{status, std::move(heads)});
  };

  struct Case {
    const char* name;
    std::vector<ScriptedRunnerConnection::TrustStep> steps;
    bool repeatLast;
    // Commands exceed waits by one in every row, because the last answer ends the loop without a
    // further wait.
    std::size_t commands;
    int waits;
    // Receives the run as a function, so each row decides whether it must return or which
    // exception it must throw.
    std::function<void(const std::function<void()>&)> expect;
  };
  const auto returns = [](const std::function<void()>& run) { EXPECT_NO_THROW(run()); };
  // Catches by hand because the exception's space has to be checked as well as its type.
  const auto conflict = [](const std::function<void()>& run) {
    try {
      run();
      ADD_FAILURE() << "no conflict";
    } catch (const ListConflictException& e) {
      EXPECT_EQ(e.space(), ListSpace::FAMILY);
    }
  };
  // A lagging runner is asked up to 30 times, with 29 waits between, before it counts as a
  // conflict. Busy or unavailable failures get 10 commands and 9 waits: nine busy answers followed
  // by a good one still succeed, while a tenth failure reaches the caller. The other rows end at
  // the first command. The head with 7 in it carries the current hash and is still refused, so a
  // matching hash alone is not enough.
  const std::vector<Case> cases{
      // Other lists' heads, the own list's included, are not examined.
      {"recent, recent, current", {answer({recent}), answer({recent}), answer({otherOwn, current})}, false, 3, 2, returns},
      {"the same recent head throughout", {answer({recent})}, true, 30, 29, conflict},
      {"an extra head of the family list", {answer({current, recent})}, false, 1, 0, conflict},
      {"a head neither current nor recent", {answer({RunnerListHead{2, FAMILY_ID, 1, 7, current.hash}})}, false, 1, 0, conflict},
      {"no family head", {answer({ownHead})}, false, 1, 0, conflict},
      {"conflict", {answer({current}, RunnerTrustStatus::CONFLICT)}, false, 1, 0, conflict},
      {"unanchored", {answer({current}, RunnerTrustStatus::UNANCHORED)}, false, 1, 0,
       [](const std::function<void()>& run) { EXPECT_THROW(run(), ListUnverifiedException); }},
      {"host busy nine times", {RunnerClientFailure::HOST_BUSY, RunnerClientFailure::HOST_BUSY,
                                RunnerClientFailure::HOST_BUSY, RunnerClientFailure::HOST_BUSY,
                                RunnerClientFailure::HOST_BUSY, RunnerClientFailure::HOST_BUSY,
                                RunnerClientFailure::HOST_BUSY, RunnerClientFailure::HOST_BUSY,
                                RunnerClientFailure::HOST_BUSY, answer({current})}, false, 10, 9, returns},
      {"unavailable every time", {RunnerClientFailure::LIST_UNAVAILABLE}, true, 10, 9,
       [](const std::function<void()>& run) {
         try {
           run();
           ADD_FAILURE() << "no failure";
         } catch (const runner::RunnerClientException& e) {
           EXPECT_EQ(e.failure(), RunnerClientFailure::LIST_UNAVAILABLE);
         }
       }},
      {"protocol", {RunnerClientFailure::PROTOCOL}, false, 1, 0,
       [](const std::function<void()>& run) { EXPECT_THROW(run(), RunnerNeedsUpdateException); }},
      {"authorization is not retried", {RunnerClientFailure::AUTHORIZATION}, false, 1, 0,
       [](const std::function<void()>& run) { EXPECT_THROW(run(), runner::RunnerClientException); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The connection is shared by all rows, so its record is cleared and its script replaced
    // before each run; otherwise the counts would add up.
    connection->sentHeads.clear();
    connection->trustSteps.assign(c.steps.begin(), c.steps.end());
    connection->repeatLast = c.repeatLast;
    c.expect([&] {
      onClock([&] {
        auto s = session();
        lists->trust(s, own, view);
        return 0;
      });
    });
    EXPECT_EQ(connection->trustCalls(), c.commands);
    EXPECT_EQ(waits, c.waits);
    // Retries repeat the same two heads, the own list first and then the family's, even after the
    // runner has answered with an older one.
    for (const auto& sent : connection->sentHeads) EXPECT_EQ(sent, (std::vector<RunnerListHead>{ownHead, current}));
  }
}

TEST_F(RunnerListsTest, ViewsCheckTheFamilyBeforeAnySyncState) {
  AuthoredFamily family = founded();
  ownView();
  publish(family);
  const auto [own, view] = lists->views(accountId, FAMILY_ID);
  EXPECT_EQ(view.familyId, familyId);
  EXPECT_EQ(own.sync, ListSync::CURRENT);
  // The account and the published list are unchanged; the other family id alone makes this throw.
  EXPECT_THROW(lists->views(accountId, OTHER_ID), ListUnverifiedException);
}

TEST_F(RunnerListsTest, TheProofMustNameTheAttestedRunnerExactly) {
  AuthoredFamily family = founded();
  ownView();
  publish(family);
  const auto [own, view] = lists->views(accountId, FAMILY_ID);
  const runner::RunnerProof proof = proofOf(1);
  connection->proof = proof;
  const FamilyRunnerIdentity identity = identityOf(proof);
  auto s = session();
  EXPECT_EQ(lists->proof(accountId, s, identity, view), proof);
  EXPECT_EQ(connection->lastGenesisHash, platform::toHex(family.head(1).hash.view()));

  // Everything but the generation still matches the identity, which stays at 1, so this one field
  // causes the mismatch.
  runner::RunnerProof later = proof;
  later.generation = 2;
  connection->proof = later;
  EXPECT_THROW(lists->proof(accountId, s, identity, view), RunnerProofMismatchException);
  // The altered proof can stay in place, because the fake throws a set failure before it looks at
  // the proof. PROTOCOL is turned into the update exception, while UNAVAILABLE below arrives as
  // the client exception.
  connection->proofFailure = RunnerClientFailure::PROTOCOL;
  EXPECT_THROW(lists->proof(accountId, s, identity, view), RunnerNeedsUpdateException);
  connection->proofFailure = RunnerClientFailure::UNAVAILABLE;
  EXPECT_THROW(lists->proof(accountId, s, identity, view), runner::RunnerClientException);
}

TEST_F(RunnerListsTest, APendingRunnerSetIsSentAgainUntilTheListMovesAndSettleDropsWhatTheListReached) {
  AuthoredFamily family = founded();
  ownView();
  const FamilyView view = viewOf(family);
  const std::string deviceKeyId = model::uuidFromBytes(AuthoredAccount::keyId(1).view());
  const runner::RunnerProof proof = proofOf(1);

  const SignedVersion first = lists->runnerSet(accountId, deviceKeyId, Bytes(32, 1), view, proof);
  // Reused without signing: another device seed would not even verify, and nothing is stored.
  const auto writes = listStore->writeCount();
  EXPECT_EQ(lists->runnerSet(accountId, deviceKeyId, Bytes(32, 9), view, proof), first);
  EXPECT_EQ(listStore->writeCount(), writes);
  ASSERT_EQ(runnerSets().size(), 1u);
  EXPECT_EQ(runnerSets()[0].incarnation, 1u);
  // Applying the pending version to the view shows that it is a valid next version and that it
  // names the runner from the proof.
  EXPECT_EQ(repo->verifyNextFamily(view, first).state.runner, RunnerLists::entryOf(proof));

  // Another runner: the pending version no longer names it and is replaced.
  const runner::RunnerProof second = proofOf(2);
  const SignedVersion other = lists->runnerSet(accountId, deviceKeyId, Bytes(32, 1), view, second);
  EXPECT_NE(other, first);
  // Still one entry: the new version took the place of the old one and was not queued beside it.
  ASSERT_EQ(runnerSets().size(), 1u);
  EXPECT_EQ(runnerSets()[0].version, other);

  // The list moved on: the pending bytes no longer chain to the head.
  family.refUpdate(me);
  const FamilyView moved = viewOf(family);
  const SignedVersion fresh = lists->runnerSet(accountId, deviceKeyId, Bytes(32, 1), moved, second);
  EXPECT_NE(fresh, other);
  // The list now stands at version 2, so the new bytes must link to head(2); the earlier ones were
  // made on top of head(1).
  EXPECT_EQ(codec.link(fresh).prevHash, family.head(2).hash);

  struct Case {
    const char* name;
    SignedVersion version;
    std::uint32_t incarnation;
    bool kept;
  };
  // The moved list is at version 2 of incarnation 1. fresh would be version 3 and is still wanted;
  // versions[1] counts from zero and is version 2 itself, already reached. The last row uses fresh
  // again, so its incarnation 0 is the only reason to drop it.
  const std::vector<Case> cases{
      {"the head's seq + 1", fresh, 1, true},
      {"the head's seq", family.versions[1], 1, false},
      {"an older incarnation", fresh, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces a runner set already pending for this list: one is left over from runnerSet() in
    // the first row and from the kept row in the second, yet the expected counts are 1 and 0.
    listStore->putPending(accountId, PendingListOperation{"runner_set", ListKind::FAMILY, familyId, c.incarnation,
                                                          c.version, platform::OrderedJson::object()});
    lists->settle(accountId, moved);
    EXPECT_EQ(runnerSets().size(), c.kept ? 1u : 0u);
  }
}

TEST_F(RunnerListsTest, ThePersonalRecipientComesFromTheProofForTheLatestOwnVersion) {
  ownView();
  const auto identity = identityOf(proofOf(1));
  const FamilyDeviceIdentity device{accountId, uuid(AuthoredAccount::personalSpaceId()),
                                    model::uuidFromBytes(AuthoredAccount::keyId(1).view()), Bytes(32, 1)};
  const auto s = recipients.session(accountId, identity, device, "token");
  EXPECT_EQ(s.endpoint, connection->endpoint());
  EXPECT_EQ(s.runnerPublicKey, platform::fromHex(identity.encryptionPublicKey));
  EXPECT_EQ(s.generation, 1);
  // The incarnation 0 given here is overwritten by the fake with the one the caller asks for.
  connection->personalProof = runner::RunnerPersonalRecipientProof{
      accountId, 0, "70000000-0000-4000-8000-000000000007", std::string(64, 'b'), identity.enrollmentId,
      uuid(AuthoredAccount::personalSpaceId()), "00"};
  // Of the proof's values the recipient keeps the account, the id and the hash that follows it.
  EXPECT_EQ(recipients.personalRecipient(s),
            (runner::RunnerPersonalRecipient{accountId, "70000000-0000-4000-8000-000000000007", std::string(64, 'b')}));
  // The proof from above is still set, but the failure takes precedence over it.
  connection->personalProofFailure = RunnerClientFailure::PROTOCOL;
  EXPECT_THROW(recipients.personalRecipient(s), RunnerNeedsUpdateException);
  // One call for each personalRecipient(): opening the session asked for no proof, and the failed
  // request, which the fake counts before throwing, was not repeated.
  EXPECT_EQ(connection->personalProofCalls, 2);
}

}  // namespace
}  // namespace vorla::family::runner_lists_test
