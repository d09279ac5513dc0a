/*
 * Exercises the rules on who may sign a record or an accept proof, using real signatures and
 * recipient lists held in memory. The tests sign with a device or runner from the fixture, pass
 * the result to the checks with a fetch mark, and compare the returned payload or the failure.
 * They then read from the fake lists which list and head were asked for, and from the recording
 * crypto box which buffers were wiped. What the fake answers is set beforehand: a signer's state
 * must be registered, as current or as departed, before the check that relies on it.
 */
#include "shared/space/record_signature_checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/space/tests/record_world.hpp"

namespace vorla::space::record_signature_checks_test {
namespace {

using namespace testing_support;
using encryption::ListKind;
using encryption::RecordAuthor;
using encryption::SpaceRecordContext;

constexpr const char* kAccount = "a1111111-1111-4111-8111-111111111111";
constexpr const char* kDeparted = "a2222222-2222-4222-8222-222222222222";
constexpr const char* kDepartedPersonal = "b2222222-2222-4222-8222-222222222222";
constexpr const char* kDepartedKey = "d3333333-3333-4333-8333-333333333333";
constexpr const char* kObject = "72222222-2222-4222-8222-222222222222";

// The reading account, whose family list (with its runner) it founded, and a second account
// that was a member of that family and has left it.
class RecordSignatureChecksTest : public ::testing::Test {
 protected:
  // The members are built in declaration order and lean on one another: the lists come from the
  // factory inside world, familyList needs the runner, and checks shares world's crypto and lists.
  // The leaver's list is built but not registered, so a lookup of it finds nothing until a test
  // adds it.
  RecordSignatureChecksTest()
      : world(kAccount),
        leaver(localservices::SpaceRecordFactory::device(kDeparted, kDepartedPersonal, kDepartedKey, 22)),
        leaverList(world.factory.accountList(leaver)),
        runner(world.factory.runner(1)),
        familyList(world.factory.familyList(kFamily, world.accountList, world.device, runner)),
        checks(world.crypto, world.lists) {
    world.lists->addFamily(familyList);
    world.lists->reader = encryption::RecordReader{listId(kFamily), {world.accountList.listId}};
  }

  // The space is the one thing that varies, so two contexts from here differ in nothing else a
  // signature covers.
  static SpaceRecordContext contextIn(const std::string& space) {
    return SpaceRecordContext(space, kObject, SpaceRecordKind::NOTE, 1, 1, std::nullopt);
  }
  // Signs the payload together with the header the cipher makes from the context, and does not
  // encrypt it. Because the header is signed too, the result verifies under that same context
  // alone.
  Bytes inner(const SpaceRecordContext& context, const localservices::TestSigner& signer) {
    return encryption::SpaceRecordSignature(world.crypto)
        .wrap(encryption::SpaceContentCipher(world.crypto).header(context), signer.signer, payload, signer.secretKey);
  }
  // Gives tests the exact bytes under the signature, to look for among the wiped buffers.
  Bytes signedBytesOf(const Bytes& record) {
    return encryption::SpaceRecordSignature(world.crypto).decode(record).signedBytes;
  }
  localservices::TestSigner runnerSigner() { return world.factory.runnerSigner(runner, kFamily, familyList.head); }
  localservices::TestSigner leaverSigner() { return world.factory.deviceSigner(leaver, leaverList.head); }

  RecordWorld world;
  localservices::TestDevice leaver;
  encryption::VerifiedAccount leaverList;
  localservices::TestRunner runner;
  encryption::VerifiedFamily familyList;
  RecordSignatureChecks checks;
  Bytes payload = RecordWorld::payload("the signed payload");
};

TEST_F(RecordSignatureChecksTest, ARunnerRecordWhereADeviceIsRequiredIsRefusedAndWiped) {
  const SpaceRecordContext context = contextIn(kFamily);
  const Bytes record = inner(context, runnerSigner());
  const Bytes signedBytes = signedBytesOf(record);
  // Signing may wipe buffers of its own, so the record is cleared here and the wipes found below
  // come from the check.
  world.crypto->wiped.clear();

  EXPECT_EQ(failureOf([&] { checks.signedPayload(kAccount, context, record, 5, RecordAuthor::DEVICE); }),
            (Failure{"signature", "signer_not_allowed"}));
  EXPECT_TRUE(world.crypto->wasWiped(payload));
  EXPECT_TRUE(world.crypto->wasWiped(signedBytes));
  EXPECT_EQ(world.lists->calls(), 0u) << "refused before the lists are asked";

  // Without a required author the same runner record is accepted. Its state is then asked for by
  // family list and signed head, and the mark 5 is handed on unchanged as fetchedAt.
  EXPECT_EQ(checks.signedPayload(kAccount, context, record, 5, std::nullopt), payload);
  ASSERT_EQ(world.lists->stateAsked.size(), 1u);
  EXPECT_EQ(world.lists->stateAsked[0].kind, ListKind::FAMILY);
  EXPECT_EQ(world.lists->stateAsked[0].list, listId(kFamily));
  EXPECT_EQ(world.lists->stateAsked[0].head, familyList.head);
  EXPECT_EQ(world.lists->stateAsked[0].fetchedAt, 5);
  EXPECT_EQ(checks.signedPayload(kAccount, context, record, 5, RecordAuthor::RUNNER), payload);
}

TEST_F(RecordSignatureChecksTest, ADepartedMembersFamilyRecordUsesItsDepartedState) {
  // The state is keyed by the leaver's own account list and the head it signed at, not by the
  // family list, although the record lies in the family space.
  world.lists->departed.emplace_back(leaverList.listId, leaverList.head, leaverList.state);
  const SpaceRecordContext family = contextIn(kFamily);
  EXPECT_EQ(checks.signedPayload(kAccount, family, inner(family, leaverSigner()), 9, RecordAuthor::DEVICE), payload);
  ASSERT_EQ(world.lists->departedAsked.size(), 1u);
  EXPECT_EQ(world.lists->departedAsked[0], std::make_pair(leaverList.listId, leaverList.head));
  EXPECT_EQ(world.lists->stateCalls, 0u);

  // The same signer in its own personal space is looked up in its account list at its head.
  world.lists->addAccount(leaverList);
  const SpaceRecordContext personal = contextIn(kDepartedPersonal);
  EXPECT_EQ(checks.signedPayload(kAccount, personal, inner(personal, leaverSigner()), 9, std::nullopt), payload);
  ASSERT_EQ(world.lists->stateAsked.size(), 1u);
  EXPECT_EQ(world.lists->stateAsked[0].kind, ListKind::ACCOUNT);
  EXPECT_EQ(world.lists->stateAsked[0].list, leaverList.listId);
  EXPECT_EQ(world.lists->stateAsked[0].head, leaverList.head);
  EXPECT_EQ(world.lists->stateAsked[0].fetchedAt, 9);
  // Still the one call from the family record: in the signer's own personal space the departed
  // states are not consulted.
  EXPECT_EQ(world.lists->departedCalls, 1u);

  // The reading account's own device in its personal space.
  const SpaceRecordContext own = contextIn(kPersonal);
  EXPECT_EQ(checks.signedPayload(kAccount, own, inner(own, world.signer()), 9, RecordAuthor::DEVICE), payload);
}

TEST_F(RecordSignatureChecksTest, RefusedSignersAndMissingStatesWipeTheEnvelope) {
  const SpaceRecordContext family = contextIn(kFamily);
  const Bytes departedRecord = inner(family, leaverSigner());
  world.crypto->wiped.clear();
  // No departed state: a type failure, not a signature failure.
  EXPECT_EQ(failureOf([&] { checks.signedPayload(kAccount, family, departedRecord, 1, std::nullopt); }),
            state(kDepartedStateNotAccount));
  // The payload is wiped on this path as well, though the failure comes from a missing state and
  // not from the signature.
  EXPECT_TRUE(world.crypto->wasWiped(payload));

  // The reading account's device signing in a space that is neither its own nor its family's.
  const SpaceRecordContext elsewhere = contextIn("b9999999-9999-4999-8999-999999999999");
  // The signature is valid for this very space, so the refusal below is about where the device may
  // sign, not about the bytes.
  const Bytes misplaced = inner(elsewhere, world.signer());
  world.crypto->wiped.clear();
  EXPECT_EQ(failureOf([&] { checks.signedPayload(kAccount, elsewhere, misplaced, 1, std::nullopt); }),
            (Failure{"signature", "signer_not_allowed"}));
  EXPECT_TRUE(world.crypto->wasWiped(payload));
  EXPECT_TRUE(world.crypto->wasWiped(signedBytesOf(misplaced)));

  // A record moved to another place does not verify.
  const SpaceRecordContext moved(kPersonal, kObject, SpaceRecordKind::NOTE, 1, 2, std::nullopt);
  // The record is signed with the numbers 1 and 1 but checked against 1 and 2. The header made
  // from the checked context then differs from the signed one, so the signature fails.
  EXPECT_EQ(failureOf([&] { checks.signedPayload(kAccount, moved, inner(contextIn(kPersonal), world.signer()), 1, std::nullopt); }),
            (Failure{"signature", "bad_signature"}));
}

TEST_F(RecordSignatureChecksTest, AcceptProofs) {
  const encryption::AcceptSubject subject{listId(kFamily), listId(kConversation), listId(kObject),
                                          world.accountList.listId, encryption::ListBytes(Bytes(32, 3))};
  const encryption::SpaceRecordSignature signatures(world.crypto);
  const auto own = world.signer();
  const encryption::AcceptProof proof =
      signatures.signAccept(subject, own.signer.keyId, world.accountList.head, 1, own.secretKey);
  // Returns nothing and throws on a refusal, so coming back at all means the proof was accepted.
  // The ask below shows it was checked against the account list with mark 4.
  checks.verifyAcceptProof(kAccount, subject, proof, 4);
  ASSERT_EQ(world.lists->stateAsked.size(), 1u);
  EXPECT_EQ(world.lists->stateAsked[0].kind, ListKind::ACCOUNT);
  EXPECT_EQ(world.lists->stateAsked[0].fetchedAt, 4);

  // Each head keeps the right hash and has a zero in one of its two numbers. Both are refused as
  // malformed before a lookup, which the unchanged call count shows.
  for (const encryption::Head head : {encryption::Head{1, 0, proof.head.hash}, encryption::Head{0, 1, proof.head.hash}}) {
    encryption::AcceptProof unknown = proof;
    unknown.head = head;
    const std::size_t before = world.lists->calls();
    EXPECT_EQ(failureOf([&] { checks.verifyAcceptProof(kAccount, subject, unknown, 4); }),
              (Failure{"signature", "record_format"}));
    EXPECT_EQ(world.lists->calls(), before) << "no list is asked";
  }

  // An Accept by the member who has since left is checked against its departed state.
  encryption::AcceptSubject leaverSubject = subject;
  // The subject has to name the leaver's own account list, since the leaver is the one who signs.
  leaverSubject.accountId = leaverList.listId;
  const auto leaving = leaverSigner();
  const encryption::AcceptProof leaverProof =
      signatures.signAccept(leaverSubject, leaving.signer.keyId, leaverList.head, 2, leaving.secretKey);
  EXPECT_EQ(failureOf([&] { checks.verifyAcceptProof(kAccount, leaverSubject, leaverProof, 4); }),
            state(kDepartedStateNotAccount));
  // The proof that just failed passes once this state exists, so the missing state was the one
  // obstacle.
  world.lists->departed.emplace_back(leaverList.listId, leaverList.head, leaverList.state);
  EXPECT_NO_THROW(checks.verifyAcceptProof(kAccount, leaverSubject, leaverProof, 4));

  encryption::AcceptSubject otherReply = subject;
  // The draft hash is part of what was signed: with bytes of 4 instead of 3 the old proof no
  // longer fits. Just the kind of failure is compared here, not its message.
  otherReply.draftSha256 = encryption::ListBytes(Bytes(32, 4));
  EXPECT_EQ(failureOf([&] { checks.verifyAcceptProof(kAccount, otherReply, proof, 4); }).kind, "signature");
}

}  // namespace
}  // namespace vorla::space::record_signature_checks_test
