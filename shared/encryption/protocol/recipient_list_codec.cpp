/*
 * Turns list versions, invitation authorizations and acceptances into bytes and back, and signs,
 * verifies and hashes them. Decoding walks a ListReader through the fixed header, gives the state
 * and evidence sections readers of their own, then writes the result again with encodeRaw and
 * compares it with the input. Encoding runs the other way round: it writes first and then decodes
 * its own output, so the decoder is the one place where the rules live. Each read function
 * therefore has a write function with the same field order, and the two must change together.
 * Version signatures and the SHA-256 digests cover a label followed by the raw parts.
 */
#include "shared/encryption/protocol/recipient_list_codec.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <string_view>

#include "platform/bytes/byte_reader.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "shared/encryption/protocol/check_failures.hpp"
#include "shared/encryption/protocol/codec_common.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/encryption/protocol/list_errors.hpp"

namespace vorla::encryption {

namespace {

using check_failures::fail;
using codec_common::kIdBytes;
using codec_common::kKeyBytes;
using codec_common::kSignatureBytes;

using platform::Bytes;
using platform::ByteView;

constexpr std::string_view kVersionMagic{"QRL\x01", 4};
// All three magics are four bytes and are compared before any field is read, so an acceptance
// passed to decodeAuthorization stops at once with BAD_MAGIC.
constexpr std::string_view kAuthorizationMagic = "QIA1";
constexpr std::string_view kAcceptanceMagic = "QIX1";

constexpr std::size_t kHeadBytes = 44;

// libsodium's X25519 refuses these (compared with the top bit cleared) but does not export
// them: 0, 1, the two points of order 8, p - 1, p and p + 1, little-endian.
constexpr std::array<std::array<std::uint8_t, 32>, 7> kSmallOrder{{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0xe0, 0xeb, 0x7a, 0x7c, 0x3b, 0x41, 0xb8, 0xae, 0x16, 0x56, 0xe3, 0xfa, 0xf1, 0x9f, 0xc4, 0x6a,
     0xda, 0x09, 0x8d, 0xeb, 0x9c, 0x32, 0xb1, 0xfd, 0x86, 0x62, 0x05, 0x16, 0x5f, 0x49, 0xb8, 0x00},
    {0x5f, 0x9c, 0x95, 0xbc, 0xa3, 0x50, 0x8c, 0x24, 0xb1, 0xd0, 0xb1, 0x55, 0x9c, 0x83, 0xef, 0x5b,
     0x04, 0x44, 0x5c, 0xc4, 0x58, 0x1c, 0x8e, 0x86, 0xd8, 0x22, 0x4e, 0xdd, 0xd0, 0x9f, 0x11, 0x57},
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0xed, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0xee, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
}};

// Fixed content lengths of the evidence tags 1..8 (index 0 unused).
constexpr std::array<std::size_t, 9> kEvidenceLength{0, 64, 64, 64, 64, 208, 160, 16, 44};

// The decoding cursor: a bounds-checked reader whose short reads are TRUNCATED, with the
// field rules of the format.
class ListReader {
 public:
  ListReader(ByteView bytes, const RecipientListCodec& codec)
      : reader_(bytes, [](const platform::ShortRead&) { fail(ListError::TRUNCATED); }), codec_(codec) {}

  // In a reader made by section() or item() this means the end of that part, not of the whole
  // input; readExtensions and readEvidence loop on it.
  bool atEnd() const noexcept { return reader_.empty(); }
  std::uint8_t u8() { return reader_.readU8(); }
  std::uint16_t u16() { return reader_.readU16Be(); }
  std::uint32_t u32() { return reader_.readU32Be(); }
  std::uint64_t u64() { return reader_.readU64Be(); }
  ByteView raw(std::size_t count) { return reader_.readBytes(count); }
  ListBytes bytes(std::size_t count) { return ListBytes(reader_.readBytes(count)); }

  // The zero check follows the read, so an id cut short is TRUNCATED and only a complete all-zero
  // id is ZERO_ID.
  ListBytes id() {
    ListBytes value = bytes(kIdBytes);
    if (value.isZero()) fail(ListError::ZERO_ID);
    return value;
  }

  // The value is kept exactly as read, even with its top bit set. Normalizing it here would make
  // the re-encoded bytes differ from the input.
  ListBytes x25519() {
    ListBytes value = bytes(kKeyBytes);
    if (isSmallOrderX25519(value.view())) fail(ListError::INVALID_KEY);
    return value;
  }

  // validSigningKey turns any exception into false, so a failure inside the crypto box also
  // surfaces as INVALID_KEY.
  ListBytes signingKey() {
    ListBytes value = bytes(kKeyBytes);
    if (!codec_.validSigningKey(value)) fail(ListError::INVALID_KEY);
    return value;
  }

  // Accepting 2 as true would give one value two encodings, because the writers only produce 0 or
  // 1.
  bool flag() {
    const std::uint8_t value = u8();
    if (value > 1) fail(ListError::BAD_FLAG);
    return value == 1;
  }

  // Reads the whole head, 4 + 8 + 32 = 44 bytes, before judging it. Where the caller permits a
  // pending head, it returns ahead of the zero checks, which then do not apply to it. If both
  // numbers are zero otherwise, the incarnation is the one reported.
  Head head(bool pendingAllowed) {
    Head value;
    value.incarnation = u32();
    value.seq = u64();
    value.hash = bytes(kKeyBytes);
    if (pendingAllowed && value.isPending()) return value;
    if (value.incarnation == 0) fail(ListError::BAD_INCARNATION);
    if (value.seq == 0) fail(ListError::BAD_SEQ);
    return value;
  }

  // A 32-bit length, then a reader confined to that many bytes.
  ListReader section() { return ListReader(reader_.readU32Prefixed(), codec_); }
  // A 16-bit length, then a reader confined to that many bytes.
  ListReader item(std::size_t& length) {
    // The length is passed out so that readEvidence can compare it with the fixed length of the
    // tag before anything in the item is read.
    platform::ByteReader inner = reader_.readU16Prefixed();
    length = inner.remaining();
    return ListReader(std::move(inner), codec_);
  }

 private:
  ListReader(platform::ByteReader&& reader, const RecipientListCodec& codec)
      : reader_(std::move(reader)), codec_(codec) {}

  platform::ByteReader reader_;
  // Held by reference, so the codec must outlive the reader. Here readers are locals of the
  // codec's own methods or of functions those call.
  const RecipientListCodec& codec_;
};

void expectMagic(ListReader& in, std::string_view magic) {
  const ByteView read = in.raw(magic.size());
  if (!std::equal(read.begin(), read.end(), platform::asBytes(magic).begin())) fail(ListError::BAD_MAGIC);
}

// Extensions carry no count and run to the end of the section, so they have to stay the last part
// of every state; a field placed after them would be read as another extension.
std::vector<Extension> readExtensions(ListReader& in) {
  std::vector<Extension> extensions;
  while (!in.atEnd()) {
    Extension entry;
    entry.type = in.u16();
    entry.critical = in.flag();
    const std::uint16_t length = in.u16();
    entry.value = in.bytes(length);
    // Strictly ascending types rule out repeats as well as disorder: after type 7, both 5 and 7
    // fail. Order is tested before the critical flag, so an entry with both faults is UNSORTED.
    if (!extensions.empty() && entry.type <= extensions.back().type) fail(ListError::UNSORTED);
    // No extension type is understood yet, so a critical one can never be honoured.
    if (entry.critical) fail(ListError::UNKNOWN_EXTENSION);
    extensions.push_back(std::move(entry));
  }
  return extensions;
}

AccountState readAccountState(ListReader& in) {
  AccountState state;
  state.personalSpaceId = in.id();
  state.recovery.keyId = in.id();
  state.recovery.x25519 = in.x25519();
  state.recovery.ed25519 = in.signingKey();
  const std::uint16_t count = in.u16();
  // The bounds come before reserve, so a count of 65535 is refused without allocating room for it.
  // An account has at least one device.
  if (count < 1 || count > RecipientListCodec::MAX_DEVICES) fail(ListError::COUNT_OUT_OF_RANGE);
  state.devices.reserve(count);
  for (std::uint16_t i = 0; i < count; ++i) {
    Device device;
    device.keyId = in.id();
    device.x25519 = in.x25519();
    device.ed25519 = in.signingKey();
    device.labelCommitment = in.bytes(kKeyBytes);
    // The entry is complete before its order is judged, and equality fails too, so device key ids
    // are distinct among themselves.
    if (!state.devices.empty() && device.keyId.compareTo(state.devices.back().keyId) <= 0) fail(ListError::UNSORTED);
    state.devices.push_back(std::move(device));
  }
  if (in.flag()) {
    RunnerPersonal runner;
    runner.enrollmentId = in.id();
    runner.recipientKeyId = in.id();
    runner.x25519 = in.x25519();
    state.runnerPersonal = std::move(runner);
  }
  // Sorting only separates the devices from each other. The set also compares them with the
  // recovery key and the personal runner: a recovery key id equal to a device's passes every check
  // above and fails here with DUPLICATE_KEY_ID. The enrollment id is not a key id and takes no
  // part.
  std::set<ListBytes> keyIds;
  const auto addKeyId = [&](const ListBytes& keyId) {
    if (!keyIds.insert(keyId).second) fail(ListError::DUPLICATE_KEY_ID);
  };
  addKeyId(state.recovery.keyId);
  for (const Device& device : state.devices) addKeyId(device.keyId);
  if (state.runnerPersonal) addKeyId(state.runnerPersonal->recipientKeyId);
  state.extensions = readExtensions(in);
  return state;
}

FamilyState readFamilyState(ListReader& in) {
  FamilyState state;
  const std::uint16_t count = in.u16();
  if (count < 1 || count > RecipientListCodec::MAX_MEMBERS) fail(ListError::COUNT_OUT_OF_RANGE);
  state.members.reserve(count);
  for (std::uint16_t i = 0; i < count; ++i) {
    Member member;
    member.accountId = in.id();
    // The one place where a pending head is accepted; the heads in authorizations, acceptances and
    // signer evidence must have a nonzero incarnation and seq.
    member.refHead = in.head(true);
    if (!state.members.empty() && member.accountId.compareTo(state.members.back().accountId) <= 0) {
      fail(ListError::UNSORTED);
    }
    state.members.push_back(std::move(member));
  }
  if (in.flag()) {
    RunnerEntry runner;
    runner.enrollmentId = in.id();
    runner.installationId = in.id();
    runner.x25519 = in.x25519();
    runner.ed25519 = in.signingKey();
    runner.generation = in.u64();
    // Generations start at 1, and a zero is reported with the same error as a zero sequence
    // number.
    if (runner.generation == 0) fail(ListError::BAD_SEQ);
    state.runner = std::move(runner);
  }
  state.extensions = readExtensions(in);
  return state;
}

AgentState readAgentState(ListReader& in) {
  AgentState state;
  // Unlike devices and members, links may be absent: a count of 0 is valid, 16 is the highest
  // accepted and 17 fails.
  const std::uint8_t count = in.u8();
  if (count > RecipientListCodec::MAX_LINKS) fail(ListError::COUNT_OUT_OF_RANGE);
  state.links.reserve(count);
  for (std::uint8_t i = 0; i < count; ++i) {
    AgentLink link;
    link.linkId = in.id();
    link.agentCommitment = in.bytes(kKeyBytes);
    link.spaces = in.u8();
    link.credentialCommitment = in.bytes(kKeyBytes);
    // Both values are judged after the entry's last field, so a short entry is TRUNCATED whatever
    // its spaces byte holds. A zero agentCommitment is accepted, a zero credentialCommitment is
    // not.
    if (link.spaces < 1 || link.spaces > 3) fail(ListError::BAD_FLAG);
    if (link.credentialCommitment.isZero()) fail(ListError::INVALID_KEY);
    if (!state.links.empty() && link.linkId.compareTo(state.links.back().linkId) <= 0) fail(ListError::UNSORTED);
    state.links.push_back(std::move(link));
  }
  state.extensions = readExtensions(in);
  return state;
}

// The field order has to match what value.message() writes, since authorizationBytes is that
// message plus the signature. If the two drift apart, a version carrying this evidence no longer
// passes decode's final comparison.
Authorization readAuthorization(ListReader& in) {
  expectMagic(in, kAuthorizationMagic);
  Authorization value;
  value.familyId = in.id();
  value.invitationId = in.id();
  value.invitationKey = in.signingKey();
  value.inviterAccount = in.id();
  value.inviterDeviceKeyId = in.id();
  value.authHead = in.head(false);
  value.signature = in.bytes(kSignatureBytes);
  return value;
}

Acceptance readAcceptance(ListReader& in) {
  expectMagic(in, kAcceptanceMagic);
  Acceptance value;
  value.familyId = in.id();
  value.invitationId = in.id();
  value.inviteeAccount = in.id();
  value.head = in.head(false);
  value.signature = in.bytes(kSignatureBytes);
  return value;
}

Evidence readEvidence(ListReader& in) {
  Evidence evidence;
  int previousTag = 0;
  while (!in.atEnd()) {
    const std::uint8_t tag = in.u8();
    std::size_t length = 0;
    // The item is taken before its tag is judged, so an unknown tag with a cut-off body is
    // TRUNCATED, not UNKNOWN_EVIDENCE.
    ListReader item = in.item(length);
    // Has to precede the table lookup below: kEvidenceLength has indexes 0 to 8, and a tag of 9
    // would read past it.
    if (tag < 1 || tag > 8) fail(ListError::UNKNOWN_EVIDENCE);
    // Strict order means a tag appears at most once, so no evidence field is overwritten by a
    // later item. Starting previousTag at 0 lets tag 1 come first.
    if (tag <= previousTag) fail(ListError::EVIDENCE_UNSORTED);
    // With the exact length enforced, each case below consumes its whole item and needs no end
    // check. An authorization is magic 4, four ids 64, key 32, head 44 and signature 64, together
    // 208; an acceptance is 4 + 48 + 44 + 64 = 160.
    if (length != kEvidenceLength[tag]) fail(ListError::EVIDENCE_LENGTH);
    switch (tag) {
      case 1: evidence.devicePop = item.bytes(kSignatureBytes); break;
      case 2: evidence.recoveryPop = item.bytes(kSignatureBytes); break;
      case 3: evidence.runnerPop = item.bytes(kSignatureBytes); break;
      case 4: evidence.runnerPersonalPop = item.bytes(kSignatureBytes); break;
      case 5: evidence.authorization = readAuthorization(item); break;
      case 6: evidence.acceptance = readAcceptance(item); break;
      case 7: evidence.signerAccount = item.id(); break;
      // Only tag 8 gets here, because the range check has removed everything else.
      default: evidence.signerHead = item.head(false); break;
    }
    previousTag = tag;
  }
  return evidence;
}

void writeExtensions(ListWriter& out, const std::vector<Extension>& extensions) {
  for (const Extension& e : extensions) {
    out.putBigEndian(static_cast<std::uint32_t>(e.type), 2);
    out.putByte(e.critical ? 1 : 0);
    out.putBigEndian(e.value.size(), 2);
    out.putBytes(e.value);
  }
}

// The state writers check nothing and sort nothing. Entries go out in the order given, and an
// unsorted or oversized list is caught when encode decodes the result.
void writeState(ListWriter& out, const AccountState& state) {
  out.putBytes(state.personalSpaceId);
  out.putBytes(state.recovery.keyId);
  out.putBytes(state.recovery.x25519);
  out.putBytes(state.recovery.ed25519);
  out.putBigEndian(state.devices.size(), 2);
  for (const Device& d : state.devices) {
    out.putBytes(d.keyId);
    out.putBytes(d.x25519);
    out.putBytes(d.ed25519);
    out.putBytes(d.labelCommitment);
  }
  out.putByte(state.runnerPersonal ? 1 : 0);
  if (state.runnerPersonal) {
    out.putBytes(state.runnerPersonal->enrollmentId);
    out.putBytes(state.runnerPersonal->recipientKeyId);
    out.putBytes(state.runnerPersonal->x25519);
  }
  writeExtensions(out, state.extensions);
}

void writeState(ListWriter& out, const FamilyState& state) {
  out.putBigEndian(state.members.size(), 2);
  for (const Member& m : state.members) {
    out.putBytes(m.accountId);
    out.putHead(m.refHead);
  }
  out.putByte(state.runner ? 1 : 0);
  if (state.runner) {
    out.putBytes(state.runner->enrollmentId);
    out.putBytes(state.runner->installationId);
    out.putBytes(state.runner->x25519);
    out.putBytes(state.runner->ed25519);
    out.putBigEndian(state.runner->generation, 8);
  }
  writeExtensions(out, state.extensions);
}

void writeState(ListWriter& out, const AgentState& state) {
  // The count is narrowed to one byte: 257 links would be announced as 1. The decode in encode
  // then either faults on the leftover bytes or returns a body unequal to the one given.
  out.putByte(static_cast<std::uint8_t>(state.links.size()));
  for (const AgentLink& l : state.links) {
    out.putBytes(l.linkId);
    out.putBytes(l.agentCommitment);
    // Narrowed as well: 257 would be written as 1, which is in range, so only the body comparison
    // in encode catches it.
    out.putByte(static_cast<std::uint8_t>(l.spaces));
    out.putBytes(l.credentialCommitment);
  }
  writeExtensions(out, state.extensions);
}

void writeItem(ListWriter& out, std::uint8_t tag, ByteView content) {
  out.putByte(tag);
  out.putBigEndian(content.size(), 2);
  out.putBytes(content);
}

// The order of these tests is the ascending tag order that readEvidence demands; moving one makes
// decode fail with EVIDENCE_UNSORTED.
void writeEvidence(ListWriter& out, const Evidence& e) {
  if (e.devicePop) writeItem(out, 1, e.devicePop->view());
  if (e.recoveryPop) writeItem(out, 2, e.recoveryPop->view());
  if (e.runnerPop) writeItem(out, 3, e.runnerPop->view());
  if (e.runnerPersonalPop) writeItem(out, 4, e.runnerPersonalPop->view());
  if (e.authorization) writeItem(out, 5, RecipientListCodec::authorizationBytes(*e.authorization).view());
  if (e.acceptance) writeItem(out, 6, RecipientListCodec::acceptanceBytes(*e.acceptance).view());
  if (e.signerAccount) writeItem(out, 7, e.signerAccount->view());
  if (e.signerHead) {
    // An item states its length before its content, so the head is first built in a writer of its
    // own.
    ListWriter head;
    head.putHead(*e.signerHead);
    writeItem(out, 8, head.result());
  }
}

// The parts are joined without lengths or separators, so the order and size of each part belong to
// the signed or hashed format.
Bytes labelled(std::string_view label, std::initializer_list<ByteView> parts) {
  ListWriter out;
  out.putBytes(platform::asBytes(label));
  for (ByteView part : parts) out.putBytes(part);
  return out.result();
}

}  // namespace

bool isSmallOrderX25519(ByteView key) noexcept {
  // False for a wrong length means only that the key is not in the table, not that it is usable.
  if (key.size() != kKeyBytes) return false;
  std::array<std::uint8_t, 32> cleared{};
  std::copy(key.begin(), key.end(), cleared.begin());
  // X25519 ignores this bit, so a listed point with the bit set is the same point. A last byte of
  // 0xff becomes 0x7f and can still match the final three entries.
  cleared[31] &= 0x7f;
  return std::find(kSmallOrder.begin(), kSmallOrder.end(), cleared) != kSmallOrder.end();
}

// The fixed header is 4 + 1 + 16 + 4 + 8 + 32 + 1 + 1 + 16 = 83 bytes, so the length of the state
// section starts at offset 83.
Body RecipientListCodec::decode(ByteView bytes) const {
  ListReader in(bytes, *this);
  expectMagic(in, kVersionMagic);
  Body body;
  body.kind = resolveListKind(in.u8());
  body.listId = in.id();
  body.incarnation = in.u32();
  if (body.incarnation == 0) fail(ListError::BAD_INCARNATION);
  body.seq = in.u64();
  // The largest value is refused too, because a version after it could not have a higher number.
  if (body.seq == 0 || body.seq == std::numeric_limits<std::uint64_t>::max()) fail(ListError::BAD_SEQ);
  body.prevHash = in.bytes(kKeyBytes);
  // Both directions are enforced: seq 1 with a nonzero hash fails, and so does seq 2 with a zero
  // hash.
  if ((body.seq == 1) != body.prevHash.isZero()) fail(ListError::BAD_PREV_HASH);
  const std::uint8_t changeCode = in.u8();
  // The change code is resolved within the list kind, so the kind has to be read and resolved
  // first.
  body.change = resolveChange(body.kind, changeCode);
  body.changeCode = changeCode;
  body.signerKind = resolveSignerKind(in.u8());
  body.signerKeyId = in.id();
  {
    // No end check is needed for the section: all three state readers finish with readExtensions,
    // which reads until nothing is left.
    ListReader state = in.section();
    switch (body.kind) {
      case ListKind::ACCOUNT: body.state = readAccountState(state); break;
      case ListKind::FAMILY: body.state = readFamilyState(state); break;
      case ListKind::AGENT: body.state = readAgentState(state); break;
    }
  }
  {
    ListReader evidence = in.section();
    body.evidence = readEvidence(evidence);
  }
  if (!in.atEnd()) fail(ListError::TRAILING_BYTES);
  // This must be encodeRaw. encode calls decode, so using it here would recurse without end.
  const Bytes canonical = encodeRaw(body);
  if (!std::equal(canonical.begin(), canonical.end(), bytes.begin(), bytes.end())) fail(ListError::NON_CANONICAL);
  return body;
}

Bytes RecipientListCodec::encode(const Body& body) const {
  Bytes bytes = encodeRaw(body);
  // The decoder acts as the validator for outgoing bodies, so a bad field gets the same error as
  // in a received version. The comparison adds what decoding cannot see, such as a number that
  // lost its high bits while being written.
  if (decode(bytes) != body) fail(ListError::NON_CANONICAL);
  return bytes;
}

Bytes RecipientListCodec::encodeRaw(const Body& body) {
  ListWriter out;
  out.putBytes(platform::asBytes(kVersionMagic));
  out.putByte(code(body.kind));
  out.putBytes(body.listId);
  out.putBigEndian(body.incarnation, 4);
  out.putBigEndian(body.seq, 8);
  out.putBytes(body.prevHash);
  out.putByte(static_cast<std::uint8_t>(body.changeCode));
  out.putByte(code(body.signerKind));
  out.putBytes(body.signerKeyId);
  out.putSection([&](ListWriter& section) {
    // The alternative held by state picks the writer, and nothing here compares it with body.kind.
    // With a mismatch, decode reads by kind and encode fails.
    std::visit([&](const auto& state) { writeState(section, state); }, body.state);
  });
  out.putSection([&](ListWriter& section) { writeEvidence(section, body.evidence); });
  return out.result();
}

Bytes RecipientListCodec::versionMessage(ByteView body) { return labelled(labels::kListVersionSignature, {body}); }

// Signs the bytes as given, without decoding them. The label is part of the signed message but not
// of the returned body, so a check of the signature has to pass versionMessage(body) to verify.
SignedVersion RecipientListCodec::signVersion(const Bytes& secretKey, ByteView body) const {
  const Bytes signature = crypto_->signDetached(versionMessage(body), secretKey);
  return SignedVersion{ListBytes(body), ListBytes(signature)};
}

bool RecipientListCodec::verify(const ListBytes& publicKey, ByteView message,
                                const ListBytes& signature) const noexcept {
  if (!validSigningKey(publicKey)) return false;
  // Signed space records pass their opened payload through here: the copy is wiped.
  Bytes copy;
  // Both this and the copy are declared outside the try block, so the wipe below runs whether
  // verification returns or throws.
  bool valid = false;
  try {
    copy.assign(message.begin(), message.end());
    valid = crypto_->signVerifyDetached(signature.toByteArray(), copy, publicKey.toByteArray());
  } catch (...) {
    valid = false;
  }
  platform::wipe(copy);
  return valid;
}

bool RecipientListCodec::validSigningKey(const ListBytes& key) const noexcept {
  try {
    // The conversion sits inside the try block as well, since an exception leaving a noexcept
    // function would end the process.
    return crypto_->isValidSigningKey(key.toByteArray());
  } catch (...) {
    return false;
  }
}

// The signature is hashed along with the body, so the same body under a different signature has a
// different hash, and a successor's prevHash names one exact signed version.
ListBytes RecipientListCodec::hash(const SignedVersion& version) const {
  return ListBytes(
      crypto_->sha256(labelled(labels::kListVersionHash, {version.body.view(), version.signature.view()})));
}

// The caller must pass the body decoded from this same version; the two are not compared.
Head RecipientListCodec::head(const Body& body, const SignedVersion& version) const {
  return Head{body.incarnation, body.seq, hash(version)};
}

Link RecipientListCodec::link(const SignedVersion& version) const {
  const Body body = decode(version.body.view());
  return Link{body.incarnation, body.seq, body.prevHash, hash(version)};
}

ListBytes RecipientListCodec::credentialCommitment(const ListBytes& accountId, const ListBytes& linkId,
                                                   ByteView credential) const {
  // The ids come before the credential, so with ids of fixed size only the last part varies in
  // length.
  return ListBytes(crypto_->sha256(labelled(labels::kAgentCredential, {accountId.view(), linkId.view(), credential})));
}

ListBytes RecipientListCodec::authorizationBytes(const Authorization& value) {
  ListWriter out;
  out.putBytes(value.message());
  out.putBytes(value.signature);
  return ListBytes(out.result());
}

ListBytes RecipientListCodec::acceptanceBytes(const Acceptance& value) {
  ListWriter out;
  out.putBytes(value.message());
  out.putBytes(value.signature);
  return ListBytes(out.result());
}

Authorization RecipientListCodec::decodeAuthorization(ByteView bytes) const {
  ListReader in(bytes, *this);
  Authorization value = readAuthorization(in);
  // readAuthorization stops after its 208 bytes, so anything beyond them has to be refused here.
  if (!in.atEnd()) fail(ListError::TRAILING_BYTES);
  return value;
}

Acceptance RecipientListCodec::decodeAcceptance(ByteView bytes) const {
  ListReader in(bytes, *this);
  Acceptance value = readAcceptance(in);
  if (!in.atEnd()) fail(ListError::TRAILING_BYTES);
  return value;
}

}  // namespace vorla::encryption
