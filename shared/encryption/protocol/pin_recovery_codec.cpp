/*
 * Derives keys from a PIN and uses them to seal a recovery seed into a fixed-size blob and to open
 * it again. The PIN and salt are stretched once, and that result keys two labelled hashes: a check
 * key, which enters the commitment together with the share, and a wrap key, which is hashed with
 * the share into the blob's encryption key. Opening therefore needs the PIN-derived wrap key, the
 * share and the same account, registration and recovery key ids. The share and check key also have
 * a strict JSON form for storage.
 */
#include "shared/encryption/protocol/pin_recovery_codec.hpp"

#include <algorithm>

#include "platform/bytes/byte_reader.hpp"
#include "platform/bytes/byte_writer.hpp"
#include "platform/bytes/hex.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/json.hpp"
#include "platform/json/readers.hpp"
#include "platform/json/strict_parse.hpp"
#include "shared/encryption/errors.hpp"
#include "shared/encryption/protocol/codec_common.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/encryption/wipe_guard.hpp"
#include "shared/model/pin_policy.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::encryption {

namespace {

using codec_common::kKeyBytes;

constexpr std::uint8_t kPinBlobMagic[] = {'Q', 'P', 'B', 0x01};
// 4 + 16 + 16 bytes. The same 36 bytes open the associated data in both sealBlob and openBlob, so
// they are authenticated though not encrypted.
constexpr std::size_t kHeaderBytes = 36;  // magic, registration id, salt
constexpr std::size_t kSeedBytes = 32;
constexpr std::int64_t kGuardMaterialVersion = 1;

// Gives every malformed record the same message; the cause, when there is one, keeps the
// underlying error.
[[noreturn]] void failMaterial(std::exception_ptr cause = nullptr) {
  throw ProtocolValidationException("invalid stored PIN guard material", cause);
}

// Exactly 64 lower-case hexadecimal digits.
bool isKeyHex(std::string_view text) {
  // Upper-case digits are refused, so a key has a single accepted text.
  return text.size() == 2 * kKeyBytes &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

void PinKeys::wipe(ICryptoBox& crypto) {
  crypto.wipe(check);
  crypto.wipe(wrap);
}

// The checks read the members because the parameters have already been moved from. The
// registration id must already be in canonical form; it is compared, not normalised.
PinGuardMaterial::PinGuardMaterial(std::string registrationId, Bytes check, Bytes share)
    : registrationId_(std::move(registrationId)), check_(std::move(check)), share_(std::move(share)) {
  if (model::canonicalUuid(registrationId_) != registrationId_ || check_.size() != kKeyBytes ||
      share_.size() != kKeyBytes) {
    throw platform::IllegalArgumentError();
  }
}

void PinGuardMaterial::wipe(ICryptoBox& crypto) {
  crypto.wipe(check_);
  crypto.wipe(share_);
}

// Returns two independent keys from a single stretching of the PIN. Both depend on the account and
// registration ids, so the same PIN and salt give different keys elsewhere. A malformed PIN or
// salt is refused before any crypto call.
PinKeys PinRecoveryCodec::derive(std::string_view pin, const Bytes& salt, std::string_view accountId,
                                 std::string_view registrationId) {
  if (!model::PinPolicy::isWellFormed(pin)) throw ProtocolValidationException("PIN is not six digits");
  if (salt.size() != SALT_BYTES) throw ProtocolValidationException("invalid PIN salt length");
  platform::ByteWriter binding(32);
  binding.writeBytes(model::uuidToBytes(accountId));
  binding.writeBytes(model::uuidToBytes(registrationId));
  crypto_->initialize();
  Bytes stretched = crypto_->pinStretchKey(std::string(pin), salt);
  // Declared after the buffer it covers, so it runs first on scope exit, including when a hash
  // below throws.
  WipeGuard wipeStretched(*crypto_, stretched);
  // The stretched PIN is the hash key, and the input is the label followed by both ids. Only the
  // label tells the check key from the wrap key.
  auto keyed = [&](std::string_view label) {
    platform::ByteWriter input(label.size() + binding.size());
    input.writeBytes(platform::asBytes(label));
    input.writeBytes(binding.view());
    return crypto_->genericHash(input.bytes(), static_cast<std::int32_t>(kKeyBytes), &stretched);
  };
  PinKeys keys;
  keys.check = keyed(labels::kPinCheck);
  // If the second derivation throws, no PinKeys reaches the caller to be wiped, so the first key
  // is wiped here.
  try {
    keys.wrap = keyed(labels::kPinWrap);
  } catch (...) {
    crypto_->wipe(keys.check);
    throw;
  }
  return keys;
}

Bytes PinRecoveryCodec::newSalt() { return crypto_->randomBytes(static_cast<std::int32_t>(SALT_BYTES)); }

Bytes PinRecoveryCodec::newShare() { return crypto_->randomBytes(static_cast<std::int32_t>(kKeyBytes)); }

// Hashes label, account id, registration id, check key and share, in that order. Everything after
// the label has a fixed width, 16 bytes per id and 32 per key, which is why the length test comes
// first and no separators are needed.
Bytes PinRecoveryCodec::commitment(std::string_view accountId, std::string_view registrationId, const Bytes& check,
                                   const Bytes& share) {
  if (check.size() != kKeyBytes || share.size() != kKeyBytes) {
    throw ProtocolValidationException("invalid PIN key length");
  }
  platform::ByteWriter writer(labels::kPinGuard.size() + 32 + 2 * kKeyBytes);
  writer.writeBytes(platform::asBytes(labels::kPinGuard));
  writer.writeBytes(model::uuidToBytes(accountId));
  writer.writeBytes(model::uuidToBytes(registrationId));
  writer.writeBytes(check);
  writer.writeBytes(share);
  Bytes input = writer.take();
  // The concatenated input contains both secrets, so it is wiped as soon as the digest is made.
  WipeGuard wipeInput(*crypto_, input);
  return crypto_->sha256(input);
}

// The wrap key is the hash key and the share is part of the input, so neither alone yields the
// result. The caller owns the returned key and has to wipe it, as sealBlob and openBlob do with a
// guard.
Bytes PinRecoveryCodec::blobKey(const PinKeys& keys, const Bytes& share, std::string_view accountId,
                                std::string_view registrationId) {
  if (share.size() != kKeyBytes) throw ProtocolValidationException("invalid PIN key length");
  platform::ByteWriter writer(labels::kPinBlob.size() + kKeyBytes + 32);
  writer.writeBytes(platform::asBytes(labels::kPinBlob));
  writer.writeBytes(share);
  writer.writeBytes(model::uuidToBytes(accountId));
  writer.writeBytes(model::uuidToBytes(registrationId));
  Bytes input = writer.take();
  WipeGuard wipeInput(*crypto_, input);
  return crypto_->genericHash(input, static_cast<std::int32_t>(kKeyBytes), &keys.wrap);
}

// Result layout: magic (4), registration id (16), salt (16), nonce, then the sealed seed. A fresh
// nonce is drawn on each call, so sealing the same seed twice gives different blobs.
Bytes PinRecoveryCodec::sealBlob(const PinBlobBinding& binding, const Bytes& salt, const PinBlobSecrets& secrets,
                                 const Bytes& recoverySeed) {
  const Bytes nonce = crypto_->randomBytes(static_cast<std::int32_t>(NONCE_BYTES));
  if (salt.size() != SALT_BYTES || nonce.size() != NONCE_BYTES || recoverySeed.size() != kSeedBytes) {
    throw ProtocolValidationException("invalid PIN blob input");
  }
  platform::ByteWriter header(BLOB_BYTES);
  header.writeBytes(kPinBlobMagic);
  header.writeBytes(model::uuidToBytes(binding.registrationId));
  header.writeBytes(salt);
  Bytes key = blobKey(secrets.keys, secrets.share, binding.accountId, binding.registrationId);
  WipeGuard wipeKey(*crypto_, key);
  platform::ByteWriter ad(kHeaderBytes + 32);
  // The header must be copied before the nonce and ciphertext are appended to the same writer.
  // Taken later, the associated data would exceed the 36 bytes that openBlob rebuilds, and opening
  // would fail.
  ad.writeBytes(header.view());
  ad.writeBytes(model::uuidToBytes(binding.accountId));
  // The recovery key id is not stored in the blob, only authenticated, so the opener has to supply
  // the same one.
  ad.writeBytes(model::uuidToBytes(binding.recoveryKeyId));
  const Bytes sealed = crypto_->aeadSeal(key, nonce, recoverySeed, ad.bytes());
  header.writeBytes(nonce);
  header.writeBytes(sealed);
  return header.take();
}

void PinRecoveryCodec::checkBlob(const Bytes& blob, std::string_view expectedRegistrationId) {
  // The length test comes first because the later operands read the first 20 bytes unchecked. The
  // expected id is brought to canonical form before comparing, so its spelling does not matter.
  if (blob.size() != BLOB_BYTES || !std::equal(std::begin(kPinBlobMagic), std::end(kPinBlobMagic), blob.begin()) ||
      model::uuidFromBytes(platform::ByteView(blob.data() + 4, 16)) != model::canonicalUuid(expectedRegistrationId)) {
    throw ProtocolValidationException("incorrect PIN blob");
  }
}

// Lets a caller get the salt that derive needs before it has any key. The blob is only checked for
// shape and registration here, not authenticated.
Bytes PinRecoveryCodec::blobSalt(const Bytes& blob, std::string_view expectedRegistrationId) {
  checkBlob(blob, expectedRegistrationId);
  platform::ByteReader reader(blob);
  // Magic (4) and registration id (16) precede the salt.
  reader.skip(20);
  return reader.readBytesCopy(SALT_BYTES);
}

// Reverses sealBlob, then accepts the seed only if it regenerates recoveryPublicKey. The caller
// owns the returned seed; on a mismatch or a failed key generation it is wiped before the
// exception leaves.
Bytes PinRecoveryCodec::openBlob(const Bytes& blob, const PinBlobBinding& binding, const PinBlobSecrets& secrets,
                                 const Bytes& recoveryPublicKey) {
  checkBlob(blob, binding.registrationId);
  const std::string blobRegistrationId = model::uuidFromBytes(platform::ByteView(blob.data() + 4, 16));
  Bytes key = blobKey(secrets.keys, secrets.share, binding.accountId, blobRegistrationId);
  // Declared outside the block so that the seed survives while the blob key is wiped at the
  // block's end, before the key pair is generated.
  Bytes seed;
  {
    WipeGuard wipeKey(*crypto_, key);
    platform::ByteWriter ad(kHeaderBytes + 32);
    ad.writeBytes(platform::ByteView(blob.data(), kHeaderBytes));
    ad.writeBytes(model::uuidToBytes(binding.accountId));
    ad.writeBytes(model::uuidToBytes(binding.recoveryKeyId));
    platform::ByteReader reader(blob);
    reader.skip(kHeaderBytes);
    const Bytes nonce = reader.readBytesCopy(NONCE_BYTES);
    const Bytes ciphertext = reader.readBytesCopy(reader.remaining());
    seed = crypto_->aeadOpen(key, nonce, ciphertext, ad.bytes());
  }
  bool matches = false;
  // A seed of another length skips key generation and leaves `matches` false, ending in the same
  // error as a wrong key.
  if (seed.size() == kSeedBytes) {
    try {
      CryptoKeyPair pair = crypto_->seedKeypair(seed);
      // Only the public half is needed for the comparison.
      crypto_->wipe(pair.secretKey);
      matches = pair.publicKey == recoveryPublicKey;
    } catch (...) {
      crypto_->wipe(seed);
      throw;
    }
  }
  if (!matches) {
    crypto_->wipe(seed);
    throw ProtocolValidationException("incorrect PIN blob");
  }
  return seed;
}

std::string PinRecoveryCodec::encodeGuardMaterial(const PinGuardMaterial& material) {
  // The key texts live only in wiping buffers: the tree and the writer's text wipe themselves.
  auto hexText = [](const Bytes& key) {
    // The plain hex string is an intermediate, wiped once its characters are in the secret string.
    std::string hex = platform::toHex(key);
    platform::SecretString text(hex.begin(), hex.end());
    platform::wipe(hex);
    return text;
  };
  platform::SecretJson json = platform::SecretJson::object();
  json["version"] = kGuardMaterialVersion;
  json["registration_id"] = platform::SecretString(material.registrationId());
  json["check"] = hexText(material.check());
  json["share"] = hexText(material.share());
  const platform::SecretString text = platform::toJsonText(json);
  return std::string(text.begin(), text.end());
}

// Accepts only what encodeGuardMaterial produces in content: exactly the four known keys, version
// 1, two 64-digit lower-case keys and a canonical id. Parse and field errors are rethrown as the
// single stored-material error.
PinGuardMaterial PinRecoveryCodec::decodeGuardMaterial(std::string_view stored) {
  // Every text read from the tree, the tree and the parser's copies wipe themselves, on
  // every path.
  std::int64_t version = 0;
  platform::SecretString registrationId;
  platform::SecretString check;
  platform::SecretString share;
  try {
    const platform::SecretJson json = platform::parseStrictSecret(stored);
    platform::requireOnlyKeys(json, {"version", "registration_id", "check", "share"});
    version = platform::readField<std::int64_t>(json, "version");
    registrationId = platform::readField<platform::SecretString>(json, "registration_id");
    check = platform::readField<platform::SecretString>(json, "check");
    share = platform::readField<platform::SecretString>(json, "share");
  } catch (const platform::JsonError&) {
    failMaterial(std::current_exception());
  }
  // This runs before fromHex, so each decoded key has 32 bytes, as the PinGuardMaterial
  // constructor demands.
  if (version != kGuardMaterialVersion || !isKeyHex(check) || !isKeyHex(share)) failMaterial();
  const std::string id(registrationId.begin(), registrationId.end());
  try {
    // Covers two cases: an id that parses but is spelled differently from its canonical form, and
    // one for which canonicalUuid throws.
    if (model::canonicalUuid(id) != id) failMaterial();
  } catch (const platform::IllegalArgumentError&) {
    failMaterial(std::current_exception());
  }
  return PinGuardMaterial(id, platform::fromHex(check), platform::fromHex(share));
}

// Delegates to a proof codec made for this one call, sharing this object's crypto_.
RecoveryIdentityRegistration PinRecoveryCodec::nextProof(const RecoveryIdentityContext& context,
                                                         const Bytes& recoverySeed) {
  return RecoveryIdentityProofCodec(crypto_).create(context, recoverySeed);
}

}  // namespace vorla::encryption
