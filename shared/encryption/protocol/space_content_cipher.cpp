/*
 * Encrypts records under a 32-byte key and ties them to their context. header() turns a checked
 * context into 70 fixed-width bytes, which serve as both the start of the record and the
 * associated data. decrypt() builds the header from the context its caller expects, compares it
 * with the stored one and authenticates with it, so the fields of a record are never parsed. Any
 * change to header() therefore makes stored records unreadable.
 */
#include "shared/encryption/protocol/space_content_cipher.hpp"

#include <algorithm>

#include "platform/bytes/byte_reader.hpp"
#include "platform/bytes/byte_writer.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "shared/encryption/errors.hpp"
#include "shared/encryption/protocol/codec_common.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::encryption {

namespace {

using codec_common::kIdBytes;
using codec_common::kKeyBytes;
using codec_common::kNonceBytes;
using codec_common::requireCanonical;

constexpr std::uint8_t kContentMagic[] = {'Q', 'S', 'C', 0x02};

}  // namespace

SpaceRecordContext::SpaceRecordContext(std::string spaceId, std::string objectId, SpaceRecordKind kind,
                                       std::int64_t epoch, std::int64_t revision,
                                       std::optional<std::string> parentId)
    : spaceId_(std::move(spaceId)),
      objectId_(std::move(objectId)),
      kind_(kind),
      epoch_(epoch),
      revision_(revision),
      parentId_(std::move(parentId)) {
  // Checked on the members because the parameters are already moved from.
  requireCanonical(spaceId_, "space ID must be a canonical UUID");
  requireCanonical(objectId_, "object ID must be a canonical UUID");
  if (parentId_) requireCanonical(*parentId_, "parent ID must be a canonical UUID");
  if (epoch_ <= 0 || revision_ <= 0) throw platform::IllegalArgumentError("epoch and revision must be positive");
}

std::string SpaceRecordContext::toText() const {
  return "SpaceRecordContext(spaceId=" + spaceId_ + ", objectId=" + objectId_ + ", kind=" + platform::toText(kind_) +
         ", epoch=" + std::to_string(epoch_) + ", revision=" + std::to_string(revision_) +
         ", parentId=" + parentId_.value_or("null") + ")";
}

Bytes SpaceContentCipher::header(const SpaceRecordContext& context) const {
  platform::ByteWriter writer(HEADER_BYTES);
  writer.writeBytes(kContentMagic);
  // One byte is all the header has for the kind, so the wire values must differ in their low eight
  // bits.
  writer.writeU8(static_cast<std::uint8_t>(wireValue(context.kind()) & 0xFF));
  writer.writeBytes(model::uuidToBytes(context.spaceId()));
  writer.writeBytes(model::uuidToBytes(context.objectId()));
  if (context.parentId()) {
    // The flag separates a record without a parent from one whose parent is the nil id, since both
    // write sixteen zero bytes after it.
    writer.writeU8(0x01);
    writer.writeBytes(model::uuidToBytes(*context.parentId()));
  } else {
    writer.writeU8(0x00);
    // The filler keeps epoch and revision at the same offsets, 54 and 62, with or without a
    // parent.
    writer.writeZeros(kIdBytes);
  }
  writer.writeU64Be(static_cast<std::uint64_t>(context.epoch()));
  writer.writeU64Be(static_cast<std::uint64_t>(context.revision()));
  return writer.take();
}

Bytes SpaceContentCipher::encrypt(const SpaceRecordContext& context, const Bytes& key, const Bytes& plaintext) {
  if (key.size() != kKeyBytes) throw ProtocolValidationException("content key must contain exactly 32 bytes");
  // Exactly 4,194,304 bytes still pass and give a record of 4,194,414, the largest that decrypt()
  // takes.
  if (plaintext.size() > MAX_PLAINTEXT_BYTES) throw platform::IllegalArgumentError("space record exceeds size limit");
  crypto_->initialize();
  platform::ByteWriter record(plaintext.size() + OVERHEAD_BYTES);
  record.writeBytes(header(context));
  const Bytes nonce = crypto_->randomBytes(static_cast<std::int32_t>(kNonceBytes));
  // Must run before the nonce is appended: record holds just the 70 header bytes now, the same
  // associated data that decrypt() uses. With the nonce already in it there would be 94, and
  // authentication would fail.
  const Bytes ciphertext = crypto_->aeadSeal(key, nonce, plaintext, record.bytes());
  record.writeBytes(nonce);
  record.writeBytes(ciphertext);
  return record.take();
}

Bytes SpaceContentCipher::decrypt(const SpaceRecordContext& expected, const Bytes& key, const Bytes& record) {
  if (key.size() != kKeyBytes) throw ProtocolValidationException("content key must contain exactly 32 bytes");
  // A record of 110 bytes is valid and holds an empty plaintext. The lower bound also keeps the
  // header comparison and the nonce read within the record.
  if (record.size() < OVERHEAD_BYTES || record.size() > MAX_RECORD_BYTES) {
    throw ProtocolValidationException("invalid content record length");
  }
  const Bytes expectedHeader = header(expected);
  // A wrong context gets its own error here, before any decryption; a wrong key or altered
  // ciphertext shows up later, in aeadOpen.
  if (!std::equal(expectedHeader.begin(), expectedHeader.end(), record.begin())) {
    throw ProtocolValidationException("content record context mismatch");
  }
  crypto_->initialize();
  platform::ByteReader reader(record);
  reader.skip(HEADER_BYTES);
  const Bytes nonce = reader.readBytesCopy(kNonceBytes);
  const Bytes ciphertext = reader.readBytesCopy(reader.remaining());
  return crypto_->aeadOpen(key, nonce, ciphertext, expectedHeader);
}

}  // namespace vorla::encryption
