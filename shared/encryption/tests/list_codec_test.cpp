/*
 * Pins the wire format of list bodies, evidence and invitation records: which bytes are written,
 * which are refused and which rule is named. Faults are made in two ways, by patching a valid
 * encoding at known offsets or by changing a Body and writing it with encodeRaw, which skips the
 * checks that encode makes. Decoding then yields the rule string to compare. Several cases hold
 * two faults at once, so the order in which the decoder checks things is part of what is tested.
 * The last tests cover signatures, hashes and credential commitments built on those bytes.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/encryption/tests/list_fixtures.hpp"
#include "shared/encryption/tests/test_support.hpp"

namespace vorla::encryption::list_codec_test {
namespace {

using testing::filledBytes;
using testing::idOf;
using testing::listErrorOf;

constexpr std::uint64_t kMaxSeq = std::numeric_limits<std::uint64_t>::max();
// Offsets of the header fields and of the single-device account state.
constexpr std::size_t kKindAt = 4, kListIdAt = 5, kIncarnationAt = 21, kSeqAt = 25, kPrevHashAt = 33,
                      kChangeAt = 65, kSignerKindAt = 66, kStateLengthAt = 83, kStateAt = 87;
// Personal space 16, recovery entry 80, device count 2 and one device entry of 112 come before the
// flag, so it sits at 87 + 210 = 297. The offset is right for a single-device account only.
constexpr std::size_t kRunnerFlagAt = kStateAt + 16 + 80 + 2 + 112;

// Writes the most significant byte first: 100000 is 0x000186A0 and becomes 00 01 86 A0. The four
// bytes must already exist, since nothing is appended.
void putU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
}
std::uint32_t getU32(const Bytes& bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
         bytes[at + 3];
}

class ListCodecTest : public testing::ListFixture {
 protected:
  // An account body with every optional part: two devices, a personal runner, an extension.
  Body richAccount() {
    // Starts from the plain genesis, so the header stays valid, and fills the optional parts.
    // Fault cases can then change a second device or the runner without creating them first.
    Body body = accountGenesis();
    auto& state = std::get<AccountState>(body.state);
    state.devices.push_back(device(2));
    state.runnerPersonal = runnerPersonal(1);
    // Extension types must ascend and must not be critical for the body to decode. The second one
    // has no content, which covers the zero-length case.
    state.extensions = {Extension{3, false, filledBytes(5, 9)}, Extension{7, false, ListBytes()}};
    return body;
  }

  Authorization authorization() {
    // The signature is only filler of the right length. Decoding checks structure and doesn't
    // verify signatures, so the record still round-trips.
    return Authorization{idOf(1, 0xc0), idOf(9, 0x70), signingKey(70), accountId(1), device(1).keyId,
                         someHead(1, 4), filledBytes(64, 0x44)};
  }
  Acceptance acceptance() {
    return Acceptance{idOf(1, 0xc0), idOf(9, 0x70), accountId(2), someHead(1, 2), filledBytes(64, 0x55)};
  }

  Body richFamily() {
    Body body = familyBody({member(1, someHead(1, 3)), member(2, someHead(1, 2)), member(3, Head::PENDING)});
    // A body past seq 1 needs a previous hash that isn't zero, so the two are set together.
    body.seq = 5;
    body.prevHash = filledBytes(32, 1);
    // The enum value and the wire code must agree; with only one of them set, encode refuses the
    // body as non_canonical.
    body.change = Change::MEMBER_ADD;
    body.changeCode = code(Change::MEMBER_ADD);
    std::get<FamilyState>(body.state).runner = runner(1);
    body.evidence.authorization = authorization();
    body.evidence.acceptance = acceptance();
    body.evidence.signerAccount = accountId(1);
    return body;
  }

  Body richAgent() {
    Body body = agentBody({agentLink(1), agentLink(2, 3)});
    body.evidence.signerHead = someHead(1, 1);
    return body;
  }

  std::string decodeError(const Bytes& bytes) {
    return listErrorOf([&] { (void)codec.decode(bytes); });
  }
  // Encodes without checks, then decodes: the fault of a malformed body.
  std::string rawError(const Body& body) { return decodeError(RecipientListCodec::encodeRaw(body)); }

  // The body's bytes with the evidence section replaced by `content`.
  Bytes withEvidence(Body body, const Bytes& content) {
    body.evidence = Evidence{};
    Bytes bytes = RecipientListCodec::encodeRaw(body);
    // With empty evidence the body ends in the section's four-byte length. Cutting off those four
    // bytes leaves the place where the new length and content go, which works because evidence is
    // the last section.
    bytes.resize(bytes.size() - 4);
    const Bytes length = bigEndian(content.size(), 4);
    bytes.insert(bytes.end(), length.begin(), length.end());
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
  }
  // An item is a tag byte, a two-byte big-endian length and its content. The declared and actual
  // sizes are separate so that a case can lie about the length: item(9, 100, 10) gives 09 00 64
  // and then only ten bytes.
  static Bytes item(std::uint8_t tag, std::size_t declared, std::size_t actual, std::uint8_t fill = 0x33) {
    Bytes out{tag, static_cast<std::uint8_t>(declared >> 8), static_cast<std::uint8_t>(declared)};
    out.insert(out.end(), actual, fill);
    return out;
  }
};

TEST_F(ListCodecTest, RoundTripsEveryKind) {
  // An agent list may be empty, as the last body shows, whereas an account needs a device and a
  // family needs a member.
  for (const Body& body : {accountGenesis(), richAccount(), richFamily(), richAgent(), agentBody({})}) {
    const Bytes bytes = codec.encode(body);
    EXPECT_EQ(codec.decode(bytes), body);
    EXPECT_EQ(codec.encode(codec.decode(bytes)), bytes);
    // For a valid body the checked and the unchecked encoder write the same bytes, so faults made
    // through encodeRaw differ from valid input only in the changed field.
    EXPECT_EQ(RecipientListCodec::encodeRaw(body), bytes);
  }
}

// SKIPPABLE stands for the change without saying which number was read, so the number itself is
// kept in changeCode and must come back as 200.
TEST_F(ListCodecTest, SkippableKeepsItsWireCode) {
  Body body = accountGenesis();
  body.seq = 2;
  body.prevHash = filledBytes(32, 1);
  body.change = Change::SKIPPABLE;
  body.changeCode = 200;
  const Bytes bytes = codec.encode(body);
  EXPECT_EQ(bytes[kChangeAt], 200);
  EXPECT_EQ(codec.decode(bytes).changeCode, 200);
}

TEST_F(ListCodecTest, LayoutStartsWithTheHeaderFields) {
  const Bytes bytes = codec.encode(accountGenesis());
  // Four magic bytes, 51 52 4c 01, are followed by the list kind, 01 for an account.
  EXPECT_EQ(platform::toHex(platform::ByteView(bytes).first(5)), "51524c0101");
  EXPECT_EQ(getU32(bytes, kIncarnationAt), 1u);
  EXPECT_EQ(bytes[kChangeAt], 1);
  EXPECT_EQ(bytes[kSignerKindAt], 1);
  // One device, no runner, no extensions: 16 + 80 + 2 + 112 + 1.
  EXPECT_EQ(getU32(bytes, kStateLengthAt), 211u);
  EXPECT_EQ(bytes[kRunnerFlagAt], 0);
}

// Each case spoils one spot of a valid encoding. Patching bytes allows values that a Body could
// not express, such as a wrong magic or a length that doesn't fit.
TEST_F(ListCodecTest, EachHeaderFaultIsReportedByItsRule) {
  const Bytes valid = codec.encode(accountGenesis());
  struct Case {
    const char* name;
    std::function<void(Bytes&)> mutate;
    const char* expected;
  };
  // Short inputs show how early a rule applies: with only five bytes present, a bad kind is named
  // before the missing rest is noticed. For change codes, 0 and 7 are unknown in an account list,
  // while 8, 15 and 255 are reserved.
  const std::vector<Case> cases{
      {"empty", [](Bytes& b) { b.clear(); }, "truncated"},
      {"three bytes", [](Bytes& b) { b.resize(3); }, "truncated"},
      {"other magic", [](Bytes& b) { b.resize(4); b[3] = 2; }, "bad_magic"},
      {"magic then kind 4", [](Bytes& b) { b.resize(5); b[kKindAt] = 4; }, "unknown_list_kind"},
      {"kind 0", [](Bytes& b) { b[kKindAt] = 0; }, "unknown_list_kind"},
      {"zero list id", [](Bytes& b) { std::fill_n(b.begin() + kListIdAt, 16, 0); }, "zero_id"},
      {"incarnation 0", [](Bytes& b) { putU32(b, kIncarnationAt, 0); }, "bad_incarnation"},
      {"seq 0", [](Bytes& b) { b[kSeqAt + 7] = 0; }, "bad_seq"},
      {"seq max", [](Bytes& b) { std::fill_n(b.begin() + kSeqAt, 8, 0xff); }, "bad_seq"},
      {"seq 1 with previous hash", [](Bytes& b) { b[kPrevHashAt + 31] = 1; }, "bad_prev_hash"},
      {"seq 2 without previous hash", [](Bytes& b) { b[kSeqAt + 7] = 2; }, "bad_prev_hash"},
      {"change 0", [](Bytes& b) { b[kChangeAt] = 0; }, "unknown_change"},
      {"change 7 in an account list", [](Bytes& b) { b[kChangeAt] = 7; }, "unknown_change"},
      {"change 8 in an account list", [](Bytes& b) { b[kChangeAt] = 8; }, "reserved_change"},
      {"change 15", [](Bytes& b) { b[kChangeAt] = 15; }, "reserved_change"},
      {"change 255", [](Bytes& b) { b[kChangeAt] = 255; }, "reserved_change"},
      {"signer kind 4", [](Bytes& b) { b[kSignerKindAt] = 4; }, "unknown_signer_kind"},
      {"zero signer key id", [](Bytes& b) { std::fill_n(b.begin() + 67, 16, 0); }, "zero_id"},
      {"state longer than the input", [](Bytes& b) { putU32(b, kStateLengthAt, 100000); }, "truncated"},
      {"zero personal space", [](Bytes& b) { std::fill_n(b.begin() + kStateAt, 16, 0); }, "zero_id"},
      {"zero recovery key id", [](Bytes& b) { std::fill_n(b.begin() + kStateAt + 16, 16, 0); }, "zero_id"},
      {"runner flag 2", [](Bytes& b) { b[kRunnerFlagAt] = 2; }, "bad_flag"},
      {"a byte after the evidence", [](Bytes& b) { b.push_back(0); }, "trailing_bytes"},
      {"a byte more in the state section",
       [](Bytes& b) {
         // The section grows from 211 to 212 bytes, and its length field is raised to match.
         // Extensions fill the state up to its end without a count, so the extra byte is taken for
         // the start of one that then breaks off.
         const std::uint32_t length = getU32(b, kStateLengthAt);
         b.insert(b.begin() + kStateAt + length, 0);
         putU32(b, kStateLengthAt, length + 1);
       },
       "truncated"},
  };
  for (const Case& c : cases) {
    // A fresh copy each time keeps one case's damage out of the next.
    Bytes bytes = valid;
    c.mutate(bytes);
    EXPECT_EQ(decodeError(bytes), c.expected) << c.name;
  }
}

// Covers the rules inside an account state: counts, strict ordering, key ids unique across
// devices, recovery and runner, usable keys and extensions.
TEST_F(ListCodecTest, EachAccountStateFaultIsReportedByItsRule) {
  struct Case {
    const char* name;
    std::function<void(AccountState&)> mutate;
    const char* expected;
  };
  // Zero except for the top bit of the last byte. X25519 ignores that bit, so this must be treated
  // like the all-zero key and refused.
  Bytes smallOrderHigh(32, 0);
  smallOrderHigh[31] = 0x80;
  // 1 followed by zeros is the encoding of the Ed25519 identity point, a well-formed point that is
  // no use as a signing key.
  Bytes identity(32, 0);
  identity[0] = 1;
  const std::vector<Case> cases{
      {"no devices", [](AccountState& s) { s.devices.clear(); }, "count_out_of_range"},
      {"same key id twice", [&](AccountState& s) { s.devices[1].keyId = s.devices[0].keyId; }, "unsorted"},
      {"descending key ids", [](AccountState& s) { std::swap(s.devices[0], s.devices[1]); }, "unsorted"},
      {"device key id is the recovery key id", [](AccountState& s) { s.devices[1].keyId = s.recovery.keyId; },
       "duplicate_key_id"},
      {"runner key id is a device key id", [](AccountState& s) { s.runnerPersonal->recipientKeyId = s.devices[1].keyId; },
       "duplicate_key_id"},
      {"zero device x25519", [](AccountState& s) { s.devices[0].x25519 = ListBytes::zero(32); }, "invalid_key"},
      {"zero x25519 with the top bit set", [&](AccountState& s) { s.devices[1].x25519 = ListBytes(smallOrderHigh); },
       "invalid_key"},
      {"identity signing key", [&](AccountState& s) { s.devices[0].ed25519 = ListBytes(identity); }, "invalid_key"},
      {"bad recovery signing key", [&](AccountState& s) { s.recovery.ed25519 = ListBytes(identity); }, "invalid_key"},
      {"small-order runner key", [](AccountState& s) { s.runnerPersonal->x25519 = ListBytes::zero(32); },
       "invalid_key"},
      {"zero runner enrollment", [](AccountState& s) { s.runnerPersonal->enrollmentId = ListBytes::zero(16); },
       "zero_id"},
      {"extension types 5 then 5",
       [](AccountState& s) { s.extensions = {Extension{5, false, ListBytes()}, Extension{5, false, ListBytes()}}; },
       "unsorted"},
      {"critical extension", [](AccountState& s) { s.extensions = {Extension{5, true, ListBytes()}}; },
       "unknown_extension"},
      // Sorting is checked before criticality: the entry is read whole first.
      {"unsorted critical extension",
       [](AccountState& s) { s.extensions = {Extension{5, false, ListBytes()}, Extension{4, true, ListBytes()}}; },
       "unsorted"},
  };
  for (const Case& c : cases) {
    // The rich account is rebuilt for each case, and the cases rely on its second device and its
    // runner being there.
    Body body = richAccount();
    c.mutate(std::get<AccountState>(body.state));
    EXPECT_EQ(rawError(body), c.expected) << c.name;
  }
}

// 64 devices are accepted and 65 refused. The 65th is in correct order, so the count is the only
// rule it breaks.
TEST_F(ListCodecTest, DeviceCountsAtTheirBounds) {
  Body body = accountGenesis();
  auto& state = std::get<AccountState>(body.state);
  state.devices.clear();
  for (int n = 1; n <= 64; ++n) state.devices.push_back(device(static_cast<std::uint8_t>(n)));
  // Uses the checked encoder, which shows that the upper bound itself can be written as well as
  // read.
  EXPECT_EQ(codec.decode(codec.encode(body)), body);
  state.devices.push_back(device(65));
  EXPECT_EQ(rawError(body), "count_out_of_range");
}

// The check ignores the top bit, but the stored key doesn't lose it. Were the bit cleared while
// reading, the decoded body would differ from the original and two encodings would stand for one
// body.
TEST_F(ListCodecTest, X25519KeysAreCheckedWithTheTopBitClearedButKeptAsRead) {
  Body body = accountGenesis();
  Bytes basePoint(32, 0);
  basePoint[0] = 9;
  std::get<AccountState>(body.state).devices[0].x25519 = ListBytes(basePoint);
  EXPECT_EQ(codec.decode(codec.encode(body)), body);
  basePoint[31] |= 0x80;
  std::get<AccountState>(body.state).devices[0].x25519 = ListBytes(basePoint);
  EXPECT_EQ(codec.decode(codec.encode(body)), body);
}

// Seven points, each tried with the top bit clear and set, give the 14 refusals counted at the
// end. The count guards against a loop that ends up testing nothing.
TEST_F(ListCodecTest, TheSmallOrderTableIsWhatX25519Refuses) {
  // libsodium refuses every point of the table, with or without the top bit, and accepts the
  // base point: the embedded table must agree with it exactly on these.
  Bytes scalar(32, 0x42);
  Bytes out(32);
  int refused = 0;
  std::vector<Bytes> table;
  table.push_back(Bytes(32, 0));
  Bytes one(32, 0);
  one[0] = 1;
  table.push_back(one);
  table.push_back(platform::fromHex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800"));
  table.push_back(platform::fromHex("5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157"));
  // With every middle byte at ff and the last at 7f, these are p - 1, p and p + 1 in little-endian
  // order, for the field prime p = 2^255 - 19.
  for (std::uint8_t low : {0xec, 0xed, 0xee}) {
    Bytes p(32, 0xff);
    p[0] = low;
    p[31] = 0x7f;
    table.push_back(p);
  }
  // The point is copied because the inner loop changes it. The clear case has to run first, as the
  // bit stays set afterwards.
  for (Bytes point : table) {
    for (bool high : {false, true}) {
      if (high) point[31] |= 0x80;
      EXPECT_TRUE(isSmallOrderX25519(point)) << platform::toHex(point);
      // libsodium returns -1 when the shared result would be all zeros, which happens for these
      // points whatever the scalar.
      EXPECT_EQ(crypto_scalarmult(out.data(), scalar.data(), point.data()), -1) << platform::toHex(point);
      ++refused;
    }
  }
  EXPECT_EQ(refused, 14);
  Bytes basePoint(32, 0);
  basePoint[0] = 9;
  EXPECT_FALSE(isSmallOrderX25519(basePoint));
  // An input of 31 zero bytes isn't a point of the table; a wrong length answers false instead of
  // throwing.
  EXPECT_FALSE(isSmallOrderX25519(Bytes(31, 0)));
}

// Family cases start from richFamily and agent cases from richAgent, so the runner, authorization,
// acceptance and signer head they alter are present.
TEST_F(ListCodecTest, EachFamilyAndAgentStateFaultIsReportedByItsRule) {
  struct Case {
    const char* name;
    std::function<void(Body&)> mutate;
    const char* expected;
  };
  // These return references into the body, so the changes land in the body under test and not in a
  // copy.
  const auto family = [](Body& b) -> FamilyState& { return std::get<FamilyState>(b.state); };
  const auto agent = [](Body& b) -> AgentState& { return std::get<AgentState>(b.state); };
  // The 513 members are copies of one entry and so also unsorted; the count is checked first. A
  // PENDING head is valid as a member's reference but not in evidence, where it is reported as a
  // bad incarnation. The last case sets only changeCode, which is the value that gets written.
  const std::vector<Case> familyCases{
      {"no members", [&](Body& b) { family(b).members.clear(); }, "count_out_of_range"},
      {"513 members", [&](Body& b) { family(b).members.resize(513, family(b).members[0]); }, "count_out_of_range"},
      {"unsorted members", [&](Body& b) { std::swap(family(b).members[0], family(b).members[1]); }, "unsorted"},
      {"ref head of incarnation 0", [&](Body& b) { family(b).members[0].refHead = someHead(0, 5); },
       "bad_incarnation"},
      {"ref head of seq 0", [&](Body& b) { family(b).members[0].refHead = someHead(1, 0); }, "bad_seq"},
      {"runner generation 0", [&](Body& b) { family(b).runner->generation = 0; }, "bad_seq"},
      {"zero runner installation", [&](Body& b) { family(b).runner->installationId = ListBytes::zero(16); },
       "zero_id"},
      {"pending signer head", [](Body& b) { b.evidence.signerHead = Head::PENDING; }, "bad_incarnation"},
      {"pending acceptance head", [](Body& b) { b.evidence.acceptance->head = Head::PENDING; }, "bad_incarnation"},
      {"pending authorization head", [](Body& b) { b.evidence.authorization->authHead = Head::PENDING; },
       "bad_incarnation"},
      {"bad invitation key", [](Body& b) { b.evidence.authorization->invitationKey = ListBytes::zero(32); },
       "invalid_key"},
      {"zero invitee", [](Body& b) { b.evidence.acceptance->inviteeAccount = ListBytes::zero(16); }, "zero_id"},
      {"change 2 in a family list", [](Body& b) { b.changeCode = 2; }, "unknown_change"},
  };
  for (const Case& c : familyCases) {
    Body body = richFamily();
    c.mutate(body);
    EXPECT_EQ(rawError(body), c.expected) << c.name;
  }
  const std::vector<Case> agentCases{
      {"17 links",
       [&](Body& b) {
         agent(b).links.clear();
         // The limit is 16 links. These 17 are in order and valid on their own, so only the count
         // can fail.
         for (int n = 1; n <= 17; ++n) agent(b).links.push_back(agentLink(static_cast<std::uint8_t>(n)));
       },
       "count_out_of_range"},
      {"spaces 0", [&](Body& b) { agent(b).links[0].spaces = 0; }, "bad_flag"},
      {"spaces 4", [&](Body& b) { agent(b).links[1].spaces = 4; }, "bad_flag"},
      {"zero credential commitment", [&](Body& b) { agent(b).links[0].credentialCommitment = ListBytes::zero(32); },
       "invalid_key"},
      // Spaces are checked before the commitment, and both before the order.
      {"spaces and commitment both bad",
       [&](Body& b) {
         agent(b).links[0].spaces = 0;
         agent(b).links[0].credentialCommitment = ListBytes::zero(32);
       },
       "bad_flag"},
      {"unsorted links and bad commitment",
       [&](Body& b) {
         // After the swap the second link breaks the order and also holds the bad commitment. Each
         // entry is checked fully before its order is compared, hence invalid_key.
         std::swap(agent(b).links[0], agent(b).links[1]);
         agent(b).links[1].credentialCommitment = ListBytes::zero(32);
       },
       "invalid_key"},
      {"change 5 in an agent list", [](Body& b) { b.changeCode = 5; }, "unknown_change"},
  };
  for (const Case& c : agentCases) {
    Body body = richAgent();
    c.mutate(body);
    EXPECT_EQ(rawError(body), c.expected) << c.name;
  }
  Body sixteen = richAgent();
  agent(sixteen).links.clear();
  // The other side of the limit: exactly 16 links are written and read back.
  for (int n = 1; n <= 16; ++n) agent(sixteen).links.push_back(agentLink(static_cast<std::uint8_t>(n)));
  EXPECT_EQ(codec.decode(codec.encode(sixteen)), sixteen);
}

// Tags must ascend strictly, so a repeated tag counts as unsorted. For one item the checks run in
// a fixed order: enough bytes, known tag, order, then the length that the tag requires.
TEST_F(ListCodecTest, EvidenceItemsAreCheckedInReadingOrder) {
  const Body body = accountGenesis();
  struct Case {
    const char* name;
    Bytes content;
    const char* expected;
  };
  auto concat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // Pairs of faults show that order: tag 9 claiming 100 bytes with 10 present is truncated, not
  // unknown, and a short item 1 after item 2 is unsorted, not a length fault. In the authorization
  // case, 4 magic bytes and 204 others make up the declared 208.
  const std::vector<Case> cases{
      {"1 then 1", concat({item(1, 64, 64), item(1, 64, 64)}), "evidence_unsorted"},
      {"3 then 2", concat({item(3, 64, 64), item(2, 64, 64)}), "evidence_unsorted"},
      {"tag 0", item(0, 64, 64), "unknown_evidence"},
      {"tag 9", item(9, 64, 64), "unknown_evidence"},
      {"tag 9 longer than what remains", item(9, 100, 10), "truncated"},
      {"63-byte device proof", item(1, 63, 63), "evidence_length"},
      {"65-byte device proof", item(1, 65, 65), "evidence_length"},
      {"a tag without its length", Bytes{1}, "truncated"},
      {"unknown tag before a length fault", item(10, 3, 3), "unknown_evidence"},
      {"unsorted before a length fault", concat({item(2, 64, 64), item(1, 3, 3)}), "evidence_unsorted"},
      {"authorization with the acceptance magic", concat({item(5, 208, 0), Bytes{'Q', 'I', 'X', '1'}, Bytes(204, 1)}),
       "bad_magic"},
      {"zero signer account", item(7, 16, 16, 0), "zero_id"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeError(withEvidence(body, c.content)), c.expected) << c.name;
  // The sixteen signer-account bytes are read as an id exactly.
  EXPECT_EQ(codec.decode(withEvidence(body, item(7, 16, 16, 0x21))).evidence.signerAccount, filledBytes(16, 0x21));
}

// An empty extension that isn't critical is kept on decoding and written again; the same entry
// marked critical would be refused as unknown_extension.
TEST_F(ListCodecTest, ANonCriticalEmptyExtensionDecodes) {
  Body body = accountGenesis();
  std::get<AccountState>(body.state).extensions = {Extension{1, false, ListBytes()}};
  EXPECT_EQ(codec.decode(codec.encode(body)), body);
}

// The checked encoder also reads its own output back. A body that can't be restored exactly is
// refused, even when the bytes by themselves are well-formed.
TEST_F(ListCodecTest, EncodeRefusesBodiesThatDoNotComeBackEqual) {
  Body mismatched = accountGenesis();
  mismatched.change = Change::DEVICE_ADD;  // the wire code still says GENESIS
  EXPECT_EQ(listErrorOf([&] { (void)codec.encode(mismatched); }), "non_canonical");

  Body wideType = accountGenesis();
  // The wire field for the type is too narrow for 70000, so another number would come back and the
  // bodies would differ.
  std::get<AccountState>(wideType.state).extensions = {Extension{70000, false, ListBytes()}};
  EXPECT_EQ(listErrorOf([&] { (void)codec.encode(wideType); }), "non_canonical");

  Body noDevices = accountGenesis();
  // Here reading back fails outright, and the decoder's own rule string is passed on instead of
  // non_canonical.
  std::get<AccountState>(noDevices.state).devices.clear();
  EXPECT_EQ(listErrorOf([&] { (void)codec.encode(noDevices); }), "count_out_of_range");

  Body wrongState = accountGenesis();
  wrongState.state = FamilyState{{member(1, someHead(1, 1))}, std::nullopt, {}};
  // Family bytes read as an account state could break more than one rule, so the test asks only
  // that some refusal occurs.
  EXPECT_NE(listErrorOf([&] { (void)codec.encode(wrongState); }), "<none>");
}

// Checks each cut and two bit flips per byte on bodies with all optional parts. Together they show
// that a body has one encoding only, which matters because hashes and signatures are taken over
// the bytes.
TEST_F(ListCodecTest, EveryStrictPrefixIsTruncatedAndEveryFlipIsRefusedOrCanonical) {
  for (const Body& body : {richAccount(), richFamily(), richAgent()}) {
    const Bytes valid = codec.encode(body);
    // Starts at the empty input and stops one byte short of the full encoding. The answer must be
    // truncated at each length, so no other rule may fire just because data is missing.
    for (std::size_t n = 0; n < valid.size(); ++n) {
      const Bytes prefix(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(n));
      ASSERT_EQ(decodeError(prefix), "truncated") << "prefix of " << n;
    }
    for (std::size_t at = 0; at < valid.size(); ++at) {
      // The lowest and the highest bit of each byte are flipped. The high one also reaches the top
      // bit of X25519 keys, which is kept and so must give a different body.
      for (std::uint8_t flip : {0x01, 0x80}) {
        Bytes tampered = valid;
        tampered[at] ^= flip;
        // A refusal is as good as a distinct body, for instance when a flip lands in a proof,
        // whose content decoding doesn't judge. The one forbidden result is changed bytes that
        // decode to the original body.
        try {
          const Body decoded = codec.decode(tampered);
          // Whatever still decodes is a different body whose encoding is exactly these bytes.
          EXPECT_NE(decoded, body) << at;
          EXPECT_EQ(RecipientListCodec::encodeRaw(decoded), tampered) << at;
        } catch (const RecipientListException&) {
        }
      }
    }
  }
}

// Both records have a fixed size, so one byte more or less is refused, and their magic bytes keep
// them apart from each other and from version bodies.
TEST_F(ListCodecTest, InvitationFormsRoundTripAndAreStrict) {
  const Authorization a = authorization();
  const ListBytes aBytes = RecipientListCodec::authorizationBytes(a);
  // Magic 4, family 16, invitation 16, invitation key 32, inviter 16, device key id 16, head 44
  // and signature 64 make 208. A head is 4 bytes of incarnation, 8 of seq and 32 of hash.
  ASSERT_EQ(aBytes.size(), 208u);
  EXPECT_EQ(codec.decodeAuthorization(aBytes.view()), a);
  Bytes longer = aBytes.toByteArray();
  longer.push_back(0);
  EXPECT_EQ(listErrorOf([&] { (void)codec.decodeAuthorization(longer); }), "trailing_bytes");
  Bytes shorter = aBytes.toByteArray();
  shorter.pop_back();
  EXPECT_EQ(listErrorOf([&] { (void)codec.decodeAuthorization(shorter); }), "truncated");

  const Acceptance c = acceptance();
  const ListBytes cBytes = RecipientListCodec::acceptanceBytes(c);
  // Magic 4, three ids of 16, a head of 44 and a signature of 64 make 160.
  ASSERT_EQ(cBytes.size(), 160u);
  EXPECT_EQ(codec.decodeAcceptance(cBytes.view()), c);
  Bytes cLonger = cBytes.toByteArray();
  cLonger.push_back(0);
  EXPECT_EQ(listErrorOf([&] { (void)codec.decodeAcceptance(cLonger); }), "trailing_bytes");

  // Neither form passes for the other, nor does a version body.
  EXPECT_EQ(listErrorOf([&] { (void)codec.decodeAcceptance(aBytes.view()); }), "bad_magic");
  EXPECT_EQ(listErrorOf([&] { (void)codec.decodeAuthorization(cBytes.view()); }), "bad_magic");
  EXPECT_EQ(listErrorOf([&] { (void)codec.decodeAuthorization(codec.encode(accountGenesis())); }), "bad_magic");
  EXPECT_EQ(listErrorOf([&] { (void)codec.decode(aBytes.view()); }), "bad_magic");
}

// signVersion takes the bare body and signs it behind a label. A verifier must therefore build the
// same message through versionMessage; the bare body doesn't verify.
TEST_F(ListCodecTest, SignaturesCoverTheLabelAndTheBody) {
  const Bytes body = codec.encode(accountGenesis());
  const SigningKeyPair pair = signingPair(1);
  const SignedVersion version = codec.signVersion(pair.secretKey, body);
  EXPECT_EQ(version.body, ListBytes(body));
  ASSERT_EQ(version.signature.size(), 64u);
  const ListBytes publicKey(pair.publicKey);
  EXPECT_TRUE(codec.verify(publicKey, RecipientListCodec::versionMessage(body), version.signature));
  EXPECT_FALSE(codec.verify(publicKey, body, version.signature));
  EXPECT_FALSE(codec.verify(signingKey(2), RecipientListCodec::versionMessage(body), version.signature));
  const Bytes message = RecipientListCodec::versionMessage(body);
  EXPECT_EQ(platform::stringOf(platform::ByteView(message).first(24)), labels::kListVersionSignature);

  // Malformed keys and signatures answer false without throwing.
  EXPECT_FALSE(codec.verify(ListBytes(Bytes(31, 1)), message, version.signature));
  Bytes identity(32, 0);
  identity[0] = 1;
  EXPECT_FALSE(codec.verify(ListBytes(identity), message, version.signature));
  EXPECT_FALSE(codec.verify(publicKey, message, ListBytes(Bytes(63, 0))));
  EXPECT_FALSE(codec.validSigningKey(ListBytes()));
  EXPECT_TRUE(codec.validSigningKey(publicKey));

  // Signing is stricter than verifying: libsodium's Ed25519 secret key has 64 bytes, and 32 bytes
  // throw an argument error.
  EXPECT_EQ(testing::failureOf<platform::IllegalArgumentError>([&] { (void)codec.signVersion(Bytes(32, 1), body); }),
            "invalid Ed25519 secret key length");
}

// The version hash is SHA-256 over a label, the body and the signature. head and link must both
// report this one value, since the next version names it as its previous hash.
TEST_F(ListCodecTest, HashHeadAndLinkAgree) {
  const Body body = richAccount();
  const SignedVersion version = sign(body, signingPair(1));
  const ListBytes hash = codec.hash(version);
  ASSERT_EQ(hash.size(), 32u);
  Bytes input = platform::bytesOf(labels::kListVersionHash);
  const Bytes bodyBytes = version.body.toByteArray();
  const Bytes signature = version.signature.toByteArray();
  input.insert(input.end(), bodyBytes.begin(), bodyBytes.end());
  input.insert(input.end(), signature.begin(), signature.end());
  EXPECT_EQ(hash, ListBytes(crypto->sha256(input)));

  const Head head = codec.head(body, version);
  const Link link = codec.link(version);
  EXPECT_EQ(head, (Head{1, 1, hash}));
  // A genesis has no predecessor, so its link carries 32 zero bytes as the previous hash.
  EXPECT_EQ(link, (Link{head.incarnation, head.seq, ListBytes::zero(32), head.hash}));

  SignedVersion other = version;
  Bytes otherSignature = signature;
  // Flipping one bit of the signature changes the hash, so the same body under two signatures
  // counts as two different versions in a chain.
  otherSignature[0] ^= 1;
  other.signature = ListBytes(otherSignature);
  EXPECT_NE(codec.hash(other), hash);

  // The successor carries this hash as its previous hash.
  const Body next = nextBody(body, version, Change::DEVICE_REMOVE);
  EXPECT_EQ(codec.link(sign(next, signingPair(1))).prevHash, hash);
  // link reads its fields out of the body bytes, so a two-byte body fails as truncated even before
  // the signature matters.
  EXPECT_EQ(listErrorOf([&] { (void)codec.link(SignedVersion{ListBytes(Bytes{1, 2}), ListBytes()}); }), "truncated");
}

// The commitment is SHA-256 over a label, the account id, the link id and the credential. Both ids
// have 16 bytes and the variable part comes last, so the parts can't run into one another.
TEST_F(ListCodecTest, CredentialCommitmentsBindAccountLinkAndCredential) {
  const ListBytes account = accountId(1);
  const ListBytes link = idOf(1, 0x90);
  // An empty credential is accepted and gives a full 32-byte commitment, different from that of a
  // single zero byte.
  const ListBytes empty = codec.credentialCommitment(account, link, Bytes{});
  ASSERT_EQ(empty.size(), 32u);
  EXPECT_NE(empty, codec.credentialCommitment(account, link, Bytes{0}));
  Bytes input = platform::bytesOf(labels::kAgentCredential);
  const Bytes a = account.toByteArray(), l = link.toByteArray();
  input.insert(input.end(), a.begin(), a.end());
  input.insert(input.end(), l.begin(), l.end());
  input.push_back('x');
  EXPECT_EQ(codec.credentialCommitment(account, link, Bytes{'x'}), ListBytes(crypto->sha256(input)));
  // Changing only the account, or only the link id, gives another commitment, so one can't be
  // carried over to a different account or link.
  EXPECT_NE(codec.credentialCommitment(accountId(2), link, Bytes{'x'}), ListBytes(crypto->sha256(input)));
  EXPECT_NE(codec.credentialCommitment(account, idOf(2, 0x90), Bytes{'x'}), ListBytes(crypto->sha256(input)));
}

}  // namespace
}  // namespace vorla::encryption::list_codec_test
