/*
 * Builds, parses and checks signed inner records, and decides whose public key a record must
 * verify under. Writing is the single call wrap. Reading goes in order: decode splits the bytes,
 * signingKey turns the decoded signer and a verified list state into a key, and verify checks the
 * signature and releases the payload; discard ends a record dropped on the way. Until verify
 * returns, the decoded fields are only claims, because decode looks at layout alone. Failed checks
 * in decode, signingKey and verify go through fail with a RecordSignatureError, while wrap rejects
 * bad arguments.
 */
#include "shared/encryption/protocol/space_record_signature.hpp"

#include <algorithm>
#include <iterator>
#include <string>

#include "platform/bytes/byte_reader.hpp"
#include "platform/bytes/byte_writer.hpp"
#include "shared/encryption/protocol/check_failures.hpp"
#include "shared/encryption/protocol/codec_common.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/encryption/wipe_guard.hpp"

namespace vorla::encryption {

namespace {

using check_failures::fail;
using codec_common::kHashBytes;
using codec_common::kIdBytes;
using codec_common::kSignatureBytes;
using codec_common::require;
using codec_common::writeExact;

constexpr std::uint8_t kRecordMagic[] = {'Q', 'S', 'G'};
constexpr std::uint8_t kVersion = 0x01;

// Unlisted codes come back absent instead of being cast to the enum, so decode can refuse them as
// a format error.
std::optional<RecordAuthor> authorOf(std::uint8_t byte) {
  switch (byte) {
    case 1:
      return RecordAuthor::DEVICE;
    case 2:
      return RecordAuthor::RUNNER;
    default:
      return std::nullopt;
  }
}

// Record label, then the content header, then the unsigned part of the record.
Bytes signedMessage(const Bytes& header, platform::ByteView unsignedPart) {
  Bytes message;
  // The exact size is reserved up front so that the buffer never reallocates: a reallocation would
  // leave a copy of the payload in freed memory, out of reach of the callers' wipe. A 10-byte
  // payload gives 22 + 70 + 86 + 10 = 188 bytes.
  message.reserve(labels::kSpaceRecordSignature.size() + header.size() + unsignedPart.size());
  message.insert(message.end(), labels::kSpaceRecordSignature.begin(), labels::kSpaceRecordSignature.end());
  message.insert(message.end(), header.begin(), header.end());
  message.insert(message.end(), unsignedPart.begin(), unsignedPart.end());
  return message;
}

// Signer lookup comes before the permission checks in signingKey, so an unlisted device reports
// SIGNER_UNKNOWN whatever the space is.
ListBytes deviceKey(const AccountState& state, const ListBytes& keyId) {
  const std::optional<Device> device = state.device(keyId);
  if (!device) fail(RecordSignatureError::SIGNER_UNKNOWN);
  return device->ed25519;
}

}  // namespace

std::int32_t code(RecordAuthor author) noexcept { return static_cast<std::int32_t>(author); }

ListKind listKind(RecordAuthor author) noexcept {
  return author == RecordAuthor::DEVICE ? ListKind::ACCOUNT : ListKind::FAMILY;
}

std::string_view code(RecordSignatureError error) noexcept {
  switch (error) {
    case RecordSignatureError::RECORD_FORMAT:
      return "record_format";
    case RecordSignatureError::SIGNER_UNKNOWN:
      return "signer_unknown";
    case RecordSignatureError::LIST_STATE_UNKNOWN:
      return "list_state_unknown";
    case RecordSignatureError::SIGNER_NOT_ALLOWED:
      return "signer_not_allowed";
    case RecordSignatureError::BAD_SIGNATURE:
      return "bad_signature";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn about a new error without a text.
  return "record_format";
}

RecordSignatureException::RecordSignatureException(RecordSignatureError error)
    : IllegalStateError(std::string(code(error))), error_(error) {}

// The pointer is copied twice on purpose: moving it into crypto_ would hand codec_ a null one.
SpaceRecordSignature::SpaceRecordSignature(std::shared_ptr<ICryptoBox> crypto) : crypto_(crypto), codec_(crypto) {}

// The fields before the payload take 86 bytes and the signature 64, so a 100-byte payload gives a
// 250-byte record.
Bytes SpaceRecordSignature::wrap(const Bytes& header, const RecordSigner& signer, const Bytes& payload,
                                 const Bytes& secretKey) const {
  require(header.size() == HEADER_BYTES);
  require(!signer.keyId.isZero());
  require(!signer.listId.isZero());
  require(signer.head.incarnation != 0);
  require(signer.head.seq != 0);
  // The largest payload accepted is 4,194,154 bytes, which makes a record of exactly 4,194,304.
  // The limit also keeps the 32-bit length field below from truncating.
  if (payload.size() >= PAYLOAD_LIMIT) throw platform::IllegalArgumentError("space record exceeds size limit");

  platform::ByteWriter out(payload.size() + OVERHEAD);
  out.writeBytes(kRecordMagic);
  out.writeU8(kVersion);
  out.writeU8(static_cast<std::uint8_t>(code(signer.author)));
  writeExact(out, signer.keyId, kIdBytes);
  // This byte follows from the author byte, and decode refuses a record in which the two disagree.
  out.writeU8(code(listKind(signer.author)));
  writeExact(out, signer.listId, kIdBytes);
  out.writeU32Be(signer.head.incarnation);
  out.writeU64Be(signer.head.seq);
  writeExact(out, signer.head.hash, kHashBytes);
  out.writeU32Be(static_cast<std::uint32_t>(payload.size()));
  out.writeBytes(payload);
  Bytes record = out.take();

  // At this point record is exactly the unsigned part; the signature may be appended only after
  // the message is built.
  Bytes message = signedMessage(header, record);
  WipeGuard wipeMessage(*crypto_, message);
  Bytes signature;
  try {
    signature = crypto_->signDetached(message, secretKey);
  } catch (...) {
    // The unsigned record holds the payload too; nothing of it is handed back.
    crypto_->wipe(record);
    throw;
  }
  record.insert(record.end(), signature.begin(), signature.end());
  return record;
}

SignedRecord SpaceRecordSignature::decode(platform::ByteView inner) const {
  // This first check also keeps the later subtraction of the signature size from going below zero.
  if (inner.size() < OVERHEAD) fail(RecordSignatureError::RECORD_FORMAT);
  platform::ByteReader in(inner, [](const platform::ShortRead&) { fail(RecordSignatureError::RECORD_FORMAT); });

  const platform::ByteView magic = in.readBytes(sizeof kRecordMagic);
  if (!std::equal(magic.begin(), magic.end(), std::begin(kRecordMagic)) || in.readU8() != kVersion) {
    fail(RecordSignatureError::RECORD_FORMAT);
  }
  const std::optional<RecordAuthor> author = authorOf(in.readU8());
  if (!author) fail(RecordSignatureError::RECORD_FORMAT);
  ListBytes keyId(in.readBytes(kIdBytes));
  // A device must name an account list and the runner a family list; a mixed pair is malformed.
  if (in.readU8() != code(listKind(*author))) fail(RecordSignatureError::RECORD_FORMAT);
  ListBytes listId(in.readBytes(kIdBytes));
  Head head;
  head.incarnation = in.readU32Be();
  head.seq = in.readU64Be();
  head.hash = ListBytes(in.readBytes(kHashBytes));
  if (keyId.isZero() || listId.isZero() || head.incarnation == 0 || head.seq == 0) {
    fail(RecordSignatureError::RECORD_FORMAT);
  }
  // Held in 64 bits so that adding OVERHEAD cannot wrap. The equality refuses both missing and
  // trailing bytes: a 250-byte record has to declare exactly 100.
  const std::uint64_t payloadSize = in.readU32Be();
  if (payloadSize + OVERHEAD != inner.size()) fail(RecordSignatureError::RECORD_FORMAT);

  const std::size_t signedSize = inner.size() - kSignatureBytes;
  SignedRecord record;
  record.signer = RecordSigner{*author, std::move(keyId), std::move(listId), std::move(head)};
  const platform::ByteView payload = in.readBytes(static_cast<std::size_t>(payloadSize));
  record.payload.assign(payload.begin(), payload.end());
  // The bytes are kept as received, not encoded again, so verify checks what was actually signed.
  // They hold a second copy of the payload, which is why both buffers get wiped.
  record.signedBytes.assign(inner.begin(), inner.begin() + static_cast<std::ptrdiff_t>(signedSize));
  const platform::ByteView signature = in.readBytes(kSignatureBytes);
  record.signature.assign(signature.begin(), signature.end());
  return record;
}

// Picks the key and checks permission, but no signature. A state of the wrong list kind for the
// author is reported like a missing one.
ListBytes SpaceRecordSignature::signingKey(const ListBytes& spaceId, const RecordSigner& signer,
                                           const std::optional<SignerListState>& state, const RecordReader& reader,
                                           std::optional<std::int64_t> epoch) const {
  if (!state) fail(RecordSignatureError::LIST_STATE_UNKNOWN);
  auto isReaderFamily = [&](const ListBytes& id) { return reader.familyId.has_value() && *reader.familyId == id; };

  if (signer.author == RecordAuthor::DEVICE) {
    if (const auto* account = std::get_if<signer_list_state::Account>(&*state)) {
      ListBytes key = deviceKey(account->state, signer.keyId);
      const bool personal = spaceId == account->state.personalSpaceId;
      const bool family =
          isReaderFamily(spaceId) &&
          std::find(reader.members.begin(), reader.members.end(), signer.listId) != reader.members.end();
      // A device may write to its own account's personal space, or to the reader's family space
      // while its account is listed among the members.
      if (!personal && !family) fail(RecordSignatureError::SIGNER_NOT_ALLOWED);
      return key;
    }
    if (const auto* departed = std::get_if<signer_list_state::Departed>(&*state)) {
      ListBytes key = deviceKey(departed->state, signer.keyId);
      // The current member list is not consulted, as a departed account is no longer in it; the
      // state passed in stands for the membership period.
      if (!isReaderFamily(spaceId)) fail(RecordSignatureError::SIGNER_NOT_ALLOWED);
      return key;
    }
    fail(RecordSignatureError::LIST_STATE_UNKNOWN);
  }

  const auto* family = std::get_if<signer_list_state::Family>(&*state);
  if (!family) fail(RecordSignatureError::LIST_STATE_UNKNOWN);
  const std::optional<RunnerEntry>& runner = family->state.runner;
  // A runner enrolled under another id does not match, so its key is not used for this record.
  if (!runner || runner->enrollmentId != signer.keyId) fail(RecordSignatureError::SIGNER_UNKNOWN);
  if (isReaderFamily(signer.listId)) return runner->ed25519;
  // The runner of a family the reader has left keeps what it wrote into the reader's personal
  // space while the reader was a member: the family list at the signing head names the reader,
  // and the record's epoch is one the runner held the key of before the departure.
  const bool inPersonalSpace = reader.accountId && reader.personalSpaceId && *reader.personalSpaceId == spaceId;
  // Dereferences accountId without a test, so it may run only after inPersonalSpace was found
  // true; the condition below keeps that order.
  const auto signedFor = [&] {
    const std::optional<Member> member = family->state.member(*reader.accountId);
    return member && !member->refHead.isPending();
  };
  // The bound is inclusive: with lastEpoch 7, epoch 7 passes, while 8, a negative epoch or none at
  // all is refused.
  const auto beforeDeparture = [&] {
    const auto former = std::find_if(reader.formerFamilies.begin(), reader.formerFamilies.end(),
                                     [&](const FormerFamily& f) { return f.familyId == signer.listId; });
    return former != reader.formerFamilies.end() && epoch && *epoch >= 0 && *epoch <= former->lastEpoch;
  };
  if (!inPersonalSpace || !signedFor() || !beforeDeparture()) fail(RecordSignatureError::SIGNER_NOT_ALLOWED);
  return runner->ed25519;
}

// Works once per record: afterwards the signed bytes are wiped and the payload is moved out or
// wiped. The header comes from the caller, so a record sealed under a different one fails as
// BAD_SIGNATURE.
Bytes SpaceRecordSignature::verify(const Bytes& header, SignedRecord& record, const ListBytes& key) const {
  WipeGuard wipeSigned(*crypto_, record.signedBytes);
  Bytes message = signedMessage(header, record.signedBytes);
  WipeGuard wipeMessage(*crypto_, message);
  if (!codec_.verify(key, message, ListBytes(record.signature))) {
    crypto_->wipe(record.payload);
    fail(RecordSignatureError::BAD_SIGNATURE);
  }
  return std::move(record.payload);
}

// The signer and the signature stay, as neither contains payload bytes.
void SpaceRecordSignature::discard(SignedRecord& record) const {
  crypto_->wipe(record.payload);
  crypto_->wipe(record.signedBytes);
}

}  // namespace vorla::encryption
