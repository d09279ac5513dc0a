/*
 * These tests build account-list versions with fixture keys, sign them and check which ones
 * RecipientListVerifier accepts and which error code it gives for the others. Most tests follow
 * one path: make a genesis, derive a successor body, change it, sign it last, then verify it
 * against the state accepted before it. Faults are often combined, so the expected code also pins
 * the order in which checks run. Later tests cover the other ways in: anchoring a version on a
 * known head, growing chains, and rebuilding a family's list of recent heads from a run of
 * versions.
 */
#include <gtest/gtest.h>

#include <limits>

#include "shared/encryption/protocol/recipient_list_verifier.hpp"
#include "shared/encryption/tests/list_fixtures.hpp"

namespace vorla::encryption::list_account_verification_test {
namespace {

using testing::filledBytes;
using testing::idOf;
using testing::listErrorOf;

// One signed version with the body it was made from.
struct Step {
  // The body is kept beside its signed form because both are needed later: codec.head takes the
  // pair, and a successor is derived from the previous body and the previous version together.
  Body body;
  SignedVersion version;
};

class AccountVerificationTest : public testing::ListFixture {
 protected:
  AccountVerificationTest() : verifier(codec) {}

  // The number given as signer picks both the device in the genesis body and the key pair that
  // signs it, so the defaults give account 1 with device 1 signing for itself.
  Step genesisStep(std::uint8_t account = 1, std::uint8_t signer = 1) {
    Body body = accountGenesis(account, signer);
    return Step{body, sign(body, signingPair(signer))};
  }

  // The next body after `prev`, signed by device 1 unless changed.
  Body successor(const Step& prev, Change change) { return nextBody(prev.body, prev.version, change); }
  // Returns a reference into the body, so tests edit the state in place. std::get throws
  // std::bad_variant_access when the body holds another kind of state, so pass account bodies
  // only.
  static AccountState& stateOf(Body& body) { return std::get<AccountState>(body.state); }

  // Nothing ties the pair to body.signerKeyId, which is how tests produce a signature by the wrong
  // key. The signature covers the body as it is at this call, so finish all edits first and sign
  // again after a later one.
  Step signedBy(const Body& body, const SigningKeyPair& pair) { return Step{body, sign(body, pair)}; }

  // Adds device n to the state after `prev`, proved by device n, signed by device 1.
  Body addDevice(const Step& prev, std::uint8_t n) {
    // The proof is computed here over the list id, the incarnation and device n. A test that later
    // changes one of these in the body leaves the proof stale, so such a test can only expect an
    // error raised before proofs are checked.
    Body body = successor(prev, Change::DEVICE_ADD);
    stateOf(body).devices.push_back(device(n));
    body.evidence.devicePop = pop(signingPair(n), deviceBinding(body.listId, body.incarnation, device(n)));
    return body;
  }

  // Builds the expected result straight from the step without running the verifier. It therefore
  // serves both as the value to compare with and as a ready previous state, even for a step that
  // was never verified.
  VerifiedAccount verified(const Step& step) { return VerifiedAccount{step.body.listId, codec.head(step.body, step.version), std::get<AccountState>(step.body.state)}; }

  // Turns the outcome into a string that can be compared with an error code. The family runner
  // defaults to absent, and in that case the personal runner proof is not checked, so pass one
  // when that proof matters.
  std::string verifyError(const std::optional<VerifiedAccount>& prev, const Step& step,
                          const std::optional<RunnerEntry>& familyRunner = std::nullopt) {
    return listErrorOf([&] { (void)verifier.verifyAccount(prev, step.version, familyRunner); });
  }

  RecipientListVerifier verifier;
};

TEST_F(AccountVerificationTest, GenesisIsVerifiedWithBothProofs) {
  const Step genesis = genesisStep();
  const VerifiedAccount result = verifier.verifyAccount(std::nullopt, genesis.version, std::nullopt);
  EXPECT_EQ(result, verified(genesis));
  // The hash in the head is taken over the signed version, not over the body alone, so another
  // signature on the same body gives another head.
  EXPECT_EQ(result.head, (Head{1, 1, codec.hash(genesis.version)}));
}

// Each case starts from a fresh valid genesis, applies its edit and only then signs. The signature
// therefore matches the edited body, and a case fails on its signature only where it picks a
// foreign key.
TEST_F(AccountVerificationTest, GenesisRules) {
  struct Case {
    const char* name;
    std::function<void(Body&)> mutate;
    std::function<SigningKeyPair()> signer;
    const char* expected;
  };
  // The first case carries three faults at once, and the disallowed signer kind has to win over
  // the missing evidence and the foreign key. In the last case the signing pair belongs to the
  // named key id, yet device 2 is not listed in the genesis state, so the lookup fails before the
  // signature counts.
  const std::vector<Case> cases{
      {"signed by the recovery key, with no evidence and a foreign key",
       [&](Body& b) {
         b.signerKind = SignerKind::RECOVERY;
         b.signerKeyId = stateOf(b).recovery.keyId;
         b.evidence = Evidence{};
       },
       [&] { return signingPair(9); }, "signer_not_allowed"},
      {"two devices",
       [&](Body& b) { stateOf(b).devices.push_back(device(2)); }, [&] { return signingPair(1); }, "state_mismatch"},
      {"a personal runner", [&](Body& b) { stateOf(b).runnerPersonal = runnerPersonal(1); },
       [&] { return signingPair(1); }, "state_mismatch"},
      {"bad recovery proof", [&](Body& b) { b.evidence.recoveryPop = filledBytes(64, 1); },
       [&] { return signingPair(1); }, "bad_proof"},
      {"device proof of another account",
       [&](Body& b) { b.evidence.devicePop = pop(signingPair(1), deviceBinding(accountId(2), 1, device(1))); },
       [&] { return signingPair(1); }, "bad_proof"},
      {"no recovery proof", [&](Body& b) { b.evidence.recoveryPop.reset(); }, [&] { return signingPair(1); },
       "evidence_missing"},
      {"a signer account as well", [&](Body& b) { b.evidence.signerAccount = accountId(1); },
       [&] { return signingPair(1); }, "evidence_unexpected"},
      {"signed by another key", [](Body&) {}, [&] { return signingPair(2); }, "bad_signature"},
      {"signer not in the state",
       [&](Body& b) { b.signerKeyId = device(2).keyId; }, [&] { return signingPair(2); }, "signer_unknown"},
  };
  for (const Case& c : cases) {
    Body body = accountGenesis();
    c.mutate(body);
    EXPECT_EQ(verifyError(std::nullopt, signedBy(body, c.signer())), c.expected) << c.name;
  }
}

TEST_F(AccountVerificationTest, ChainFieldsAreCheckedInOrder) {
  const Step genesis = genesisStep();
  const VerifiedAccount prev = verified(genesis);
  // A version with seq 2 and no previous state cannot start a list, and the next line covers the
  // reverse, a genesis offered where a previous state exists.
  EXPECT_EQ(verifyError(std::nullopt, signedBy(addDevice(genesis, 2), signingPair(1))), "genesis_expected");
  EXPECT_EQ(verifyError(prev, genesisStep()), "unexpected_genesis");

  struct Case {
    const char* name;
    std::function<void(Body&)> mutate;
    const char* expected;
  };
  // Genesis has seq 1 and the unedited body has seq 2, so setting 3 skips one. The case with both
  // a foreign list and a foreign incarnation shows that the list id is compared first.
  const std::vector<Case> cases{
      {"other list", [&](Body& b) { b.listId = accountId(2); }, "wrong_list"},
      {"other list and incarnation",
       [&](Body& b) {
         b.listId = accountId(2);
         b.incarnation = 2;
       },
       "wrong_list"},
      {"other incarnation", [](Body& b) { b.incarnation = 2; }, "incarnation_mismatch"},
      {"seq skips one", [](Body& b) { b.seq = 3; }, "seq_not_next"},
      {"other previous hash", [](Body& b) { b.prevHash = filledBytes(32, 3); }, "prev_hash_mismatch"},
      // The first failing check wins: a chain fault before a missing proof and a bad signature.
      {"wrong previous hash, no proof, signed by a stranger",
       [](Body& b) {
         b.prevHash = filledBytes(32, 3);
         b.evidence = Evidence{};
         b.signerKeyId = idOf(77, 0xd0);
       },
       "prev_hash_mismatch"},
  };
  for (const Case& c : cases) {
    Body body = addDevice(genesis, 2);
    c.mutate(body);
    // The body names device 1 as signer but pair 3 signs it, so the signature is wrong in each
    // case. Getting the chain error anyway shows that the chain fields are checked before the
    // signature.
    EXPECT_EQ(verifyError(prev, signedBy(body, signingPair(3))), c.expected) << c.name;
  }

  // The largest seq has no successor.
  VerifiedAccount last = prev;
  // Only the seq of the head is changed. List and incarnation still match, so the seq comparison
  // is the first that can fail: the body has seq 2 and the previous head 2^64 - 1. Calling
  // checkPrevious directly keeps signatures and proofs out of it.
  last.head.seq = std::numeric_limits<std::uint64_t>::max();
  Body body = addDevice(genesis, 2);
  EXPECT_EQ(listErrorOf([&] { verifier.checkPrevious(PreviousVersion{last.listId, last.head}, body); }),
            "seq_not_next");
}

TEST_F(AccountVerificationTest, DeviceChanges) {
  const Step genesis = genesisStep();
  const VerifiedAccount g = verified(genesis);

  const Step added = signedBy(addDevice(genesis, 2), signingPair(1));
  const VerifiedAccount withTwo = verifier.verifyAccount(g, added.version, std::nullopt);
  EXPECT_EQ(withTwo.state.devices.size(), 2u);
  EXPECT_EQ(withTwo.head.seq, 2u);

  // The recovery key may add a device.
  Body byRecovery = addDevice(genesis, 2);
  // Kind and key id have to change together, since the signer is now the recovery key. The proof
  // by device 2 stays in the body, because signing with recovery does not replace it.
  byRecovery.signerKind = SignerKind::RECOVERY;
  byRecovery.signerKeyId = recovery().keyId;
  EXPECT_NO_THROW(verifier.verifyAccount(g, signedBy(byRecovery, recoveryPair()).version, std::nullopt));

  // A device cannot sign its own addition.
  Body selfAdded = addDevice(genesis, 2);
  // Signers are looked up in the previous state, which lists device 1 alone. Device 2 appears only
  // in the new state, so its own signature cannot bring it in.
  selfAdded.signerKeyId = device(2).keyId;
  EXPECT_EQ(verifyError(g, signedBy(selfAdded, signingPair(2))), "signer_unknown");

  Body noProof = addDevice(genesis, 2);
  noProof.evidence.devicePop.reset();
  EXPECT_EQ(verifyError(g, signedBy(noProof, signingPair(1))), "evidence_missing");

  Body extraProof = addDevice(genesis, 2);
  // The valid device proof is still present. The extra recovery proof is refused for being there
  // at all, so its filler bytes never need to verify.
  extraProof.evidence.recoveryPop = filledBytes(64, 1);
  EXPECT_EQ(verifyError(g, signedBy(extraProof, signingPair(1))), "evidence_unexpected");

  // A proof made by the signer rather than by the new device, and a proof over another purpose.
  Body wrongProver = addDevice(genesis, 2);
  // The bound data is right and only the proving key is wrong, which isolates the rule that the
  // new device must prove its own key.
  wrongProver.evidence.devicePop = pop(signingPair(1), deviceBinding(wrongProver.listId, 1, device(2)));
  EXPECT_EQ(verifyError(g, signedBy(wrongProver, signingPair(1))), "bad_proof");
  Body crossPurpose = addDevice(genesis, 2);
  // Here the key is right, and the same key id and public keys are bound, but as a recovery key.
  // The refusal shows that a proof made for one purpose does not count for another.
  crossPurpose.evidence.devicePop =
      pop(signingPair(2), recoveryBinding(crossPurpose.listId, 1, Recovery{device(2).keyId, device(2).x25519,
                                                                            device(2).ed25519}));
  EXPECT_EQ(verifyError(g, signedBy(crossPurpose, signingPair(1))), "bad_proof");

  Body alsoRelabels = addDevice(genesis, 2);
  // devices[0] is device 1, carried over from genesis. Adding a device must leave the existing
  // entries exactly as they were, labels included.
  stateOf(alsoRelabels).devices[0].labelCommitment = filledBytes(32, 0x99);
  EXPECT_EQ(verifyError(g, signedBy(alsoRelabels, signingPair(1))), "state_mismatch");

  Body addsTwo = addDevice(genesis, 2);
  stateOf(addsTwo).devices.push_back(device(3));
  EXPECT_EQ(verifyError(g, signedBy(addsTwo, signingPair(1))), "state_mismatch");

  // Removing the signing device itself: the signer is found in the previous state.
  Body removeSelf = successor(added, Change::DEVICE_REMOVE);
  // The list is device 1 then device 2, so erasing the first entry removes the signer and leaves
  // device 2. It still verifies because withTwo, the previous state, contains device 1.
  stateOf(removeSelf).devices.erase(stateOf(removeSelf).devices.begin());
  const VerifiedAccount removed =
      verifier.verifyAccount(withTwo, signedBy(removeSelf, signingPair(1)).version, std::nullopt);
  EXPECT_EQ(removed.state.devices, std::vector<Device>{device(2)});

  Body removesNothing = successor(added, Change::DEVICE_REMOVE);
  EXPECT_EQ(verifyError(withTwo, signedBy(removesNothing, signingPair(1))), "state_mismatch");

  Body changesSpace = successor(added, Change::DEVICE_REMOVE);
  // Dropping device 2 is a valid removal by itself, so the changed space id on the next line is
  // the only fault. The extensions case below is built the same way.
  stateOf(changesSpace).devices.pop_back();
  stateOf(changesSpace).personalSpaceId = spaceId(2);
  EXPECT_EQ(verifyError(withTwo, signedBy(changesSpace, signingPair(1))), "state_mismatch");

  Body changesExtensions = successor(added, Change::DEVICE_REMOVE);
  stateOf(changesExtensions).devices.pop_back();
  stateOf(changesExtensions).extensions = {Extension{1, false, ListBytes()}};
  EXPECT_EQ(verifyError(withTwo, signedBy(changesExtensions, signingPair(1))), "state_mismatch");
}

TEST_F(AccountVerificationTest, RecoveryChanges) {
  const Step genesis = genesisStep();
  const VerifiedAccount g = verified(genesis);

  Body replaced = successor(genesis, Change::RECOVERY_SET);
  stateOf(replaced).recovery = recovery(1);
  // Two keys take part: the new recovery key proves possession of itself, while device 1, already
  // in the list, signs the version.
  replaced.evidence.recoveryPop = pop(recoveryPair(1), recoveryBinding(replaced.listId, 1, recovery(1)));
  EXPECT_EQ(verifier.verifyAccount(g, signedBy(replaced, signingPair(1)).version, std::nullopt).state.recovery,
            recovery(1));

  // State and proof stay valid and only the signer changes, to the current recovery key. That key
  // may add a device, as DeviceChanges shows, but may not set its own replacement.
  Body byRecovery = replaced;
  byRecovery.signerKind = SignerKind::RECOVERY;
  byRecovery.signerKeyId = recovery().keyId;
  EXPECT_EQ(verifyError(g, signedBy(byRecovery, recoveryPair())), "signer_not_allowed");

  // New keys under the old key id are not a new recovery key.
  Body sameId = successor(genesis, Change::RECOVERY_SET);
  Recovery rekeyed = recovery(1);
  rekeyed.keyId = recovery().keyId;
  stateOf(sameId).recovery = rekeyed;
  // The proof is made over the mixed entry by the matching new pair, so proof and signature both
  // hold and the reused key id is the only thing left to refuse.
  sameId.evidence.recoveryPop = pop(recoveryPair(1), recoveryBinding(sameId.listId, 1, rekeyed));
  EXPECT_EQ(verifyError(g, signedBy(sameId, signingPair(1))), "state_mismatch");

  Body unproved = replaced;
  // The old recovery key proves the new entry. The binding is correct, so the error comes from the
  // key alone.
  unproved.evidence.recoveryPop = pop(recoveryPair(), recoveryBinding(replaced.listId, 1, recovery(1)));
  EXPECT_EQ(verifyError(g, signedBy(unproved, signingPair(1))), "bad_proof");
}

TEST_F(AccountVerificationTest, PersonalRunnerChanges) {
  const Step genesis = genesisStep();
  const VerifiedAccount g = verified(genesis);
  const RunnerEntry familyRunner = runner(1);

  Body admitted = successor(genesis, Change::RUNNER_PERSONAL_SET);
  stateOf(admitted).runnerPersonal = runnerPersonal(1);
  // The binding ties the runner to this list, incarnation 1 and the account's personal space, so
  // the proof cannot be reused where one of them differs.
  const Bytes binding = runnerPersonalBinding(admitted.listId, 1, spaceId(), runnerPersonal(1));
  admitted.evidence.runnerPersonalPop = pop(runnerPair(1), binding);
  const Step good = signedBy(admitted, signingPair(1));
  EXPECT_NO_THROW(verifier.verifyAccount(g, good.version, familyRunner));

  // Only the proof is replaced by filler, and the body is signed again. The three calls below
  // differ only in the family runner passed, which decides whether the proof is verified.
  Body bogus = admitted;
  bogus.evidence.runnerPersonalPop = filledBytes(64, 5);
  const Step bogusStep = signedBy(bogus, signingPair(1));
  // Without the family runner, or with the runner of another enrollment, nothing is checked.
  EXPECT_NO_THROW(verifier.verifyAccount(g, bogusStep.version, std::nullopt));
  EXPECT_NO_THROW(verifier.verifyAccount(g, bogusStep.version, runner(2)));
  EXPECT_EQ(verifyError(g, bogusStep, familyRunner), "bad_proof");

  Body missing = admitted;
  // The proof has to be present even when no family runner is given. Leaving the runner out skips
  // verifying the proof, not the demand for one.
  missing.evidence.runnerPersonalPop.reset();
  EXPECT_EQ(verifyError(g, signedBy(missing, signingPair(1))), "evidence_missing");

  // The filler proof is needed to get past the evidence check. With no family runner it is not
  // verified, so the unchanged state is what gets reported.
  Body unchanged = successor(genesis, Change::RUNNER_PERSONAL_SET);
  unchanged.evidence.runnerPersonalPop = filledBytes(64, 5);
  EXPECT_EQ(verifyError(g, signedBy(unchanged, signingPair(1))), "state_mismatch");

  const VerifiedAccount withRunner = verifier.verifyAccount(g, good.version, familyRunner);
  // The successor is built from the step that admitted the runner, so there is a runner to remove.
  // The case after it starts from genesis, which has none, and fails.
  Body removed = successor(good, Change::RUNNER_PERSONAL_REMOVE);
  stateOf(removed).runnerPersonal.reset();
  EXPECT_NO_THROW(verifier.verifyAccount(withRunner, signedBy(removed, signingPair(1)).version, std::nullopt));
  Body removesNothing = successor(genesis, Change::RUNNER_PERSONAL_REMOVE);
  EXPECT_EQ(verifyError(g, signedBy(removesNothing, signingPair(1))), "state_mismatch");
}

TEST_F(AccountVerificationTest, SkippableMayChangeOnlyNonCriticalExtensions) {
  const Step genesis = genesisStep();
  const VerifiedAccount g = verified(genesis);
  Body skip = successor(genesis, Change::SKIPPABLE);
  skip.changeCode = 201;
  stateOf(skip).extensions = {Extension{9, false, filledBytes(3, 1)}};
  EXPECT_NO_THROW(verifier.verifyAccount(g, signedBy(skip, signingPair(1)).version, std::nullopt));

  // Copied from the accepted body, so the permitted extension change is still in it and the added
  // device alone causes the refusal.
  Body alsoDevice = skip;
  stateOf(alsoDevice).devices.push_back(device(2));
  EXPECT_EQ(verifyError(g, signedBy(alsoDevice, signingPair(1))), "state_mismatch");

  Body withProof = skip;
  withProof.evidence.devicePop = filledBytes(64, 1);
  EXPECT_EQ(verifyError(g, signedBy(withProof, signingPair(1))), "evidence_unexpected");
}

TEST_F(AccountVerificationTest, TheFirstFaultInOrderIsReported) {
  const Step genesis = genesisStep();
  const VerifiedAccount g = verified(genesis);
  // Disallowed signer before evidence; evidence before the signer lookup; the signer lookup
  // before the signature; the signature before the change rules.
  Body recoveryAddsRunner = successor(genesis, Change::RUNNER_PERSONAL_SET);
  // This body also lacks the runner proof, is signed by a foreign pair and leaves the state
  // unchanged. The signer kind is reported because it is checked before all of these.
  recoveryAddsRunner.signerKind = SignerKind::RECOVERY;
  recoveryAddsRunner.signerKeyId = recovery().keyId;
  EXPECT_EQ(verifyError(g, signedBy(recoveryAddsRunner, signingPair(9))), "signer_not_allowed");

  Body missingAndUnknown = successor(genesis, Change::DEVICE_ADD);
  missingAndUnknown.signerKeyId = idOf(77, 0xd0);
  EXPECT_EQ(verifyError(g, signedBy(missingAndUnknown, signingPair(9))), "evidence_missing");

  // Removing a device needs no evidence, so this body passes the evidence check that stopped the
  // previous one and reaches the signer lookup.
  Body unknownAndBadSignature = successor(genesis, Change::DEVICE_REMOVE);
  unknownAndBadSignature.signerKeyId = idOf(77, 0xd0);
  EXPECT_EQ(verifyError(g, signedBy(unknownAndBadSignature, signingPair(9))), "signer_unknown");

  // The same body is signed twice. With a foreign key the signature fails first; with the right
  // key the check goes on and finds that no device was removed.
  Body badSignatureAndState = successor(genesis, Change::DEVICE_REMOVE);
  EXPECT_EQ(verifyError(g, signedBy(badSignatureAndState, signingPair(9))), "bad_signature");
  EXPECT_EQ(verifyError(g, signedBy(badSignatureAndState, signingPair(1))), "state_mismatch");
}

TEST_F(AccountVerificationTest, EveryTamperedByteIsRefused) {
  const Step genesis = genesisStep();
  const VerifiedAccount g = verified(genesis);
  const Step added = signedBy(addDevice(genesis, 2), signingPair(1));
  const Bytes body = added.version.body.toByteArray();
  for (std::size_t at = 0; at < body.size(); ++at) {
    Bytes tampered = body;
    tampered[at] ^= 0x01;
    const SignedVersion version{ListBytes(tampered), added.version.signature};
    // Any error will do here, because a flipped bit may break decoding, a chain field, the
    // evidence or just the signature, depending on where it falls. The offset is printed to locate
    // a byte that slipped through.
    EXPECT_NE(listErrorOf([&] { (void)verifier.verifyAccount(g, version, std::nullopt); }), "<none>") << at;
  }
  Bytes signature = added.version.signature.toByteArray();
  // The body is untouched, so decoding and the earlier checks pass and the exact code can be
  // expected.
  signature[10] ^= 0x20;
  EXPECT_EQ(listErrorOf([&] {
              (void)verifier.verifyAccount(g, SignedVersion{added.version.body, ListBytes(signature)}, std::nullopt);
            }),
            "bad_signature");
}

TEST_F(AccountVerificationTest, AnchoringTrustsTheHeadAndNotTheSignature) {
  const Step genesis = genesisStep();
  // The signature is 64 zero bytes, and the expected head is computed over this very version.
  // Anchoring accepts it because it compares heads, so the caller must get the head from a source
  // it already relies on.
  const SignedVersion forged{genesis.version.body, ListBytes(Bytes(64, 0))};
  const Head expected = codec.head(genesis.body, forged);
  const VerifiedAccount anchored = verifier.anchorAccount(forged, expected);
  EXPECT_EQ(anchored.head, expected);
  // The body is the same but the head belongs to the version with the real signature, so the
  // hashes differ and anchoring fails.
  EXPECT_EQ(listErrorOf([&] { (void)verifier.anchorAccount(forged, codec.head(genesis.body, genesis.version)); }),
            "anchor_mismatch");

  Body family = familyBody({member(1, someHead(1, 1))});
  const SignedVersion familyVersion = sign(family, signingPair(1));
  const Head familyHead = codec.head(family, familyVersion);
  // The head does match this version, so the refusal comes from the kind of list alone.
  EXPECT_EQ(listErrorOf([&] { (void)verifier.anchorAccount(familyVersion, familyHead); }), "wrong_list");
  EXPECT_EQ(listErrorOf([&] { (void)verifier.verifyAccount(std::nullopt, familyVersion, std::nullopt); }),
            "wrong_list");
  EXPECT_EQ(listErrorOf([&] { (void)verifier.anchorFamily(genesis.version, familyHead); }), "wrong_list");
  const VerifiedFamily anchoredFamily = verifier.anchorFamily(familyVersion, familyHead);
  // An anchored family starts with a single recent entry, its own head. The earlier ones have to
  // be rebuilt with restoreRecent.
  EXPECT_EQ(anchoredFamily.recent, (std::vector<Recent>{Recent{familyHead, std::nullopt}}));

  Body agent = agentBody({agentLink(1)});
  const SignedVersion agentVersion = sign(agent, signingPair(1));
  EXPECT_EQ(listErrorOf([&] { (void)verifier.anchorAgent(agentVersion, codec.head(agent, agentVersion)); }),
            "evidence_missing");
  // The head is part of the body, so the agent version has to be signed again and its own head
  // recomputed before anchoring.
  agent.evidence.signerHead = someHead(1, 3);
  const SignedVersion agentWithHead = sign(agent, signingPair(1));
  const VerifiedAgent anchoredAgent = verifier.anchorAgent(agentWithHead, codec.head(agent, agentWithHead));
  EXPECT_EQ(anchoredAgent.signerHead, someHead(1, 3));

  // One byte is too short to decode, and that error comes before the head is compared.
  EXPECT_EQ(listErrorOf([&] { (void)verifier.anchorAccount(SignedVersion{ListBytes(Bytes{1}), ListBytes()}, expected); }),
            "truncated");
}

TEST_F(AccountVerificationTest, ChainsGrowByVerifiedVersions) {
  const Step genesis = genesisStep();
  const AccountChain chain = verifier.genesisChain(genesis.version, std::nullopt);
  EXPECT_TRUE(chain.fromGenesis());
  const Step added = signedBy(addDevice(genesis, 2), signingPair(1));
  // Returns a new chain and leaves its argument alone, which the size checks below confirm: 1 for
  // the old chain and 2 for the new one.
  const AccountChain longer = verifier.extendChain(chain, added.version, std::nullopt);
  EXPECT_EQ(chain.versions().size(), 1u);
  ASSERT_EQ(longer.versions().size(), 2u);
  EXPECT_TRUE(longer.fromGenesis());
  EXPECT_EQ(longer.first(), chain.latest().head);
  EXPECT_EQ(longer.accountId(), accountId(1));
  EXPECT_EQ(longer.incarnation(), 1u);
  const Head addedHead = codec.head(added.body, added.version);
  // Positions count from zero, so the second version has index 1. A head that is not in the chain
  // gives an empty result instead of an error.
  EXPECT_EQ(longer.indexOf(addedHead), 1u);
  EXPECT_EQ(longer.stateAt(addedHead)->devices.size(), 2u);
  EXPECT_EQ(longer.indexOf(someHead(1, 2)), std::nullopt);
  EXPECT_EQ(longer.stateAt(someHead(1, 2)), std::nullopt);

  // A failed extension leaves the caller's chain as it was.
  EXPECT_EQ(listErrorOf([&] { (void)verifier.extendChain(longer, added.version, std::nullopt); }), "seq_not_next");
  EXPECT_EQ(longer.versions().size(), 2u);

  // This chain begins at seq 2 with a trusted head, so it cannot claim to reach back to genesis.
  const AccountChain anchored = verifier.anchorChain(added.version, addedHead);
  EXPECT_FALSE(anchored.fromGenesis());

  AccountChains chains({chain});
  // Chains are looked up by account and incarnation together, and a pair that is not held gives a
  // null pointer, so check before dereferencing.
  EXPECT_EQ(chains.get(accountId(1), 2), nullptr);
  EXPECT_EQ(chains.stateAt(accountId(1), addedHead), std::nullopt);
  // Copied before the insert to show that the two collections are independent: afterwards the copy
  // still finds the chain with one version.
  AccountChains copy = chains;
  // Inserting under an account and incarnation already present replaces that chain and hands back
  // the old one.
  const auto replaced = chains.insert(longer);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(*replaced, chain);
  EXPECT_EQ(chains.get(accountId(1), 1)->versions().size(), 2u);
  EXPECT_EQ(copy.get(accountId(1), 1)->versions().size(), 1u);
  EXPECT_EQ(chains.stateAt(accountId(1), addedHead)->devices.size(), 2u);

  // The third argument is the incarnation. A second incarnation of the same account is stored
  // beside the first, so nothing is handed back and the size grows to 2.
  Body otherIncarnation = accountGenesis(1, 1, 2);
  const AccountChain second = verifier.genesisChain(sign(otherIncarnation, signingPair(1)), std::nullopt);
  EXPECT_EQ(chains.insert(second), std::nullopt);
  EXPECT_EQ(chains.size(), 2u);
  EXPECT_NE(chains.get(accountId(1), 1), nullptr);
  EXPECT_NE(chains.get(accountId(1), 2), nullptr);
}

// Works on family lists: a family is anchored at the last version of a run, then its recent
// entries are rebuilt from the run.
class RestoreRecentTest : public AccountVerificationTest {
 protected:
  // `count` consecutive skippable family versions from genesis (signatures are not looked at).
  std::vector<SignedVersion> familyRun(std::size_t count) {
    std::vector<SignedVersion> run;
    Body body = familyBody({member(1, someHead(1, 1))});
    run.push_back(sign(body, signingPair(1)));
    // Each body is derived from the version just pushed, so seq and previous hash link up along
    // the run. The genesis is pushed before the loop, so a count of 0 still gives one version.
    while (run.size() < count) {
      body = nextBody(body, run.back(), Change::SKIPPABLE);
      run.push_back(sign(body, signingPair(1)));
    }
    return run;
  }
  Head headOf(const SignedVersion& version) { return codec.head(codec.decode(version.body.view()), version); }
};

TEST_F(RestoreRecentTest, KeepsTheNewestWindowOfEntries) {
  const std::vector<SignedVersion> run = familyRun(300);
  const VerifiedFamily family = verifier.anchorFamily(run.back(), headOf(run.back()));
  const VerifiedFamily restored = verifier.restoreRecent(family, run);
  ASSERT_EQ(restored.recent.size(), 256u);
  // With 300 versions and a window of 256, the first 300 - 256 = 44 fall out, so the oldest entry
  // kept is run[44], whose seq is 45.
  EXPECT_EQ(restored.recent.front().head, headOf(run[44]));
  EXPECT_EQ(restored.recent.back().head, family.head);
  EXPECT_EQ(restored.head, family.head);
  EXPECT_EQ(restored.state, family.state);
}

TEST_F(RestoreRecentTest, ARecentListThatAlreadyCoversTheRunIsKept) {
  const std::vector<SignedVersion> run = familyRun(5);
  VerifiedFamily family = verifier.anchorFamily(run.back(), headOf(run.back()));
  family.recent.clear();
  // One entry per version, matching what the run would give, so restoring must return the family
  // unchanged.
  for (const SignedVersion& version : run) family.recent.push_back(Recent{headOf(version), std::nullopt});
  EXPECT_EQ(verifier.restoreRecent(family, run), family);
}

TEST_F(RestoreRecentTest, FailsClosed) {
  const std::vector<SignedVersion> run = familyRun(6);
  const VerifiedFamily family = verifier.anchorFamily(run.back(), headOf(run.back()));
  EXPECT_EQ(listErrorOf([&] { (void)verifier.restoreRecent(family, {}); }), "anchor_mismatch");
  // The run now ends at seq 5 while the family's head is at seq 6, so it does not lead up to the
  // anchored head.
  const std::vector<SignedVersion> short_(run.begin(), run.end() - 1);
  EXPECT_EQ(listErrorOf([&] { (void)verifier.restoreRecent(family, short_); }), "anchor_mismatch");

  std::vector<SignedVersion> gap = run;
  // Removing index 2 takes out seq 3, so seq 4 follows seq 2.
  gap.erase(gap.begin() + 2);
  EXPECT_EQ(listErrorOf([&] { (void)verifier.restoreRecent(family, gap); }), "seq_not_next");

  std::vector<SignedVersion> resigned = run;
  // The body is the same but the signer is not, which changes the hash of this version. The break
  // shows at run[3], whose previous hash still names the original.
  resigned[2] = sign(codec.decode(run[2].body.view()), signingPair(2));
  EXPECT_EQ(listErrorOf([&] { (void)verifier.restoreRecent(family, resigned); }), "prev_hash_mismatch");

  Body otherIncarnation = familyBody({member(1, someHead(1, 1))}, 2);
  std::vector<SignedVersion> reborn = run;
  // Only the first version moves to incarnation 2; the later ones and the family stay at 1.
  reborn[0] = sign(otherIncarnation, signingPair(1));
  EXPECT_EQ(listErrorOf([&] { (void)verifier.restoreRecent(family, reborn); }), "incarnation_mismatch");

  std::vector<SignedVersion> foreign = run;
  foreign[0] = genesisStep().version;
  EXPECT_EQ(listErrorOf([&] { (void)verifier.restoreRecent(family, foreign); }), "wrong_list");

  // A recent entry that disagrees with the rebuilt one at or after the cutoff.
  VerifiedFamily tampered = family;
  // The head is the right one, but the entry carries an id where the anchored one has none, so
  // comparing heads alone would not catch it.
  tampered.recent = {Recent{family.head, idOf(1, 0x70)}};
  EXPECT_EQ(listErrorOf([&] { (void)verifier.restoreRecent(tampered, run); }), "anchor_mismatch");

  // A family without recent entries is never restored.
  VerifiedFamily empty = family;
  empty.recent.clear();
  EXPECT_EQ(listErrorOf([&] { (void)verifier.restoreRecent(empty, run); }), "anchor_mismatch");
}

}  // namespace
}  // namespace vorla::encryption::list_account_verification_test
