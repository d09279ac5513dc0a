/*
 * Derives the X25519 pair from the recovery seed, seals the identity's binding and a random token
 * to it, and later opens that envelope to get the token back. create and open must agree on the
 * layout: magic outside the seal, then binding before token inside it. Both check the seed length
 * before using the crypto box and put secrets under a WipeGuard.
 */
#include "shared/encryption/protocol/recovery_identity.hpp"

#include <algorithm>

#include "platform/bytes/byte_reader.hpp"
#include "platform/bytes/byte_writer.hpp"
#include "platform/core/errors.hpp"
#include "shared/encryption/errors.hpp"
#include "shared/encryption/protocol/codec_common.hpp"
#include "shared/encryption/wipe_guard.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::encryption {

namespace {

using codec_common::afterMagic;
using codec_common::requireCanonical;

constexpr std::uint8_t kRecoveryEnvelopeMagic[] = {'Q', 'S', 'R', 0x02};
// Magic 4 + account id 16 + recovery key id 16 = 36.
constexpr std::size_t kBindingBytes = 36;

}  // namespace

RecoveryIdentityContext::RecoveryIdentityContext(std::string accountId, std::string recoveryKeyId)
    : accountId_(std::move(accountId)), recoveryKeyId_(std::move(recoveryKeyId)) {
  // Checks the members, since the parameters have already been moved from.
  requireCanonical(accountId_, "account ID must be a canonical UUID");
  requireCanonical(recoveryKeyId_, "recovery key ID must be a canonical UUID");
}

Bytes RecoveryIdentityContext::binding() const {
  platform::ByteWriter writer(kBindingBytes);
  writer.writeBytes(kRecoveryEnvelopeMagic);
  writer.writeBytes(model::uuidToBytes(accountId_));
  writer.writeBytes(model::uuidToBytes(recoveryKeyId_));
  return writer.take();
}

std::string RecoveryIdentityContext::toText() const {
  return "RecoveryIdentityContext(accountId=" + accountId_ + ", recoveryKeyId=" + recoveryKeyId_ + ")";
}

// The token itself is not returned, only its hash; open recovers it from the envelope. Each call
// draws a new token, so repeated registrations of one identity differ.
RecoveryIdentityRegistration RecoveryIdentityProofCodec::create(const RecoveryIdentityContext& context,
                                                                const Bytes& recoverySeed) {
  if (recoverySeed.size() != SEED_BYTES) throw ProtocolValidationException("invalid recovery seed length");
  crypto_->initialize();
  CryptoKeyPair keyPair = crypto_->seedKeypair(recoverySeed);
  WipeGuard wipeSecret(*crypto_, keyPair.secretKey);
  Bytes token = crypto_->randomBytes(static_cast<std::int32_t>(TOKEN_BYTES));
  WipeGuard wipeToken(*crypto_, token);
  // The plaintext is 36 + 32 = 68 bytes. In a 120-byte envelope with 4 bytes of magic, that leaves
  // 48 for the sealed box's own overhead.
  platform::ByteWriter writer(kBindingBytes + TOKEN_BYTES);
  writer.writeBytes(context.binding());
  writer.writeBytes(token);
  Bytes plaintext = writer.take();
  WipeGuard wipePlaintext(*crypto_, plaintext);
  const Bytes sealed = crypto_->seal(keyPair.publicKey, plaintext);
  Bytes envelope(std::begin(kRecoveryEnvelopeMagic), std::end(kRecoveryEnvelopeMagic));
  envelope.insert(envelope.end(), sealed.begin(), sealed.end());
  Bytes proofHash = crypto_->sha256(token);
  return RecoveryIdentityRegistration{keyPair.publicKey, std::move(envelope), std::move(proofHash)};
}

Bytes RecoveryIdentityProofCodec::open(const Bytes& envelope, const RecoveryIdentityContext& expectedContext,
                                       const Bytes& recoverySeed) {
  if (recoverySeed.size() != SEED_BYTES) throw ProtocolValidationException("invalid recovery seed length");
  // The length test must come first: the comparison reads four bytes from the envelope without
  // checking its end.
  if (envelope.size() != ENVELOPE_BYTES ||
      !std::equal(std::begin(kRecoveryEnvelopeMagic), std::end(kRecoveryEnvelopeMagic), envelope.begin())) {
    throw ProtocolValidationException("invalid recovery proof envelope");
  }
  crypto_->initialize();
  CryptoKeyPair keyPair = crypto_->seedKeypair(recoverySeed);
  // Declared outside the inner block so that it outlives the secret key's guard, which ends right
  // after the opening.
  Bytes plaintext;
  {
    WipeGuard wipeSecret(*crypto_, keyPair.secretKey);
    try {
      plaintext = crypto_->sealOpen(afterMagic(envelope, kRecoveryEnvelopeMagic), keyPair.publicKey,
                                    keyPair.secretKey);
    } catch (const DecryptionException&) {
      // A wrong seed and an altered envelope give this same error, with the decryption failure
      // kept as its cause.
      throw ProtocolValidationException("recovery proof authentication failed", std::current_exception());
    }
  }
  WipeGuard wipePlaintext(*crypto_, plaintext);
  const Bytes binding = expectedContext.binding();
  // Decryption proves only that the seed fits. An envelope sealed for another account id or
  // recovery key id under the same seed opens, but stops here. The size test again guards the
  // comparison.
  if (plaintext.size() != kBindingBytes + TOKEN_BYTES || !std::equal(binding.begin(), binding.end(), plaintext.begin())) {
    throw ProtocolValidationException("recovery proof context mismatch");
  }
  platform::ByteReader reader(plaintext);
  reader.skip(kBindingBytes);
  // Returns a separate copy, because plaintext is under its guard; the caller has to look after
  // the token.
  return reader.readBytesCopy(TOKEN_BYTES);
}

}  // namespace vorla::encryption
