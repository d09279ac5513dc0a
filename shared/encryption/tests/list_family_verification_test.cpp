/*
 * Signs list versions and feeds them to RecipientListVerifier, then checks either the verified
 * result or the error code of the refusal. The family tests start from a genesis and chain each
 * new version onto the last accepted one, because a version is judged against its verified
 * predecessor. Both family and agent checks also read the shared `accounts` chains, which hold the
 * devices and heads that signers and members refer to. Advancing an account changes its current
 * head for the rest of that test, so the order of head reads and advances matters. Refused
 * versions are mostly valid ones with one thing altered, which ties each error code to one rule.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>

#include "shared/encryption/protocol/recipient_list_verifier.hpp"
#include "shared/encryption/tests/list_fixtures.hpp"

namespace vorla::encryption::list_family_verification_test {
namespace {

using testing::filledBytes;
using testing::idOf;
using testing::listErrorOf;

// Seed of the key pair behind an invitation: the authorization carries its signing key, and the
// acceptance is signed with its pair. It differs from the device seeds used here (1 to 3 and 11 to
// 13), so an acceptance signed by a device fails its proof.
constexpr std::uint8_t kInvitationSeed = 70;

// Accounts 1, 2 and 3, each with its own device n, verified from genesis.
class FamilyVerificationTest : public testing::ListFixture {
 protected:
  // The same n seeds account, device and signing pair, so signingPair(n) signs for account n. Body
  // and signed version are both kept because nextBody needs the two to build a successor.
  FamilyVerificationTest() : verifier(codec) {
    for (std::uint8_t n = 1; n <= 3; ++n) {
      Body genesis = accountGenesis(n, n);
      accountBodies[n] = genesis;
      accountVersions[n] = sign(genesis, signingPair(n));
      accounts.insert(verifier.genesisChain(accountVersions[n], std::nullopt));
    }
  }

  // Reads the head from `accounts` at the time of the call, so the result changes after
  // advanceAccount(n). The lookup is dereferenced unchecked: account n must have a chain at
  // incarnation 1.
  Head accountHead(std::uint8_t n) { return accounts.get(accountId(n), 1)->latest().head; }

  // Account n gains device 10 + n: its chain grows and gets a new head.
  Head advanceAccount(std::uint8_t n) {
    // For n = 1 this adds device 11. The device number depends on n alone, so a second call for
    // the same account in one test would push the same device again.
    Body body = nextBody(accountBodies[n], accountVersions[n], Change::DEVICE_ADD);
    const Device added = device(static_cast<std::uint8_t>(10 + n));
    std::get<AccountState>(body.state).devices.push_back(added);
    // The new device proves its key by signing its own binding, while the version itself is signed
    // by the existing device n.
    body.evidence.devicePop = pop(signingPair(static_cast<std::uint8_t>(10 + n)),
                                  deviceBinding(body.listId, 1, added));
    // Body and version are replaced together so that a later nextBody builds on the version just
    // signed. The extended chain has to be inserted before accountHead reads it.
    accountBodies[n] = body;
    accountVersions[n] = sign(body, signingPair(n));
    accounts.insert(verifier.extendChain(*accounts.get(accountId(n), 1), accountVersions[n], std::nullopt));
    return accountHead(n);
  }

  // Must equal the list id that familyBody produces, since authorization and acceptance are bound
  // to it; GenesisRules checks that the two agree.
  ListBytes familyId() { return idOf(1, 0xc0); }

  // A version signed by member `signer`'s device.
  Body byMember(Body body, std::uint8_t signer) {
    // Fills in only who claims to sign. The key that really signs is passed separately to accept
    // or refusal, so the two can be made to disagree: byMember(body, 1) with signingPair(2) yields
    // "bad_signature".
    body.signerKind = SignerKind::DEVICE;
    body.signerKeyId = device(signer).keyId;
    body.evidence.signerAccount = accountId(signer);
    return body;
  }

  // Keeps the body and signed version next to the verified family: the first two are needed to
  // derive a successor, the third is the `prev` it is verified against.
  struct Accepted {
    Body body;
    SignedVersion version;
    VerifiedFamily family;
  };

  // A refusal escapes as an exception, so a setup step that should be valid fails the test on the
  // spot. Verification uses `accounts` as it stands at the call.
  Accepted accept(const std::optional<VerifiedFamily>& prev, const Body& body, const SigningKeyPair& pair) {
    const SignedVersion version = sign(body, pair);
    return Accepted{body, version, verifier.verifyFamily(prev, version, accounts)};
  }
  // Same path as accept, but the error is caught and returned as its code, so an accepted and a
  // refused body can be compared under equal conditions.
  std::string refusal(const std::optional<VerifiedFamily>& prev, const Body& body, const SigningKeyPair& pair) {
    const SignedVersion version = sign(body, pair);
    return listErrorOf([&] { (void)verifier.verifyFamily(prev, version, accounts); });
  }

  // Account 1's device signs, so the tests list member 1 with a real head. Incarnation 2 is what
  // lets a genesis carry pending members.
  Accepted genesis(std::vector<Member> members, std::uint32_t incarnation = 1) {
    return accept(std::nullopt, byMember(familyBody(std::move(members), incarnation), 1), signingPair(1));
  }

  // The previous state is carried over unchanged, and the caller edits it to fit `change`. A
  // MEMBER_REMOVE left unedited, for instance, is refused with "state_mismatch".
  Body next(const Accepted& prev, Change change) { return nextBody(prev.body, prev.version, change); }
  // Returns a reference into `body`, so edits land in the version to be signed; std::get throws if
  // the body holds another kind of state.
  static FamilyState& stateOf(Body& body) { return std::get<FamilyState>(body.state); }

  // The evidence of inviting account `invitee` at its current head, authorised by member 1's
  // device at `authHead`.
  void invite(Body& body, std::uint8_t invitee, const Head& authHead, std::uint8_t invitation = 9) {
    // The signature starts empty and is filled from message() once the other fields are set.
    // `authHead` is a parameter so that tests can date the authorization to an earlier family
    // version than the one being extended.
    Authorization a{familyId(), idOf(invitation, 0x70), signingKey(kInvitationSeed), accountId(1), device(1).keyId,
                    authHead, ListBytes()};
    a.signature = pop(signingPair(1), a.message());
    // The acceptance repeats the invitation id and pins the invitee's current head. That head must
    // match the reference memberAdd stores, so the account must not advance between the two reads.
    Acceptance c{familyId(), a.invitationId, accountId(invitee), accountHead(invitee), ListBytes()};
    c.signature = pop(signingPair(kInvitationSeed), c.message());
    body.evidence.authorization = a;
    body.evidence.acceptance = c;
  }

  // Adds member `invitee` after `prev`, signed by member 1.
  Body memberAdd(const Accepted& prev, std::uint8_t invitee, const Head& authHead, std::uint8_t invitation = 9) {
    Body body = byMember(next(prev, Change::MEMBER_ADD), 1);
    auto& members = stateOf(body).members;
    members.push_back(member(invitee, accountHead(invitee)));
    // Keeps members ordered by account id. Later tests rely on the position: with members 1 and 2,
    // member 2 sits at index 1 and is the one pop_back() removes.
    std::sort(members.begin(), members.end(),
              [](const Member& x, const Member& y) { return x.accountId.compareTo(y.accountId) < 0; });
    invite(body, invitee, authHead, invitation);
    return body;
  }

  // `count` skippable versions after `from`, signed by member 1.
  Accepted skip(Accepted from, std::size_t count) {
    // Each round builds on the family accepted in the round before, so the sequence number rises
    // by `count`: from seq 1, 255 rounds end at seq 256. A count of zero returns `from` as it was.
    for (std::size_t i = 0; i < count; ++i) from = accept(from.family, byMember(next(from, Change::SKIPPABLE), 1), signingPair(1));
    return from;
  }

  RecipientListVerifier verifier;
  // Passed to every family and agent verification. Tests that empty it or replace a chain in it
  // save a copy first and restore it before going on.
  AccountChains accounts;
  // Latest body of account n, paired with the signed version under the same key in
  // accountVersions; the two must move together.
  std::map<std::uint8_t, Body> accountBodies;
  std::map<std::uint8_t, SignedVersion> accountVersions;
};

TEST_F(FamilyVerificationTest, GenesisRules) {
  const Accepted g = genesis({member(1, accountHead(1))});
  ASSERT_EQ(g.family.recent.size(), 1u);
  // The window of recent versions starts with the genesis itself, which consumed no invitation.
  EXPECT_EQ(g.family.recent[0], (Recent{g.family.head, std::nullopt}));
  EXPECT_EQ(g.family.listId, familyId());

  // The same member list is refused at incarnation 1 and accepted at incarnation 2, so the
  // incarnation alone decides whether a pending member may appear in a genesis.
  const std::vector<Member> withPending{member(1, accountHead(1)), member(2, Head::PENDING)};
  EXPECT_EQ(refusal(std::nullopt, byMember(familyBody(withPending, 1), 1), signingPair(1)), "state_mismatch");
  EXPECT_NO_THROW(genesis(withPending, 2));

  // Incarnation 2 does not admit a second member with a real head; beyond the signer, members have
  // to start out pending.
  const std::vector<Member> twoReal{member(1, accountHead(1)), member(2, accountHead(2))};
  EXPECT_EQ(refusal(std::nullopt, byMember(familyBody(twoReal, 2), 1), signingPair(1)), "state_mismatch");

  Body withRunner = byMember(familyBody({member(1, accountHead(1))}), 1);
  stateOf(withRunner).runner = runner(1);
  EXPECT_EQ(refusal(std::nullopt, withRunner, signingPair(1)), "state_mismatch");

  Body runnerSigned = familyBody({member(1, accountHead(1))});
  runnerSigned.signerKind = SignerKind::RUNNER;
  EXPECT_EQ(refusal(std::nullopt, runnerSigned, runnerPair(1)), "signer_not_allowed");
  Body recoverySigned = byMember(familyBody({member(1, accountHead(1))}), 1);
  recoverySigned.signerKind = SignerKind::RECOVERY;
  EXPECT_EQ(refusal(std::nullopt, recoverySigned, recoveryPair()), "signer_not_allowed");

  Body notGenesis = byMember(familyBody({member(1, accountHead(1))}), 1);
  // Sequence, previous hash, change and change code are set together to make a consistent later
  // version, so what is refused is the absence of a predecessor.
  notGenesis.seq = 2;
  notGenesis.prevHash = filledBytes(32, 1);
  notGenesis.change = Change::MEMBER_REMOVE;
  notGenesis.changeCode = code(Change::MEMBER_REMOVE);
  EXPECT_EQ(refusal(std::nullopt, notGenesis, signingPair(1)), "genesis_expected");
  EXPECT_EQ(refusal(g.family, byMember(familyBody({member(1, accountHead(1))}), 1), signingPair(1)),
            "unexpected_genesis");
}

TEST_F(FamilyVerificationTest, SignerChecks) {
  const Accepted g = genesis({member(1, accountHead(1))});
  // Account 3 is verified and the signature matches its device, which leaves membership as the
  // only fault.
  EXPECT_EQ(refusal(g.family, byMember(next(g, Change::SKIPPABLE), 3), signingPair(3)), "not_a_member");
  EXPECT_EQ(refusal(g.family, byMember(next(g, Change::SKIPPABLE), 1), signingPair(2)), "bad_signature");
  Body strangeDevice = byMember(next(g, Change::SKIPPABLE), 1);
  // The signature fits the named key, but device 2 does not belong to account 1, so the lookup
  // fails before the signature could count.
  strangeDevice.signerKeyId = device(2).keyId;
  EXPECT_EQ(refusal(g.family, strangeDevice, signingPair(2)), "signer_unknown");
  // Without byMember the evidence names no signer account, so there is nothing to look the device
  // up in.
  Body noAccount = next(g, Change::SKIPPABLE);
  EXPECT_EQ(refusal(g.family, noAccount, signingPair(1)), "evidence_missing");

  // Without the signer's account chain its state is unknown.
  AccountChains saved = accounts;
  accounts = AccountChains();
  EXPECT_EQ(refusal(g.family, byMember(next(g, Change::SKIPPABLE), 1), signingPair(1)), "account_state_unknown");
  accounts = saved;

  // A pending member cannot sign.
  const Accepted pending = genesis({member(1, accountHead(1)), member(2, Head::PENDING)}, 2);
  EXPECT_EQ(refusal(pending.family, byMember(next(pending, Change::SKIPPABLE), 2), signingPair(2)),
            "pending_member");

  // Chain faults come before any signer check.
  Body skipsOne = byMember(next(g, Change::SKIPPABLE), 3);
  // Seq 3 after seq 1 leaves a gap. The signer is also no member and pair 9 is not its key, so
  // getting "seq_not_next" proves the order of the checks.
  skipsOne.seq = 3;
  EXPECT_EQ(refusal(g.family, skipsOne, signingPair(9)), "seq_not_next");
}

TEST_F(FamilyVerificationTest, MemberAdditionWithItsInvitation) {
  const Accepted g = genesis({member(1, accountHead(1))});
  const Accepted added = accept(g.family, memberAdd(g, 2, g.family.head), signingPair(1));
  EXPECT_EQ(added.family.state.members.size(), 2u);
  ASSERT_EQ(added.family.recent.size(), 2u);
  // The consumed invitation id is stored with the version's head; this is what later lets a replay
  // be recognised.
  EXPECT_EQ(added.family.recent[1].invitation, idOf(9, 0x70));
  // Anchoring the same version records the invitation it consumed as well.
  EXPECT_EQ(verifier.anchorFamily(added.version, added.family.head).recent,
            (std::vector<Recent>{Recent{added.family.head, idOf(9, 0x70)}}));

  // One alteration of an otherwise valid member addition, with the code it must produce.
  struct Case {
    const char* name;
    std::function<void(Body&)> mutate;
    const char* expected;
  };
  const std::vector<Case> cases{
      {"no acceptance", [](Body& b) { b.evidence.acceptance.reset(); }, "evidence_missing"},
      {"acceptance of another family", [&](Body& b) { b.evidence.acceptance->familyId = idOf(2, 0xc0); },
       "invitation_mismatch"},
      {"acceptance of another head", [&](Body& b) { b.evidence.acceptance->head = someHead(1, 1); },
       "invitation_mismatch"},
      {"inviter not a member", [&](Body& b) { b.evidence.authorization->inviterAccount = accountId(3); },
       "invitation_inviter"},
      {"inviter device unknown", [&](Body& b) { b.evidence.authorization->inviterDeviceKeyId = device(3).keyId; },
       "invitation_inviter"},
      {"authorization signed by a stranger",
       [&](Body& b) { b.evidence.authorization->signature = pop(signingPair(3), b.evidence.authorization->message()); },
       "bad_proof"},
      {"acceptance not signed by the invitation key",
       [&](Body& b) { b.evidence.acceptance->signature = pop(signingPair(2), b.evidence.acceptance->message()); },
       "bad_proof"},
      {"authorization head ahead of the family",
       [&](Body& b) {
         // The authorization is signed again after its head changes; otherwise the stale signature
         // could be the reason for refusal instead of the head.
         Authorization& a = *b.evidence.authorization;
         // The family is at seq 1, so an authorization at seq 2 refers to a version that does not
         // exist yet.
         a.authHead = someHead(1, 2);
         a.signature = pop(signingPair(1), a.message());
       },
       "invitation_mismatch"},
      {"authorization head of another incarnation",
       [&](Body& b) {
         Authorization& a = *b.evidence.authorization;
         a.authHead = someHead(2, 1);
         a.signature = pop(signingPair(1), a.message());
       },
       "invitation_mismatch"},
      {"authorization head that is not the family's",
       [&](Body& b) {
         Authorization& a = *b.evidence.authorization;
         // Incarnation and seq equal those of the genesis, but the head does not, so matching the
         // position alone is not enough.
         a.authHead = someHead(1, 1);
         a.signature = pop(signingPair(1), a.message());
       },
       "invitation_mismatch"},
      {"adds two members",
       [&](Body& b) { stateOf(b).members.push_back(member(3, accountHead(3))); }, "state_mismatch"},
      {"also sets a runner", [&](Body& b) { stateOf(b).runner = runner(1); }, "state_mismatch"},
  };
  for (const Case& c : cases) {
    // Built afresh for each case, so one mutation cannot leak into the next.
    Body body = memberAdd(g, 2, g.family.head);
    c.mutate(body);
    EXPECT_EQ(refusal(g.family, body, signingPair(1)), c.expected) << c.name;
  }

  // The invitee's account must be known at the accepted head.
  AccountChains withoutInvitee({*accounts.get(accountId(1), 1)});
  const SignedVersion version = sign(memberAdd(g, 2, g.family.head), signingPair(1));
  EXPECT_EQ(listErrorOf([&] { (void)verifier.verifyFamily(g.family, version, withoutInvitee); }),
            "account_state_unknown");
}

TEST_F(FamilyVerificationTest, InvitationsLastTwoHundredFiftySixVersions) {
  const Accepted g = genesis({member(1, accountHead(1))});
  const Accepted at255 = skip(g, 255);  // seq 256
  // The addition is seq 257 and the authorization dates from seq 1, a distance of 256. The window
  // of 256 entries still covers seq 1 to 256, so the head can be found.
  EXPECT_NO_THROW(accept(at255.family, memberAdd(at255, 2, g.family.head), signingPair(1)));  // 256 behind
  // One version later the addition is seq 258, a distance of 257, and the window has moved on to
  // seq 2 to 257.
  const Accepted at256 = skip(at255, 1);
  EXPECT_EQ(refusal(at256.family, memberAdd(at256, 2, g.family.head), signingPair(1)), "invitation_expired");

  // A family anchored at its head knows no older entry to hold the authorization against.
  const VerifiedFamily anchored = verifier.anchorFamily(at256.version, at256.family.head);
  // Seq 256 is only two behind the addition at seq 258, so age is no obstacle. The anchored family
  // holds just its own entry and cannot confirm that head, while the fully verified one accepts
  // the same addition.
  const Head older = at255.family.head;
  EXPECT_EQ(refusal(anchored, memberAdd(at256, 2, older), signingPair(1)), "invitation_window_unknown");
  EXPECT_NO_THROW(accept(at256.family, memberAdd(at256, 2, older), signingPair(1)));
}

TEST_F(FamilyVerificationTest, AnInvitationIsUsedOnce) {
  const Accepted g = genesis({member(1, accountHead(1))});
  const Accepted added = accept(g.family, memberAdd(g, 2, g.family.head), signingPair(1));
  Body removal = byMember(next(added, Change::MEMBER_REMOVE), 1);
  stateOf(removal).members.pop_back();
  const Accepted removed = accept(added.family, removal, signingPair(1));
  // The authorization dates from seq 1 and the invitation was used at seq 2, so the use lies after
  // the authorization. Removing the member at seq 3 does not free the invitation, and the next
  // line shows that another invitee cannot take it over either.
  EXPECT_EQ(refusal(removed.family, memberAdd(removed, 2, g.family.head), signingPair(1)), "invitation_replayed");
  EXPECT_EQ(refusal(removed.family, memberAdd(removed, 3, g.family.head), signingPair(1)), "invitation_replayed");
  // Another invitation, or the same one authorised after its use, is fine.
  EXPECT_NO_THROW(accept(removed.family, memberAdd(removed, 2, g.family.head, 10), signingPair(1)));
  // Authorised at seq 3, after the use at seq 2, so the earlier use does not count against it.
  EXPECT_NO_THROW(accept(removed.family, memberAdd(removed, 2, removed.family.head), signingPair(1)));
}

TEST_F(FamilyVerificationTest, RemovalsAndEvidenceSets) {
  const Accepted g = genesis({member(1, accountHead(1))});
  const Accepted two = accept(g.family, memberAdd(g, 2, g.family.head), signingPair(1));
  // A member who leaves signs its own removal.
  Body leave = byMember(next(two, Change::MEMBER_REMOVE), 2);
  stateOf(leave).members.pop_back();
  EXPECT_NO_THROW(accept(two.family, leave, signingPair(2)));

  // The authorization is genuine, but a removal takes none: evidence that does not belong to the
  // change is refused rather than ignored.
  Body withAuthorization = leave;
  withAuthorization.evidence.authorization = two.body.evidence.authorization;
  EXPECT_EQ(refusal(two.family, withAuthorization, signingPair(2)), "evidence_unexpected");

  Body removesNone = byMember(next(two, Change::MEMBER_REMOVE), 1);
  EXPECT_EQ(refusal(two.family, removesNone, signingPair(1)), "state_mismatch");
}

TEST_F(FamilyVerificationTest, RunnerChangesAndRunnerSignedAdditions) {
  const Accepted g = genesis({member(1, accountHead(1))});
  Body setRunner = byMember(next(g, Change::RUNNER_SET), 1);
  stateOf(setRunner).runner = runner(1);
  // The runner's own key signs its binding to this family, while the member's device signs the
  // version.
  setRunner.evidence.runnerPop = pop(runnerPair(1), runnerBinding(familyId(), 1, runner(1)));
  const Accepted withRunner = accept(g.family, setRunner, signingPair(1));

  Body badPop = setRunner;
  // Same binding, signed by another runner's key, so only the proof of possession is at fault.
  badPop.evidence.runnerPop = pop(runnerPair(2), runnerBinding(familyId(), 1, runner(1)));
  EXPECT_EQ(refusal(g.family, badPop, signingPair(1)), "bad_proof");
  Body noPop = setRunner;
  noPop.evidence.runnerPop.reset();
  EXPECT_EQ(refusal(g.family, noPop, signingPair(1)), "evidence_missing");
  // The proof is still valid for this runner, but the state already holds it, so the version
  // changes nothing.
  EXPECT_EQ(refusal(withRunner.family, [&] {
              Body same = byMember(next(withRunner, Change::RUNNER_SET), 1);
              same.evidence.runnerPop = setRunner.evidence.runnerPop;
              return same;
            }(), signingPair(1)),
            "state_mismatch");

  // The runner adds a member with the invitation evidence alone.
  Body byRunner = memberAdd(withRunner, 2, withRunner.family.head);
  // memberAdd prepares a version signed by member 1, so all signer fields have to be switched. The
  // signer account is cleared because a runner is identified by its enrollment id; the
  // authorization still comes from member 1's device.
  byRunner.signerKind = SignerKind::RUNNER;
  byRunner.signerKeyId = runner(1).enrollmentId;
  byRunner.evidence.signerAccount.reset();
  const Accepted runnerAdded = accept(withRunner.family, byRunner, runnerPair(1));
  EXPECT_EQ(runnerAdded.family.state.members.size(), 2u);

  Body otherRunner = byRunner;
  // The signature matches runner 2, but the family state holds runner 1.
  otherRunner.signerKeyId = runner(2).enrollmentId;
  EXPECT_EQ(refusal(withRunner.family, otherRunner, runnerPair(2)), "signer_unknown");
  EXPECT_EQ(refusal(withRunner.family, byRunner, runnerPair(2)), "bad_signature");
  Body runnerRemoves = next(runnerAdded, Change::MEMBER_REMOVE);
  runnerRemoves.signerKind = SignerKind::RUNNER;
  runnerRemoves.signerKeyId = runner(1).enrollmentId;
  // Evidence is emptied so that nothing but the runner's lack of right to remove members can be
  // refused.
  runnerRemoves.evidence = Evidence{};
  stateOf(runnerRemoves).members.pop_back();
  EXPECT_EQ(refusal(runnerAdded.family, runnerRemoves, runnerPair(1)), "signer_not_allowed");

  Body removeRunner = byMember(next(withRunner, Change::RUNNER_REMOVE), 1);
  stateOf(removeRunner).runner.reset();
  EXPECT_NO_THROW(accept(withRunner.family, removeRunner, signingPair(1)));
  // The genesis has no runner, so there is nothing to remove.
  EXPECT_EQ(refusal(g.family, byMember(next(g, Change::RUNNER_REMOVE), 1), signingPair(1)), "state_mismatch");
}

TEST_F(FamilyVerificationTest, ReferenceUpdatesAndReacceptance) {
  const Accepted g = genesis({member(1, accountHead(1))});
  const Accepted two = accept(g.family, memberAdd(g, 2, g.family.head), signingPair(1));
  // Must be read before advanceAccount, which moves the current head; `two` was built earlier and
  // still refers to this old one.
  const Head oldHead1 = accountHead(1);
  const Head newHead1 = advanceAccount(1);

  Body update = byMember(next(two, Change::REF_UPDATE), 1);
  stateOf(update).members[0].refHead = newHead1;
  const Accepted updated = accept(two.family, update, signingPair(1));

  // Only the member itself updates its reference.
  Body updatedByOther = byMember(next(two, Change::REF_UPDATE), 2);
  stateOf(updatedByOther).members[0].refHead = newHead1;
  EXPECT_EQ(refusal(two.family, updatedByOther, signingPair(2)), "signer_not_allowed");

  // Starts from `updated`, which already refers to the new head, so going back to the old one is a
  // step backwards.
  Body backwards = byMember(next(updated, Change::REF_UPDATE), 1);
  stateOf(backwards).members[0].refHead = oldHead1;
  EXPECT_EQ(refusal(updated.family, backwards, signingPair(1)), "ref_not_forward");

  Body unknownHead = byMember(next(two, Change::REF_UPDATE), 1);
  stateOf(unknownHead).members[0].refHead = someHead(1, 9);
  EXPECT_EQ(refusal(two.family, unknownHead, signingPair(1)), "account_state_unknown");

  // `update` is valid by itself; touching a second member's reference makes it more than a single
  // reference update.
  Body twoChanged = update;
  stateOf(twoChanged).members[1].refHead = someHead(1, 9);
  EXPECT_EQ(refusal(two.family, twoChanged, signingPair(1)), "state_mismatch");

  // Re-acceptance brings a pending member in; it is signed by another member.
  const Accepted pending = genesis({member(1, accountHead(1)), member(2, Head::PENDING)}, 2);
  Body reaccept = byMember(next(pending, Change::MEMBER_REACCEPT), 1);
  stateOf(reaccept).members[1].refHead = accountHead(2);
  EXPECT_NO_THROW(accept(pending.family, reaccept, signingPair(1)));

  Body selfReaccept = byMember(next(pending, Change::MEMBER_REACCEPT), 2);
  stateOf(selfReaccept).members[1].refHead = accountHead(2);
  EXPECT_EQ(refusal(pending.family, selfReaccept, signingPair(2)), "signer_not_allowed");

  // Re-acceptance needs a chain verified from its genesis.
  AccountChains saved = accounts;
  // The anchored chain has the same head as before, so only its origin differs: a chain trusted
  // from a given head does not satisfy re-acceptance.
  accounts.insert(verifier.anchorChain(accountVersions[2], accountHead(2)));
  EXPECT_EQ(refusal(pending.family, reaccept, signingPair(1)), "account_state_unknown");
  accounts = saved;

  // Re-accepting at the same incarnation is not forward.
  Body sameIncarnation = byMember(next(two, Change::MEMBER_REACCEPT), 1);
  // The head is newer but still of incarnation 1. A reference update could move to it;
  // re-acceptance requires a later incarnation.
  stateOf(sameIncarnation).members[1].refHead = advanceAccount(2);
  EXPECT_EQ(refusal(two.family, sameIncarnation, signingPair(1)), "ref_not_forward");
}

TEST_F(FamilyVerificationTest, SkippableVersionsAndTheRecentWindow) {
  const Accepted g = genesis({member(1, accountHead(1))});
  Body extension = byMember(next(g, Change::SKIPPABLE), 1);
  // Extensions are the part of the state a skippable version may change; members and runner have
  // to stay as they were.
  stateOf(extension).extensions = {Extension{4, false, filledBytes(2, 1)}};
  EXPECT_NO_THROW(accept(g.family, extension, signingPair(1)));

  Body alsoMember = byMember(next(g, Change::SKIPPABLE), 1);
  stateOf(alsoMember).members[0].refHead = advanceAccount(1);
  EXPECT_EQ(refusal(g.family, alsoMember, signingPair(1)), "state_mismatch");
  Body alsoRunner = byMember(next(g, Change::SKIPPABLE), 1);
  stateOf(alsoRunner).runner = runner(1);
  EXPECT_EQ(refusal(g.family, alsoRunner, signingPair(1)), "state_mismatch");

  Body otherChange = byMember(next(g, Change::MEMBER_REMOVE), 1);
  // The reverse case: a change that is not skippable may not carry an extension edit in place of
  // its own effect.
  stateOf(otherChange).extensions = {Extension{4, false, filledBytes(2, 1)}};
  EXPECT_EQ(refusal(g.family, otherChange, signingPair(1)), "state_mismatch");

  // Seq 1 plus 299 versions gives seq 300. The window keeps the last 256, so its oldest entry is
  // 300 - 255 = 45 and its newest is the current head.
  const Accepted last = skip(g, 299);
  ASSERT_EQ(last.family.recent.size(), 256u);
  EXPECT_EQ(last.family.recent.back().head, last.family.head);
  EXPECT_EQ(last.family.recent.front().head.seq, 300u - 255u);
}

TEST_F(FamilyVerificationTest, OtherListsAreRefused) {
  // The version is validly signed and already accepted as an account, so the kind of list is the
  // only reason to refuse it.
  const SignedVersion account = accountVersions[1];
  EXPECT_EQ(listErrorOf([&] { (void)verifier.verifyFamily(std::nullopt, account, accounts); }), "wrong_list");
  EXPECT_EQ(listErrorOf([&] { (void)verifier.verifyAgent(std::nullopt, account, accounts); }), "wrong_list");
  const Accepted g = genesis({member(1, accountHead(1))});
  EXPECT_EQ(listErrorOf([&] { (void)verifier.verifyAgent(std::nullopt, g.version, accounts); }), "wrong_list");
}

TEST_F(FamilyVerificationTest, SingleAddedFindsExactlyOneNewElement) {
  const std::vector<int> old{1, 2, 3};
  EXPECT_EQ(RecipientListVerifier::singleAdded(old, std::vector<int>{1, 4, 2, 3}), 4);
  // With the shorter list first, the same function finds a removed element: {1, 3} against {1, 2,
  // 3} gives 2.
  EXPECT_EQ(RecipientListVerifier::singleAdded(std::vector<int>{1, 3}, old), 2);
  // One element longer, but the extra 3 is a duplicate and not a new element.
  EXPECT_EQ(listErrorOf([&] { (void)RecipientListVerifier::singleAdded(old, std::vector<int>{1, 2, 3, 3}); }),
            "state_mismatch");
  // Also one element longer, yet nothing of the old list remains; comparing sizes alone would let
  // this through.
  EXPECT_EQ(listErrorOf([&] { (void)RecipientListVerifier::singleAdded(old, std::vector<int>{4, 5, 6, 7}); }),
            "state_mismatch");
  EXPECT_EQ(listErrorOf([&] { (void)RecipientListVerifier::singleAdded(old, old); }), "state_mismatch");
}

// Reuses the account chains for agent lists. Here the evidence names the account head the signer
// acts under, not a signer account, which would be refused as unexpected.
class AgentVerificationTest : public FamilyVerificationTest {
 protected:
  Body agentGenesis(std::vector<AgentLink> links, const Head& signerHead) {
    Body body = agentBody(std::move(links));
    body.evidence.signerHead = signerHead;
    return body;
  }
  std::string agentRefusal(const std::optional<VerifiedAgent>& prev, const Body& body, const SigningKeyPair& pair) {
    const SignedVersion version = sign(body, pair);
    return listErrorOf([&] { (void)verifier.verifyAgent(prev, version, accounts); });
  }
  // Reference into the body, so edits must be made before signing.
  static AgentState& linksOf(Body& body) { return std::get<AgentState>(body.state); }
};

TEST_F(AgentVerificationTest, GenesisAndLinkChanges) {
  const Head head1 = accountHead(1);
  const Body genesisBody = agentGenesis({agentLink(1)}, head1);
  const SignedVersion genesisVersion = sign(genesisBody, signingPair(1));
  const VerifiedAgent g = verifier.verifyAgent(std::nullopt, genesisVersion, accounts);
  // The signer head is kept in the verified result because the next version may not name an older
  // one.
  EXPECT_EQ(g.signerHead, head1);
  EXPECT_EQ(g.head, codec.head(genesisBody, genesisVersion));

  EXPECT_EQ(agentRefusal(std::nullopt, agentGenesis({agentLink(1), agentLink(2)}, head1), signingPair(1)),
            "state_mismatch");

  Body spaces = nextBody(genesisBody, genesisVersion, Change::LINK_UPDATE);
  // The spaces are bit flags combined with OR; a link update may change them, while the commitment
  // tried next must stay the same.
  linksOf(spaces).links[0].spaces = AgentLink::SPACE_PERSONAL | AgentLink::SPACE_FAMILY;
  spaces.evidence.signerHead = head1;
  EXPECT_NO_THROW(verifier.verifyAgent(g, sign(spaces, signingPair(1)), accounts));

  Body commitment = spaces;
  linksOf(commitment).links[0].agentCommitment = filledBytes(32, 0x66);
  EXPECT_EQ(agentRefusal(g, commitment, signingPair(1)), "state_mismatch");

  Body noChange = nextBody(genesisBody, genesisVersion, Change::LINK_UPDATE);
  noChange.evidence.signerHead = head1;
  EXPECT_EQ(agentRefusal(g, noChange, signingPair(1)), "state_mismatch");

  // This addition, the removal below and the update above all succeed the same `g`, which
  // verification leaves unchanged, so they do not depend on each other.
  Body add = nextBody(genesisBody, genesisVersion, Change::LINK_ADD);
  linksOf(add).links.push_back(agentLink(2));
  add.evidence.signerHead = head1;
  EXPECT_NO_THROW(verifier.verifyAgent(g, sign(add, signingPair(1)), accounts));

  Body remove = nextBody(genesisBody, genesisVersion, Change::LINK_REMOVE);
  linksOf(remove).links.clear();
  remove.evidence.signerHead = head1;
  EXPECT_NO_THROW(verifier.verifyAgent(g, sign(remove, signingPair(1)), accounts));
}

TEST_F(AgentVerificationTest, SignerChecks) {
  // Taken before the account advances, so head1 knows only device 1 and head2 also knows device
  // 11.
  const Head head1 = accountHead(1);
  const Head head2 = advanceAccount(1);
  const Body genesisBody = agentGenesis({agentLink(1)}, head2);
  const SignedVersion genesisVersion = sign(genesisBody, signingPair(1));
  const VerifiedAgent g = verifier.verifyAgent(std::nullopt, genesisVersion, accounts);

  Body behind = nextBody(genesisBody, genesisVersion, Change::LINK_ADD);
  linksOf(behind).links.push_back(agentLink(2));
  // The genesis was signed under head2, so naming head1 moves the reference back although device 1
  // exists at both heads.
  behind.evidence.signerHead = head1;
  EXPECT_EQ(agentRefusal(g, behind, signingPair(1)), "ref_not_forward");

  // The device added at the newer head may sign under it.
  Body newDevice = behind;
  newDevice.evidence.signerHead = head2;
  newDevice.signerKeyId = device(11).keyId;
  EXPECT_NO_THROW(verifier.verifyAgent(g, sign(newDevice, signingPair(11)), accounts));
  // Device 11 exists in the latest account state but not at head1, so devices are looked up at the
  // named head and not at the newest one.
  EXPECT_EQ(agentRefusal(std::nullopt, [&] {
              Body b = agentGenesis({agentLink(1)}, head1);
              b.signerKeyId = device(11).keyId;
              return b;
            }(), signingPair(11)),
            "signer_unknown");

  // The named head belongs to incarnation 2 while the account chain is at incarnation 1; this has
  // its own code, apart from an unknown seq within the right incarnation.
  Body otherIncarnation = agentGenesis({agentLink(1)}, someHead(2, 1));
  EXPECT_EQ(agentRefusal(std::nullopt, otherIncarnation, signingPair(1)), "incarnation_mismatch");
  EXPECT_EQ(agentRefusal(std::nullopt, agentGenesis({agentLink(1)}, someHead(1, 9)), signingPair(1)),
            "account_state_unknown");

  Body byRecovery = agentGenesis({agentLink(1)}, head1);
  byRecovery.signerKind = SignerKind::RECOVERY;
  EXPECT_EQ(agentRefusal(std::nullopt, byRecovery, recoveryPair()), "signer_not_allowed");

  Body noHead = agentBody({agentLink(1)});
  EXPECT_EQ(agentRefusal(std::nullopt, noHead, signingPair(1)), "evidence_missing");
  Body extra = agentGenesis({agentLink(1)}, head1);
  extra.evidence.signerAccount = accountId(1);
  EXPECT_EQ(agentRefusal(std::nullopt, extra, signingPair(1)), "evidence_unexpected");
  EXPECT_EQ(agentRefusal(std::nullopt, agentGenesis({agentLink(1)}, head1), signingPair(2)), "bad_signature");
}

}  // namespace
}  // namespace vorla::encryption::list_family_verification_test
