/*
 * Wraps a 32-byte content key for one recipient and unwraps it again. seal() joins the context's
 * binding and the key, seals both to the recipient's public key and puts the magic in front.
 * open() derives the key pair from the recipient's seed, opens the box and releases the key only
 * if the binding inside equals that of the expected context. The context is not readable from the
 * envelope, so the caller has to know it beforehand.
 */
#include "shared/encryption/protocol/space_key_envelope.hpp"

#include <algorithm>

#include "platform/bytes/byte_reader.hpp"
#include "platform/bytes/byte_writer.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "shared/encryption/errors.hpp"
#include "shared/encryption/protocol/codec_common.hpp"
#include "shared/encryption/wipe_guard.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::encryption {

namespace {

using codec_common::afterMagic;
using codec_common::kKeyBytes;
using codec_common::requireCanonical;

constexpr std::uint8_t kKeyEnvelopeMagic[] = {'Q', 'S', 'K', 0x02};
// 45 + 32. A sealed box adds 48 bytes, an ephemeral public key of 32 and a tag of 16, so with the
// 4-byte magic the envelope comes to 129.
constexpr std::size_t kPlaintextBytes = SpaceKeyEnvelopeCodec::BINDING_BYTES + kKeyBytes;  // 77

// Shared by seal() and open(), so the message does not tell which of the keys or the seed had the
// wrong length.
[[noreturn]] void failKeyMaterial() {
  throw ProtocolValidationException("key material must contain exactly 32 bytes");
}

}  // namespace

SpaceKeyEnvelopeContext::SpaceKeyEnvelopeContext(std::string spaceId, std::int64_t epoch, std::string recipientKeyId,
                                                 SpaceKeyRecipientKind recipientKind)
    : spaceId_(std::move(spaceId)),
      epoch_(epoch),
      recipientKeyId_(std::move(recipientKeyId)),
      recipientKind_(recipientKind) {
  requireCanonical(spaceId_, "space ID must be a canonical UUID");
  requireCanonical(recipientKeyId_, "recipient key ID must be a canonical UUID");
  // Being positive, the epoch keeps its value when binding() casts it to unsigned.
  if (epoch_ <= 0) throw platform::IllegalArgumentError("epoch must be positive");
}

Bytes SpaceKeyEnvelopeContext::binding() const {
  platform::ByteWriter writer(SpaceKeyEnvelopeCodec::BINDING_BYTES);
  writer.writeBytes(kKeyEnvelopeMagic);
  writer.writeU8(static_cast<std::uint8_t>(wireValue(recipientKind_)));
  writer.writeBytes(model::uuidToBytes(spaceId_));
  writer.writeU64Be(static_cast<std::uint64_t>(epoch_));
  writer.writeBytes(model::uuidToBytes(recipientKeyId_));
  return writer.take();
}

std::string SpaceKeyEnvelopeContext::toText() const {
  return "SpaceKeyEnvelopeContext(spaceId=" + spaceId_ + ", epoch=" + std::to_string(epoch_) +
         ", recipientKeyId=" + recipientKeyId_ + ", recipientKind=" + platform::toText(recipientKind_) + ")";
}

Bytes SpaceKeyEnvelopeCodec::seal(const SpaceKeyEnvelopeContext& context, const Bytes& contentKey,
                                  const Bytes& recipientPublicKey) {
  if (contentKey.size() != kKeyBytes || recipientPublicKey.size() != kKeyBytes) failKeyMaterial();
  crypto_->initialize();
  platform::ByteWriter writer(kPlaintextBytes);
  writer.writeBytes(context.binding());
  writer.writeBytes(contentKey);
  Bytes plaintext = writer.take();
  // The plaintext contains the content key, so it is wiped on every way out, including a throw
  // from the sealing call.
  WipeGuard wipePlaintext(*crypto_, plaintext);
  const Bytes sealed = crypto_->seal(recipientPublicKey, plaintext);
  // This magic stands outside the box and lets open() reject other data early. The binding carries
  // the same four bytes inside, where they are authenticated.
  Bytes envelope(std::begin(kKeyEnvelopeMagic), std::end(kKeyEnvelopeMagic));
  envelope.insert(envelope.end(), sealed.begin(), sealed.end());
  return envelope;
}

Bytes SpaceKeyEnvelopeCodec::open(const Bytes& envelope, const SpaceKeyEnvelopeContext& expectedContext,
                                  const Bytes& recipientSeed) {
  if (recipientSeed.size() != kKeyBytes) failKeyMaterial();
  // The exact size is tested first, so the magic comparison cannot run past a short envelope.
  if (envelope.size() != ENVELOPE_BYTES ||
      !std::equal(std::begin(kKeyEnvelopeMagic), std::end(kKeyEnvelopeMagic), envelope.begin())) {
    throw ProtocolValidationException("invalid space key envelope format");
  }
  crypto_->initialize();
  CryptoKeyPair pair = crypto_->seedKeypair(recipientSeed);
  Bytes plaintext;
  {
    // Limits the secret key to the one call that needs it; it is wiped whether the box opens or
    // not.
    WipeGuard wipeSecret(*crypto_, pair.secretKey);
    try {
      plaintext = crypto_->sealOpen(afterMagic(envelope, kKeyEnvelopeMagic), pair.publicKey,
                                    pair.secretKey);
    } catch (const DecryptionException&) {
      // Callers thus see one exception type for a bad format, a failed box and a wrong context,
      // with the original error kept as the cause.
      throw ProtocolValidationException("space key envelope authentication failed", std::current_exception());
    }
  }
  WipeGuard wipePlaintext(*crypto_, plaintext);
  const Bytes binding = expectedContext.binding();
  // An envelope that opens may still belong to another space, epoch or recipient kind. One sealed
  // for epoch 3 fails here when epoch 4 is expected, although the seed is right.
  if (plaintext.size() != kPlaintextBytes || !std::equal(binding.begin(), binding.end(), plaintext.begin())) {
    throw ProtocolValidationException("space key envelope context mismatch");
  }
  platform::ByteReader reader(plaintext);
  reader.skip(BINDING_BYTES);
  // Copies the key out before the guard wipes the plaintext it came from.
  return reader.readBytesCopy(kKeyBytes);
}

}  // namespace vorla::encryption
