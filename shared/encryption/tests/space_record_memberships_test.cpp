/*
 * Checks how signed account and family lists decide whether a departed member's records can still
 * be verified, and how a device's acceptance is signed and refused. A history of family states is
 * folded by memberships into periods, departureBound picks the end of the period covering a
 * signer's head, and linkedTo confirms that the served account versions chain from that head to
 * the bound. The departed-member test runs these steps in that order, then resolves a key and
 * verifies a record with it. Both later fixtures build on MembershipsTest, which supplies the
 * signature object, the account id and the family states.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bytes/hex.hpp"
#include "platform/core/values.hpp"
#include "shared/encryption/protocol/space_content_cipher.hpp"
#include "shared/encryption/protocol/space_record_signature.hpp"
#include "shared/encryption/tests/list_fixtures.hpp"
#include "shared/encryption/tests/recording_crypto_box.hpp"
#include "shared/encryption/tests/test_support.hpp"

namespace vorla::encryption::space_record_memberships_test {
namespace {

using platform::Bytes;
using testing::failureOf;
using testing::filledBytes;
using testing::idOf;

std::string recordErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const RecordSignatureException& e) {
    return std::string(code(e.error()));
  } catch (const std::exception& e) {
    ADD_FAILURE() << "unexpected exception: " << e.what();
    return "<other>";
  }
  return "<none>";
}

// Heads built with the same incarnation and seq also share their hash unless a case passes another
// fill. With the default 7 the hash plays no part in a comparison; a different fill shows whether
// the code under test looks at it.
Head head(std::uint32_t incarnation, std::uint64_t seq, std::uint8_t fill = 7) {
  return Head{incarnation, seq, filledBytes(32, fill)};
}

class MembershipsTest : public testing::ListFixture {
 protected:
  // The base class is constructed before this member, so crypto already holds its box when it is
  // passed on here.
  SpaceRecordSignature records{crypto};
  ListBytes account = accountId(1);

  // A family state in which account refers to ref (absent: not a member); another member
  // is always there.
  FamilyState stateWith(std::optional<Head> ref) {
    FamilyState state;
    // With ref empty the first entry is the other member at head 1/1. The code under test
    // therefore has to find account by its id; taking the first member would invent a membership
    // in the "never a member" case.
    if (ref) state.members.push_back(Member{account, *ref});
    state.members.push_back(Member{accountId(2), head(1, 1)});
    return state;
  }
};

// A period grows while consecutive states refer to the account within one incarnation, and it
// keeps the first and the last head seen. An absent or PENDING reference closes it, and so does a
// new incarnation, even with no gap: 1/1, 1/2, 2/1, 2/3 gives 1/1 to 1/2 and 2/1 to 2/3. The order
// of states counts, not the size of seq, so 1/5 followed by 1/4 stays one period ending at 1/4. A
// reference seen in a single state has equal ends.
TEST_F(MembershipsTest, PeriodsFromHistory) {
  using Refs = std::vector<std::optional<Head>>;
  const std::optional<Head> absent;
  const std::optional<Head> pending = Head::PENDING;
  struct Case {
    const char* name;
    Refs refs;
    std::vector<Membership> expected;
  };
  const std::vector<Case> cases{
      {"empty history", {}, {}},
      {"never a member", {absent, absent}, {}},
      {"one period", {head(1, 3), head(1, 5), head(1, 9)}, {{head(1, 3), head(1, 9)}}},
      {"seq need not grow", {head(1, 5), head(1, 4)}, {{head(1, 5), head(1, 4)}}},
      {"left and came back",
       {head(1, 1), head(1, 2), absent, head(1, 4)},
       {{head(1, 1), head(1, 2)}, {head(1, 4), head(1, 4)}}},
      {"incarnation change: adjacent periods",
       {head(1, 1), head(1, 2), head(2, 1), head(2, 3)},
       {{head(1, 1), head(1, 2)}, {head(2, 1), head(2, 3)}}},
      {"pending closes like absence",
       {head(1, 1), pending, head(1, 3)},
       {{head(1, 1), head(1, 1)}, {head(1, 3), head(1, 3)}}},
      {"joins late, still a member at the end", {absent, pending, head(1, 7)}, {{head(1, 7), head(1, 7)}}},
  };
  for (const Case& c : cases) {
    std::vector<FamilyState> history;
    // The position in refs becomes the position in the history. Reordering the states would change
    // which head opens and which head closes a period.
    for (const auto& ref : c.refs) history.push_back(stateWith(ref));
    EXPECT_EQ(SpaceRecordSignature::memberships(history, account), c.expected) << c.name;
  }
}

// A head is covered when its incarnation matches a period and its seq lies between the two ends,
// both included; the answer is the last head of that period. Seq 4 falls in 3 to 5 and gives 1/5,
// while seq 6 falls in the gap before 8 and gives nothing. The case with fill 9 shows that the
// hash isn't compared here; comparing it is left to linkedTo.
TEST_F(MembershipsTest, DepartureBound) {
  const std::vector<Membership> periods{{head(1, 3), head(1, 5)}, {head(1, 8), head(1, 9)}, {head(2, 1), head(2, 4)}};
  struct Case {
    Head head;
    std::optional<Head> expected;
  };
  const std::vector<Case> cases{
      {head(1, 3), head(1, 5)}, {head(1, 4, 9), head(1, 5)}, {head(1, 5), head(1, 5)},
      {head(1, 6), std::nullopt}, {head(1, 9), head(1, 9)},  {head(1, 2), std::nullopt},
      {head(2, 2), head(2, 4)}, {head(3, 2), std::nullopt},   {head(1, 10), std::nullopt},
      // Unsigned comparison: the largest seq is above every period.
      {head(1, UINT64_MAX), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpaceRecordSignature::departureBound(periods, c.head), c.expected) << platform::toText(c.head);
  }
  EXPECT_EQ(SpaceRecordSignature::departureBound({}, head(1, 1)), std::nullopt);
  // Both ends of this period lie above the largest signed 64-bit value. The answer is the period's
  // last head, not the head that was asked about, which is one lower.
  const std::vector<Membership> top{{head(1, 1ULL << 63), head(1, UINT64_MAX)}};
  EXPECT_EQ(SpaceRecordSignature::departureBound(top, head(1, UINT64_MAX - 1)), head(1, UINT64_MAX));
}

// An account list of four versions: genesis with device 1, device 2 added, device 2 removed,
// device 3 added.
class AccountRunTest : public MembershipsTest {
 protected:
  // Builds each version from the body and signed version before it, so the chain links hold. Both
  // pushes at the end of a round have to happen before the next round reads back(). Device 1 signs
  // throughout and is in each device list.
  AccountRunTest() {
    Body body = accountGenesis();
    bodies.push_back(body);
    versions.push_back(sign(body, signingPair(1)));
    for (const std::vector<std::uint8_t>& devices : {std::vector<std::uint8_t>{1, 2}, {1}, {1, 3}}) {
      Body next = nextBody(bodies.back(), versions.back(), Change::DEVICE_ADD);
      // Starting from a copy of the previous state and replacing just the devices keeps the other
      // account fields the same from version to version.
      AccountState state = std::get<AccountState>(bodies.back().state);
      state.devices.clear();
      for (std::uint8_t n : devices) state.devices.push_back(device(n));
      next.state = state;
      bodies.push_back(next);
      versions.push_back(sign(next, signingPair(1)));
    }
  }

  // The index counts from zero, so headOf(1) is the head of version 2, the one that lists devices
  // 1 and 2.
  Head headOf(std::size_t i) { return codec.head(bodies[i], versions[i]); }
  std::vector<SignedVersion> from(std::size_t i) { return {versions.begin() + static_cast<std::ptrdiff_t>(i), versions.end()}; }

  // Parallel to versions: the entries at one index describe the same version. headOf combines the
  // two, so an entry added to one vector needs its partner in the other.
  std::vector<Body> bodies;
  std::vector<SignedVersion> versions;
};

// The run starts at the version head names, and linkedTo needs as many versions as the seq
// distance plus one. From the first to the fourth version the distance is 3, so four versions are
// read, and the first of them is the answer.
TEST_F(AccountRunTest, LinkedToFollowsTheChain) {
  EXPECT_EQ(records.linkedTo(versions, headOf(0), headOf(3)), versions[0]);
  EXPECT_EQ(records.linkedTo(from(1), headOf(1), headOf(2)), versions[1]);
  // Head equal to last: one version whose link is that head.
  EXPECT_EQ(records.linkedTo(from(2), headOf(2), headOf(2)), versions[2]);
  // Extra versions after the window are ignored, even undecodable ones.
  std::vector<SignedVersion> withJunk = {versions[0], versions[1], SignedVersion{ListBytes(Bytes{1, 2}), ListBytes()}};
  // The distance is 1 here, so just the first two entries form the window. The two-byte body
  // behind them would fail to decode if it were touched.
  EXPECT_EQ(records.linkedTo(withJunk, headOf(0), headOf(1)), versions[0]);
}

// A run that doesn't connect the two heads is an ordinary answer, nullopt, and not an exception.
// The caller can't tell from it which link failed.
TEST_F(AccountRunTest, LinkedToAnswersAbsentForEveryChainFault) {
  struct Case {
    const char* name;
    std::vector<SignedVersion> run;
    Head head;
    Head last;
  };
  // The three altered heads each differ from a real one in a single field, so a case fails for the
  // reason in its name and not for a second mismatch.
  Head otherIncarnation = headOf(3);
  otherIncarnation.incarnation = 2;
  Head wrongLastHash = headOf(2);
  wrongLastHash.hash = filledBytes(32, 1);
  Head wrongFirstHash = headOf(0);
  wrongFirstHash.hash = filledBytes(32, 1);
  // For head at index 0 and last at index 2 the distance is 2 and three versions are needed; the
  // case with two versions is one short. The cases with a gap or a swap do supply three versions,
  // so counting alone would accept them and the links have to be checked.
  const std::vector<Case> cases{
      {"incarnations differ", versions, headOf(0), otherIncarnation},
      {"head after last", versions, headOf(2), headOf(1)},
      {"run of exactly d versions", {versions[0], versions[1]}, headOf(0), headOf(2)},
      {"empty run", {}, headOf(0), headOf(0)},
      {"first link is not head", from(1), headOf(0), headOf(1)},
      {"first hash differs", versions, wrongFirstHash, headOf(1)},
      {"last hash differs", versions, headOf(0), wrongLastHash},
      {"a version missing in the middle", {versions[0], versions[2], versions[3]}, headOf(0), headOf(2)},
      {"versions out of order", {versions[0], versions[2], versions[1]}, headOf(0), headOf(2)},
  };
  for (const Case& c : cases) EXPECT_EQ(records.linkedTo(c.run, c.head, c.last), std::nullopt) << c.name;

  // A version inside the window that does not decode is the codec's failure.
  std::vector<SignedVersion> broken = versions;
  Bytes body = broken[1].body.toByteArray();
  body[0] ^= 0xff;
  broken[1].body = ListBytes(body);
  EXPECT_EQ(testing::listErrorOf([&] { records.linkedTo(broken, headOf(0), headOf(2)); }), "bad_magic");
}

class AcceptProofTest : public MembershipsTest {
 protected:
  // The values are the family, conversation, turn and account ids and then the digest of the
  // draft. The id bytes differ from field to field, so two swapped fields would change the
  // message.
  AcceptSubject subject{idOf(1, 0xc0), idOf(2, 0x11), idOf(3, 0x22), accountId(1),
                        ListBytes(crypto->sha256(Bytes{'d', 'r', 'a', 'f', 't'}))};
  ListBytes deviceKeyId = device(7).keyId;
  Head signerHead = head(1, 5, 0x77);
  // Device 7, the signer, is at index 1 behind device 1. A case below overwrites the key at that
  // index and relies on this order.
  AccountState state = accountState({1, 7});

  // Reads the fixture's fields at the time of the call, so a test can change subject first and
  // then call it. The secret key belongs to device 7, which matches deviceKeyId.
  AcceptProof proof(std::int64_t revision = 3) {
    return records.signAccept(subject, deviceKeyId, signerHead, revision, signingPair(7).secretKey);
  }
};

// Computed outside this code base: pins the 180-byte layout, the label and the signature.
TEST_F(AcceptProofTest, MessageAndSignatureMatchKnownAnswers) {
  // The size adds up as 16 bytes of label, 80 for five ids of 16, 32 for the draft digest, 44 for
  // the head (4 + 8 + 32) and 8 for the revision: 180. The size is asserted first, so a wrong
  // length stops the test before the long comparison.
  const Bytes message = SpaceRecordSignature::acceptMessage(subject, deviceKeyId, signerHead, 3);
  ASSERT_EQ(message.size(), SpaceRecordSignature::ACCEPT_MESSAGE_BYTES);
  EXPECT_EQ(platform::toHex(message),
            "766f726c612d6163636570742d763120c0c0c0c0c0c0c0c0c0c0c0c0c0c0c001111111111111111111111111111111022222"
            "222222222222222222222222220300000000000000037743ce348d9284d677a185f33295b92266cc435a5b5f775029b30006"
            "6d26693aa0a0a0a0a0a0a0a0a0a0a0a0a0a0a001d0d0d0d0d0d0d0d0d0d0d0d0d0d0d007000000010000000000000005777777"
            "7777777777777777777777777777777777777777777777777777777777");
  const AcceptProof made = proof();
  EXPECT_EQ(made.deviceKeyId, deviceKeyId);
  EXPECT_EQ(made.head, signerHead);
  EXPECT_EQ(made.revision, 3);
  // Ed25519 signatures are deterministic: the same key and message give the same 64 bytes, which
  // is why a signature can be pinned at all.
  EXPECT_EQ(made.signature.toText(),
            "23e8cd61f8c5d58877e74d2c52ec4bb0725c832cc6f2cb39360cd689bc9981cc9a08a19a0570a52db652e9cadbacc4b357f8f5"
            "856f3608252c633859d9fa6a06");
  EXPECT_NO_THROW(records.verifyAccept(subject, made, state));
}

TEST_F(AcceptProofTest, SignAcceptRequirements) {
  // Revisions start at 1. Signing refuses bad arguments with std::invalid_argument, whereas
  // verifyAccept reports a revision of 0 as record_format.
  EXPECT_EQ(failureOf<std::invalid_argument>([&] { proof(0); }), "Failed requirement.");
  EXPECT_EQ(failureOf<std::invalid_argument>([&] { proof(-1); }), "Failed requirement.");
  EXPECT_EQ(failureOf<std::invalid_argument>(
                [&] { records.signAccept(subject, deviceKeyId, signerHead, 1, Bytes(32, 1)); }),
            "invalid Ed25519 secret key length");
  // This edits the fixture's own subject, so it has to stay after the checks that need a valid
  // one.
  subject.turnId = ListBytes(Bytes(15, 1));
  EXPECT_EQ(failureOf<std::invalid_argument>([&] { proof(); }), "Failed requirement.");
}

TEST_F(AcceptProofTest, MessageBufferIsWipedAfterSigning) {
  auto recording = std::make_shared<testing::RecordingCryptoBox>();
  SpaceRecordSignature watched(recording);
  watched.signAccept(subject, deviceKeyId, signerHead, 3, signingPair(7).secretKey);
  // Rebuilds the message from the same inputs and looks for exactly those bytes among the wiped
  // buffers. The arguments must stay equal to those of the signAccept call above.
  EXPECT_TRUE(recording->wasWiped(SpaceRecordSignature::acceptMessage(subject, deviceKeyId, signerHead, 3)));
}

// Refusals come in a fixed order: field format, presence of the account state, the device's entry
// in it, then the signature. Cases with two faults at once prove the order, since the earlier
// check has to give the answer.
TEST_F(AcceptProofTest, VerifyAcceptChecksInOrder) {
  const AcceptProof valid = proof();
  struct Case {
    const char* name;
    std::function<void(AcceptSubject&, AcceptProof&, std::optional<AccountState>&)> change;
    const char* expected;
  };
  const std::vector<Case> cases{
      {"zero device key id", [](auto&, auto& p, auto&) { p.deviceKeyId = ListBytes::zero(16); }, "record_format"},
      {"short family id", [](auto& s, auto&, auto&) { s.familyId = ListBytes(Bytes(15, 1)); }, "record_format"},
      {"zero conversation id", [](auto& s, auto&, auto&) { s.conversationId = ListBytes::zero(16); }, "record_format"},
      {"long turn id", [](auto& s, auto&, auto&) { s.turnId = ListBytes(Bytes(17, 1)); }, "record_format"},
      {"zero account id", [](auto& s, auto&, auto&) { s.accountId = ListBytes::zero(16); }, "record_format"},
      {"zero incarnation", [](auto&, auto& p, auto&) { p.head.incarnation = 0; }, "record_format"},
      {"zero seq", [](auto&, auto& p, auto&) { p.head.seq = 0; }, "record_format"},
      {"revision 0", [](auto&, auto& p, auto&) { p.revision = 0; }, "record_format"},
      {"short signature", [](auto&, auto& p, auto&) { p.signature = ListBytes(Bytes(63, 1)); }, "record_format"},
      {"short draft digest", [](auto& s, auto&, auto&) { s.draftSha256 = ListBytes(Bytes(31, 1)); }, "record_format"},
      {"format before state",
       [](auto& s, auto&, auto& st) {
         // Two faults together: the empty digest has to be reported before the missing state.
         s.draftSha256 = ListBytes();
         st.reset();
       },
       "record_format"},
      {"no state", [](auto&, auto&, auto& st) { st.reset(); }, "list_state_unknown"},
      {"device since removed",
       [this](auto&, auto&, auto& st) { st = accountState({1}); }, "signer_unknown"},
      {"unknown before bad signature",
       [this](auto&, auto& p, auto& st) {
         // The device is gone from the list and the signature is wrong as well. The lookup comes
         // first because without the device there is no key to check the signature with.
         st = accountState({1});
         p.signature = filledBytes(64, 1);
       },
       "signer_unknown"},
      {"other draft", [this](auto& s, auto&, auto&) { s.draftSha256 = ListBytes(crypto->sha256(Bytes{'x'})); },
       "bad_signature"},
      {"other revision", [](auto&, auto& p, auto&) { p.revision = 4; }, "bad_signature"},
      {"other head", [](auto&, auto& p, auto&) { p.head.seq = 6; }, "bad_signature"},
      {"other conversation", [](auto& s, auto&, auto&) { s.conversationId = idOf(9, 0x11); }, "bad_signature"},
      {"other account", [this](auto& s, auto&, auto&) { s.accountId = accountId(2); }, "bad_signature"},
      {"signed by another device of the account",
       [this](auto&, auto& p, auto&) { p.deviceKeyId = device(1).keyId; }, "bad_signature"},
      {"device key that is not an Ed25519 key",
       [this](auto&, auto&, auto& st) { st->devices[1].ed25519 = ListBytes::zero(32); }, "bad_signature"},
  };
  for (const Case& c : cases) {
    // Fresh copies for each case, so one change can't leak into the next.
    AcceptSubject s = subject;
    AcceptProof p = valid;
    std::optional<AccountState> st = state;
    c.change(s, p, st);
    EXPECT_EQ(recordErrorOf([&] { records.verifyAccept(s, p, st); }), c.expected) << c.name;
  }

  // A head hash of the wrong width is only noticed while building the message.
  AcceptProof shortHash = valid;
  // This surfaces as std::invalid_argument and not as a record error, so failureOf is used here;
  // recordErrorOf would record it as unexpected.
  shortHash.head.hash = filledBytes(31, 1);
  EXPECT_EQ(failureOf<std::invalid_argument>([&] { records.verifyAccept(subject, shortHash, state); }),
            "Failed requirement.");
}

// Cross-purpose: an acceptance signature is no record signature and the other way round.
TEST_F(AcceptProofTest, AcceptSignatureDoesNotPassForOtherPurposes) {
  const AcceptProof made = proof();
  const Bytes message = SpaceRecordSignature::acceptMessage(subject, deviceKeyId, signerHead, 3);
  // Drops the 16 label bytes and keeps the other 164. The genuine signature must not verify over
  // them, since the label is part of what was signed.
  Bytes unlabelled(message.begin() + 16, message.end());
  EXPECT_FALSE(crypto->signVerifyDetached(made.signature.toByteArray(), unlabelled, device(7).ed25519.toByteArray()));
  AcceptProof forged = made;
  // The right key signs the right fields, but without the label. verifyAccept rebuilds the message
  // with the label in front, so this signature can't match.
  forged.signature = ListBytes(crypto->signDetached(unlabelled, signingPair(7).secretKey));
  EXPECT_EQ(recordErrorOf([&] { records.verifyAccept(subject, forged, state); }), "bad_signature");
}

// A member signs family records, leaves, and its records remain verifiable with the keys its
// account list held while it was a member, found through the membership periods.
TEST_F(AccountRunTest, DepartedMemberRecordsVerifyThroughMembershipBounds) {
  const ListBytes familyId = idOf(1, 0xc0);
  // The family referred to account versions 1 and 2, then the member left; later versions of
  // the account list are not referred to.
  const std::vector<FamilyState> history{stateWith(headOf(0)), stateWith(headOf(1)), stateWith(std::nullopt)};
  const std::vector<Membership> periods = SpaceRecordSignature::memberships(history, account);
  ASSERT_EQ(periods, (std::vector<Membership>{{headOf(0), headOf(1)}}));

  // Device 2 (present only in version 2) signed a family record at account head 2.
  const RecordSigner signer{RecordAuthor::DEVICE, device(2).keyId, account, headOf(1)};
  SpaceContentCipher cipher(crypto);
  const Bytes header = cipher.header(SpaceRecordContext("c0c0c0c0-c0c0-c0c0-c0c0-c0c0c0c0c001",
                                                        "22222222-2222-4222-8222-222222222222", SpaceRecordKind::NOTE,
                                                        1, 1, std::nullopt));
  const Bytes payload{'n', 'o', 't', 'e'};
  const Bytes inner = records.wrap(header, signer, payload, signingPair(2).secretKey);

  // The record stays non-const because verify takes it over and wipes its buffers.
  SignedRecord record = records.decode(inner);
  const std::optional<Head> bound = SpaceRecordSignature::departureBound(periods, record.signer.head);
  ASSERT_EQ(bound, headOf(1));
  // The served run from the signer's head chains to the bound.
  ASSERT_EQ(records.linkedTo(from(1), record.signer.head, *bound), versions[1]);
  const AccountState atBound = std::get<AccountState>(bodies[1].state);
  // The reader's family no longer has account among its members. Passing the list as Departed is
  // what still lets the key be used for a record in the family's own space.
  const RecordReader reader{familyId, {accountId(2)}};
  const ListBytes key =
      records.signingKey(familyId, record.signer, SignerListState(signer_list_state::Departed{atBound}), reader);
  EXPECT_EQ(records.verify(header, record, key), payload);

  // A head after the membership (version 3) has no bound.
  EXPECT_EQ(SpaceRecordSignature::departureBound(periods, headOf(2)), std::nullopt);
}

TEST(AcceptRecordsTextTest, TextForms) {
  // One-byte hashes are enough here, as formatting checks no widths.
  const Membership period{Head{1, 2, ListBytes(Bytes{0xab})}, Head{1, 3, ListBytes(Bytes{0xcd})}};
  EXPECT_EQ(platform::toText(period),
            "Membership(first=Head(incarnation=1, seq=2, hash=ab), last=Head(incarnation=1, seq=3, hash=cd))");
  const AcceptProof proof{ListBytes(Bytes{1}), Head{1, 2, ListBytes(Bytes{3})}, 4, ListBytes(Bytes{5})};
  EXPECT_EQ(platform::toText(proof),
            "AcceptProof(deviceKeyId=01, head=Head(incarnation=1, seq=2, hash=03), revision=4, signature=05)");
}

}  // namespace
}  // namespace vorla::encryption::space_record_memberships_test
