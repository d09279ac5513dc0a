/*
 * Turns a request or response body into a boxed frame and back. The context checks its fields
 * once, at construction, and then produces the binding that both cipher methods rely on: encrypt()
 * writes it before the nonce and again ahead of the body inside the box, decrypt() compares both
 * copies with the one it computes itself. Each side passes its own seed and the other's public
 * key, so the same code serves both directions.
 */
#include "shared/encryption/protocol/runner_frame.hpp"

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

using codec_common::kKeyBytes;
using codec_common::kNonceBytes;
using codec_common::require;

constexpr std::uint8_t kFrameMagic[] = {'Q', 'R', 'C', 0x01};

}  // namespace

RunnerFrameContext::RunnerFrameContext(RunnerFrameDirection direction, std::string enrollmentId,
                                       std::int64_t generation, std::string deviceKeyId, std::string requestId,
                                       std::int64_t sequence, Bytes devicePublicKey)
    : direction_(direction),
      enrollmentId_(std::move(enrollmentId)),
      generation_(generation),
      deviceKeyId_(std::move(deviceKeyId)),
      requestId_(std::move(requestId)),
      sequence_(sequence),
      devicePublicKey_(std::move(devicePublicKey)) {
  // The checks read the members, since the parameters have been moved from by now. An id passes
  // when canonicalising it changes nothing.
  require(model::canonicalUuid(enrollmentId_) == enrollmentId_);
  require(model::canonicalUuid(deviceKeyId_) == deviceKeyId_);
  require(model::canonicalUuid(requestId_) == requestId_);
  require(generation_ >= 1 && sequence_ >= 0 && devicePublicKey_.size() == kKeyBytes);
  // A REQUEST with sequence 1 fails here, while a RESPONSE may carry 0 or any later number.
  require(direction_ != RunnerFrameDirection::REQUEST || sequence_ == 0);
}

Bytes RunnerFrameContext::binding() const {
  platform::ByteWriter writer(BINDING_BYTES);
  writer.writeBytes(kFrameMagic);
  writer.writeU8(wire(direction_));
  writer.writeBytes(model::uuidToBytes(enrollmentId_));
  // The constructor has ruled out negative values, so the cast keeps the number as it is; the same
  // holds for the sequence below.
  writer.writeU64Be(static_cast<std::uint64_t>(generation_));
  writer.writeBytes(model::uuidToBytes(deviceKeyId_));
  writer.writeBytes(model::uuidToBytes(requestId_));
  writer.writeU64Be(static_cast<std::uint64_t>(sequence_));
  writer.writeBytes(devicePublicKey_);
  return writer.take();
}

Bytes RunnerTransportCipher::encrypt(const RunnerFrameContext& context, const Bytes& ownSeed,
                                     const Bytes& peerPublicKey, const Bytes& body) {
  // An empty body is allowed and gives a frame of exactly 242 bytes; the largest body gives
  // 2,097,394.
  require(ownSeed.size() == kKeyBytes && peerPublicKey.size() == kKeyBytes && body.size() <= MAX_BODY_BYTES);
  crypto_->initialize();
  CryptoKeyPair keyPair = crypto_->seedKeypair(ownSeed);
  WipeGuard wipeSecret(*crypto_, keyPair.secretKey);
  const Bytes binding = context.binding();
  platform::ByteWriter plain(BINDING_BYTES + body.size());
  plain.writeBytes(binding);
  plain.writeBytes(body);
  Bytes plaintext = plain.take();
  // The joined buffer is a second copy of the body, so it is wiped on leaving the method, also
  // when boxSeal throws. The caller's own body is left untouched.
  WipeGuard wipePlaintext(*crypto_, plaintext);
  const Bytes nonce = crypto_->randomBytes(static_cast<std::int32_t>(kNonceBytes));
  const Bytes box = crypto_->boxSeal(plaintext, nonce, peerPublicKey, keyPair.secretKey);
  platform::ByteWriter frame(OVERHEAD_BYTES + body.size());
  frame.writeBytes(binding);
  frame.writeBytes(nonce);
  frame.writeBytes(box);
  return frame.take();
}

Bytes RunnerTransportCipher::decrypt(const RunnerFrameContext& context, const Bytes& ownSeed,
                                     const Bytes& peerPublicKey, const Bytes& frame) {
  require(ownSeed.size() == kKeyBytes && peerPublicKey.size() == kKeyBytes);
  const Bytes expected = context.binding();
  // The lower bound also guarantees that the frame has the 101 bytes compared here, as std::equal
  // takes its length from expected alone.
  if (frame.size() < OVERHEAD_BYTES || frame.size() > OVERHEAD_BYTES + MAX_BODY_BYTES ||
      !std::equal(expected.begin(), expected.end(), frame.begin())) {
    throw ProtocolValidationException("invalid runner frame");
  }
  crypto_->initialize();
  CryptoKeyPair keyPair = crypto_->seedKeypair(ownSeed);
  Bytes plaintext;
  {
    // The inner scope ends the secret key's life as soon as the box is open, before the plaintext
    // is looked at.
    WipeGuard wipeSecret(*crypto_, keyPair.secretKey);
    platform::ByteReader reader(frame);
    reader.skip(BINDING_BYTES);
    const Bytes nonce = reader.readBytesCopy(kNonceBytes);
    const Bytes box = reader.readBytesCopy(reader.remaining());
    plaintext = crypto_->boxOpen(box, nonce, peerPublicKey, keyPair.secretKey);
  }
  WipeGuard wipePlaintext(*crypto_, plaintext);
  // The clear binding was compared before decryption but is not itself authenticated; this copy
  // is. The size test keeps the comparison inside a short plaintext.
  if (plaintext.size() < BINDING_BYTES || !std::equal(expected.begin(), expected.end(), plaintext.begin())) {
    throw ProtocolValidationException("runner frame binding mismatch");
  }
  platform::ByteReader reader(plaintext);
  reader.skip(BINDING_BYTES);
  // The body is copied out before the guard wipes plaintext, so the caller gets its own bytes.
  return reader.readBytesCopy(reader.remaining());
}

}  // namespace vorla::encryption
