/*
 * Seals a notification's title and body to a device key and opens them again. Sealing writes the
 * binding and two length-prefixed texts into one plaintext, boxes it and puts the magic in front.
 * Opening runs the other way: outer format, decryption, comparison with the binding the caller
 * expects, and only then the texts. Clear text and the secret key are held under wipe guards or
 * wiped by hand on the failing paths.
 */
#include "shared/encryption/protocol/push_preview_codec.hpp"

#include "platform/bytes/byte_reader.hpp"
#include "platform/bytes/byte_writer.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/utf16.hpp"
#include "shared/encryption/errors.hpp"
#include "shared/encryption/protocol/codec_common.hpp"
#include "shared/encryption/wipe_guard.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::encryption {

namespace {

using codec_common::afterMagic;
using codec_common::kKeyBytes;

constexpr std::uint8_t kPreviewMagic[] = {'Q', 'P', 'V', 0x01};
constexpr std::size_t kSealOverhead = 48;
// The upper limit follows from the same parts: 52 + 54 binding + 2 + 128 title + 2 + 1024 body =
// 1262, which is MAX_SEALED_BYTES.
constexpr std::size_t kMinSealedBytes = sizeof(kPreviewMagic) + kSealOverhead;  // 52
constexpr const char* kNilUuid = "00000000-0000-0000-0000-000000000000";

// An id passes only if canonicalising leaves it unchanged, so each id has a single spelling and
// comparing strings agrees with comparing bytes.
void requireCanonicalNonNil(const std::string& id) {
  if (model::canonicalUuid(id) != id || id == kNilUuid) {
    throw platform::IllegalArgumentError("IDs must be canonical non-nil UUIDs");
  }
}

bool startsWithMagic(const Bytes& bytes) {
  // The size test must come first, as std::equal would read past the end of a shorter input.
  return bytes.size() >= sizeof(kPreviewMagic) &&
         std::equal(std::begin(kPreviewMagic), std::end(kPreviewMagic), bytes.begin());
}

// One length-prefixed text of the preview plaintext.
std::string readText(platform::ByteReader& reader, std::size_t limit) {
  if (!reader.canRead(2)) throw ProtocolValidationException("truncated push preview");
  const std::size_t length = reader.readU16Be();
  // The limit is in bytes, not characters. The length comes from the input, so it is checked
  // against what is left before anything is read.
  if (length > limit || !reader.canRead(length)) {
    throw ProtocolValidationException("push preview text outside its bounds");
  }
  std::string text = platform::stringOf(reader.readBytes(length));
  if (!platform::isValidUtf8(text)) {
    // The caller never receives this copy, so it has to be wiped here before the throw.
    platform::wipe(text);
    throw platform::CharacterCodingError(std::string("Input is not valid UTF-8"));
  }
  return text;
}

}  // namespace

PushPreviewBinding::PushPreviewBinding(std::string spaceId, std::string objectId, std::int32_t recordKind,
                                       std::int32_t code, std::string deviceKeyId)
    : spaceId_(std::move(spaceId)),
      objectId_(std::move(objectId)),
      recordKind_(recordKind),
      code_(code),
      deviceKeyId_(std::move(deviceKeyId)) {
  requireCanonicalNonNil(spaceId_);
  requireCanonicalNonNil(objectId_);
  requireCanonicalNonNil(deviceKeyId_);
  // The cast turns a negative value into a large one (-1 becomes 4294967295), so one comparison
  // refuses both ends of the range.
  if (static_cast<std::uint32_t>(recordKind_) > 255 || static_cast<std::uint32_t>(code_) > 255) {
    throw platform::IllegalArgumentError("kind and code are single bytes");
  }
}

Bytes PushPreviewBinding::bytes() const {
  // 4 magic + 16 + 16 + 1 + 1 + 16 = 54 bytes. Sealing and opening both use this layout, so a
  // change here makes previews sealed earlier fail to open.
  platform::ByteWriter writer(PushPreviewCodec::BINDING_BYTES);
  writer.writeBytes(kPreviewMagic);
  writer.writeBytes(model::uuidToBytes(spaceId_));
  writer.writeBytes(model::uuidToBytes(objectId_));
  writer.writeU8(static_cast<std::uint8_t>(recordKind_));
  writer.writeU8(static_cast<std::uint8_t>(code_));
  writer.writeBytes(model::uuidToBytes(deviceKeyId_));
  return writer.take();
}

std::string PushPreviewBinding::toText() const {
  return "PushPreviewBinding(spaceId=" + spaceId_ + ", objectId=" + objectId_ +
         ", recordKind=" + std::to_string(recordKind_) + ", code=" + std::to_string(code_) +
         ", deviceKeyId=" + deviceKeyId_ + ")";
}

Bytes PushPreviewCodec::seal(const PushPreviewBinding& binding, const PushPreview& preview, const Bytes& publicKey) {
  if (publicKey.size() != kKeyBytes) throw platform::IllegalArgumentError("invalid push public key");
  Bytes title = platform::bytesOf(preview.title);
  Bytes body = platform::bytesOf(preview.body);
  // The guards stand before the bounds check so that the copies are covered when it throws too.
  WipeGuard wipeTitle(*crypto_, title);
  WipeGuard wipeBody(*crypto_, body);
  // A title may be empty, a body may not; open() holds to the same rule.
  if (title.size() > MAX_TITLE_BYTES || body.empty() || body.size() > MAX_BODY_BYTES) {
    throw platform::IllegalArgumentError("preview outside its bounds");
  }
  crypto_->initialize();
  // The 4 is the two u16 lengths. A 5-byte title and a 20-byte body give 83 bytes of plaintext,
  // 131 once boxed and 135 with the outer magic.
  platform::ByteWriter writer(BINDING_BYTES + 4 + title.size() + body.size());
  writer.writeBytes(binding.bytes());
  writer.writeU16Prefixed(title);
  writer.writeU16Prefixed(body);
  Bytes plaintext = writer.take();
  WipeGuard wipePlaintext(*crypto_, plaintext);
  const Bytes box = crypto_->seal(publicKey, plaintext);
  Bytes out(std::begin(kPreviewMagic), std::end(kPreviewMagic));
  out.insert(out.end(), box.begin(), box.end());
  return out;
}

PushPreview PushPreviewCodec::open(const Bytes& sealed, const PushPreviewBinding& expected, const Bytes& pushSeed) {
  if (pushSeed.size() != kKeyBytes) throw ProtocolValidationException("invalid push seed");
  if (sealed.size() < kMinSealedBytes || sealed.size() > MAX_SEALED_BYTES || !startsWithMagic(sealed)) {
    throw ProtocolValidationException("invalid push preview format");
  }
  crypto_->initialize();
  // Opening an anonymous box takes the public key as well as the secret one, and both come from
  // the seed.
  CryptoKeyPair pair = crypto_->seedKeypair(pushSeed);
  Bytes plaintext;
  {
    // The inner scope ends the secret key's life before any plaintext is parsed.
    WipeGuard wipeSecret(*crypto_, pair.secretKey);
    try {
      plaintext = crypto_->sealOpen(afterMagic(sealed, kPreviewMagic), pair.publicKey,
                                    pair.secretKey);
    } catch (const DecryptionException&) {
      // A wrong key and altered bytes end in the same error; the cause stays attached.
      throw ProtocolValidationException("push preview authentication failed", std::current_exception());
    }
  }
  WipeGuard wipePlaintext(*crypto_, plaintext);
  const Bytes binding = expected.bytes();
  // Decrypting only shows that the box was made for this key. This comparison ties it to the
  // notification at hand, so a preview moved to another object or record kind is refused.
  if (plaintext.size() < BINDING_BYTES || !std::equal(binding.begin(), binding.end(), plaintext.begin())) {
    throw ProtocolValidationException("push preview binding mismatch");
  }
  platform::ByteReader reader(plaintext);
  reader.skip(BINDING_BYTES);
  PushPreview preview;
  preview.title = readText(reader, MAX_TITLE_BYTES);
  try {
    preview.body = readText(reader, MAX_BODY_BYTES);
    if (preview.body.empty()) throw ProtocolValidationException("malformed push preview");
  } catch (...) {
    // The title is already decoded when the body fails, and no guard covers it.
    platform::wipe(preview.title);
    throw;
  }
  return preview;
}

}  // namespace vorla::encryption
