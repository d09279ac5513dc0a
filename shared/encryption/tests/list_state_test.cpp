/*
 * Pins the behaviour of the list state types and of the writer that serializes them. The tests
 * cover heads and links, lookups and equality on the three list states, text forms, the byte
 * messages of the invitation records, and big-endian and section writing. Expected values are
 * spelled out as literal bytes, sizes and strings, so a change in field order or width shows up as
 * a failure. Each test builds its own values and shares no state with the others.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/bytes/hex.hpp"
#include "platform/core/values.hpp"
#include "shared/encryption/protocol/list_state.hpp"

namespace vorla::encryption::list_state_test {
namespace {

using platform::Bytes;

ListBytes filled(std::size_t n, std::uint8_t value) { return ListBytes(Bytes(n, value)); }

// The top of the unsigned range, used to expose signed printing, wraparound and lost bytes.
constexpr std::uint64_t kMaxSeq = std::numeric_limits<std::uint64_t>::max();

TEST(HeadTest, OnlyTheAllZeroHeadIsPending) {
  EXPECT_TRUE((Head{0, 0, ListBytes::zero(32)}).isPending());
  EXPECT_TRUE(Head::PENDING.isPending());
  // One set bit in the last hash byte is enough to stop a head from being pending, so all 32 bytes
  // have to be looked at.
  Bytes hash(32, 0);
  hash[31] = 1;
  EXPECT_FALSE((Head{0, 0, ListBytes(hash)}).isPending());
  EXPECT_FALSE((Head{1, 0, ListBytes::zero(32)}).isPending());
  EXPECT_FALSE((Head{0, 1, ListBytes::zero(32)}).isPending());
  // A hash of another width is another head.
  EXPECT_FALSE((Head{0, 0, ListBytes::zero(31)}).isPending());
}

TEST(HeadTest, TextFormPrintsSequenceNumbersUnsigned) {
  // Read as signed, this sequence number would print as -1. The two-byte hash shows that the text
  // form does not insist on 32 bytes.
  const Head head{3, kMaxSeq, ListBytes(Bytes{0x0a, 0xff})};
  EXPECT_EQ(platform::toText(head), "Head(incarnation=3, seq=18446744073709551615, hash=0aff)");
  EXPECT_EQ(platform::toText(Link{4294967295u, 17, ListBytes(Bytes{1}), ListBytes(Bytes{2})}),
            "Link(incarnation=4294967295, seq=17, prevHash=01, hash=02)");
}

TEST(HeadTest, NextSeqStopsAtTheLargestValue) {
  EXPECT_EQ(nextSeq(0), 1u);
  EXPECT_EQ(nextSeq(41), 42u);
  // Adding one would wrap to 0 and make the sequence start again, so there is no next value.
  EXPECT_EQ(nextSeq(kMaxSeq), std::nullopt);
}

TEST(LinkTest, HashCodeFollowsItsFormulaAndEquality) {
  const Link link{2, 5, ListBytes(Bytes{1}), ListBytes(Bytes{2})};
  // Each field is folded in as h * 31 + field, and a one-byte value b hashes to 31 + b. So 2 and 5
  // give 67, then 67 * 31 + 32 = 2109, then 2109 * 31 + 33 = 65412.
  const std::int32_t expected = ((31 * 2 + 5) * 31 + (31 + 1)) * 31 + (31 + 2);
  EXPECT_EQ(link.hashCode(), expected);
  Link other = link;
  EXPECT_EQ(other, link);
  other.prevHash = ListBytes(Bytes{3});
  EXPECT_NE(other, link);
}

TEST(ListStateTest, LookupsFindTheFirstMatchOrNothing) {
  EXPECT_EQ(AccountState{}.device(filled(16, 1)), std::nullopt);
  EXPECT_EQ(FamilyState{}.member(filled(16, 1)), std::nullopt);
  EXPECT_EQ(AgentState{}.link(filled(16, 1)), std::nullopt);

  AccountState account;
  // The last two devices share a key id but hold different keys, so the x25519 value read below
  // tells which of them was returned.
  account.devices = {Device{filled(16, 1), filled(32, 1), filled(32, 1), filled(32, 1)},
                     Device{filled(16, 2), filled(32, 2), filled(32, 2), filled(32, 2)},
                     Device{filled(16, 2), filled(32, 3), filled(32, 3), filled(32, 3)}};
  ASSERT_TRUE(account.device(filled(16, 2)));
  EXPECT_EQ(account.device(filled(16, 2))->x25519, filled(32, 2));

  FamilyState family;
  family.members = {Member{filled(16, 4), Head::PENDING}};
  EXPECT_EQ(family.member(filled(16, 4))->refHead, Head::PENDING);

  AgentState agent;
  agent.links = {AgentLink{filled(16, 5), filled(32, 1), AgentLink::SPACE_FAMILY, filled(32, 2)}};
  // Compares with the literal 2 rather than SPACE_FAMILY, so that renumbering the constant fails
  // here.
  EXPECT_EQ(agent.link(filled(16, 5))->spaces, 2);
}

TEST(ListStateTest, EqualityIsStructuralAndOrderMatters) {
  const Device a{filled(16, 1), filled(32, 1), filled(32, 1), filled(32, 1)};
  const Device b{filled(16, 2), filled(32, 2), filled(32, 2), filled(32, 2)};
  AccountState first;
  first.devices = {a, b};
  AccountState second = first;
  EXPECT_EQ(first, second);
  // The same two devices in the other order make a different state; code that compares states must
  // keep the list order.
  second.devices = {b, a};
  EXPECT_NE(first, second);

  // Wrapped in ListState, values of different state types are unequal whatever their contents.
  ListState accountState = first;
  ListState familyState = FamilyState{};
  EXPECT_NE(accountState, familyState);
}

TEST(ListStateTest, CriticalExtensionsKeepOrder) {
  const std::vector<Extension> none{{1, false, ListBytes()}, {2, false, filled(1, 1)}};
  EXPECT_TRUE(criticalExtensions(none).empty());
  // Types 1 and 3 are critical and type 2 is not, so the result must be the first and third
  // entries in that order.
  const std::vector<Extension> mixed{{1, true, ListBytes()}, {2, false, ListBytes()}, {3, true, filled(2, 9)}};
  EXPECT_EQ(criticalExtensions(mixed), (std::vector<Extension>{mixed[0], mixed[2]}));
  // Reads the extensions through the ListState wrapper, without the caller naming which state it
  // holds.
  EXPECT_EQ(extensionsOf(ListState{AgentState{{}, mixed}}), mixed);
}

TEST(ListStateTest, TextFormsNestAndShowAbsentAsNull) {
  AccountState state;
  state.personalSpaceId = ListBytes(Bytes{0xab});
  state.recovery = Recovery{ListBytes(Bytes{1}), ListBytes(Bytes{2}), ListBytes(Bytes{3})};
  state.devices = {Device{ListBytes(Bytes{4}), ListBytes(Bytes{5}), ListBytes(Bytes{6}), ListBytes(Bytes{7})}};
  EXPECT_EQ(platform::toText(state),
            "AccountState(personalSpaceId=ab, recovery=Recovery(keyId=01, x25519=02, ed25519=03), "
            "devices=[Device(keyId=04, x25519=05, ed25519=06, labelCommitment=07)], runnerPersonal=null, "
            "extensions=[])");
  EXPECT_EQ(platform::toText(Extension{5, true, ListBytes()}), "Extension(type=5, critical=true, value=)");
  Body body;
  body.state = FamilyState{};
  // The kind still prints as ACCOUNT although the state is a family one: kind is a field of its
  // own, and assigning a state does not update it.
  EXPECT_NE(platform::toText(body).find("kind=ACCOUNT"), std::string::npos);
  EXPECT_NE(platform::toText(body).find("state=FamilyState(members=[], runner=null, extensions=[])"),
            std::string::npos);
}

TEST(InvitationRecordsTest, MessagesCoverEverythingButTheSignature) {
  Authorization authorization{filled(16, 1), filled(16, 2), filled(32, 3), filled(16, 4), filled(16, 5),
                              Head{1, 2, filled(32, 6)}, filled(64, 7)};
  const Bytes message = authorization.message();
  // 4 tag bytes, 96 bytes for the five fields (16 + 16 + 32 + 16 + 16) and 44 for the head make
  // 144; the 64-byte signature is left out.
  ASSERT_EQ(message.size(), 144u);
  EXPECT_EQ(platform::stringOf(platform::ByteView(message).first(4)), "QIA1");
  // The head starts at offset 4 + 96 = 100, with a 4-byte incarnation of 1 followed by an 8-byte
  // sequence number of 2.
  EXPECT_EQ(platform::toHex(platform::ByteView(message).subspan(100, 12)), "000000010000000000000002");
  // A signature cannot cover itself, so replacing it must leave the message unchanged, while
  // changing the head below must alter it.
  authorization.signature = filled(64, 8);
  EXPECT_EQ(authorization.message(), message);
  authorization.authHead.seq = 3;
  EXPECT_NE(authorization.message(), message);

  Acceptance acceptance{filled(16, 1), filled(16, 2), filled(16, 3), Head{1, 2, filled(32, 4)}, filled(64, 5)};
  const Bytes acceptanceMessage = acceptance.message();
  // 4 tag bytes, three 16-byte ids and the 44-byte head. The tag differs from the authorization's,
  // so the two kinds of message cannot be equal.
  ASSERT_EQ(acceptanceMessage.size(), 96u);
  EXPECT_EQ(platform::stringOf(platform::ByteView(acceptanceMessage).first(4)), "QIX1");
  acceptance.signature = filled(64, 6);
  EXPECT_EQ(acceptance.message(), acceptanceMessage);
}

TEST(BigEndianTest, WritesTheLowOrderBytesMostSignificantFirst) {
  EXPECT_EQ(bigEndian(0x0102, 2), (Bytes{0x01, 0x02}));
  // A width of 4 keeps the low half and silently drops 0x11223344, so callers must pick a width
  // that holds the value.
  EXPECT_EQ(bigEndian(0x1122334455667788ULL, 4), (Bytes{0x55, 0x66, 0x77, 0x88}));
  EXPECT_EQ(bigEndian(kMaxSeq, 8), Bytes(8, 0xff));
  // An unsupported width such as 3 is refused even though the value would fit.
  EXPECT_THROW(bigEndian(1, 3), platform::IllegalArgumentError);
}

TEST(ListWriterTest, GrowsByDoublingOrToExactlyWhatIsNeeded) {
  ListWriter doubling;
  EXPECT_EQ(doubling.capacity(), 256u);
  doubling.putBytes(Bytes(300, 1));
  // 300 bytes do not fit in 256, and doubling once to 512 is enough.
  EXPECT_EQ(doubling.capacity(), 512u);
  EXPECT_EQ(doubling.count(), 300u);

  ListWriter exact;
  exact.putBytes(Bytes(600, 1));
  // Doubling would give only 512, so the capacity becomes the 600 bytes needed.
  EXPECT_EQ(exact.capacity(), 600u);

  ListWriter fits;
  fits.putBytes(Bytes(256, 1));
  // Filling the buffer exactly must not make it grow.
  EXPECT_EQ(fits.capacity(), 256u);
  EXPECT_EQ(fits.result(), Bytes(256, 1));
}

TEST(ListWriterTest, SectionsCountOnlyTheirStepsBytes) {
  ListWriter empty;
  empty.putSection([](ListWriter&) {});
  // An empty section still writes its 4-byte length, which is zero.
  EXPECT_EQ(empty.result(), Bytes(4, 0));

  ListWriter nested;
  nested.putByte(0xaa);
  nested.putSection([](ListWriter& out) {
    out.putBytes(Bytes{1, 2});
    out.putSection([](ListWriter& inner) { inner.putByte(3); });
  });
  // The outer length of 7 counts two bytes, the inner 4-byte length and one inner byte. It counts
  // neither its own four bytes nor the 0xaa written before it.
  EXPECT_EQ(platform::toHex(nested.result()), "aa" "00000007" "0102" "00000001" "03");
}

TEST(ListWriterTest, PutHeadWritesFortyFourBytes) {
  ListWriter out;
  out.putHead(Head{1, kMaxSeq, filled(32, 0x5a)});
  const Bytes bytes = out.result();
  // 4 bytes of incarnation, 8 of sequence number and 32 of hash, so the hash begins at byte 12.
  ASSERT_EQ(bytes.size(), 44u);
  EXPECT_EQ(platform::toHex(platform::ByteView(bytes).first(12)), "00000001ffffffffffffffff");
  EXPECT_EQ(bytes[12], 0x5a);
}

}  // namespace
}  // namespace vorla::encryption::list_state_test
