/*
 * Derives this device's preview key pair from its identity, stores the seed and gives out the
 * public half; the reader later takes that seed back to open sealed previews. The two classes meet
 * only in the secret store, so opening depends on an earlier publish whose secret has not been
 * forgotten. Failures become an absent result, while cancellation is rethrown.
 */
#include "shared/services/push/push_preview_keys.hpp"

#include <utility>

#include "platform/bytes/base64.hpp"
#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "shared/encryption/protocol/list_bytes.hpp"
#include "shared/encryption/protocol/recipient_list_keys.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::services {

namespace {

// Zeroes a buffer through the crypto box when its block is left.
struct Wiped {
  // Both members are references, so the guard must be declared after the buffer it wipes. The wipe
  // then also runs when an exception unwinds the block.
  encryption::ICryptoBox& crypto;
  platform::Bytes& bytes;
  ~Wiped() { crypto.wipe(bytes); }
};

}  // namespace

PushPreviewKeys::PushPreviewKeys(std::shared_ptr<family::IFamilyDeviceAccess> devices,
                                 std::shared_ptr<encryption::ICryptoBox> crypto,
                                 std::shared_ptr<IPushPreviewSecrets> secrets)
    : devices_(std::move(devices)), crypto_(std::move(crypto)), secrets_(std::move(secrets)) {}

std::optional<std::string> PushPreviewKeys::publish(const std::string& accountId) {
  try {
    return devices_->withDevice(accountId, [&](const family::FamilyDeviceIdentity& identity) {
      crypto_->initialize();
      const encryption::RecipientListKeys keys(crypto_);
      // A derived seed is what gets stored, so the identity seed itself never enters the secret
      // store.
      platform::Bytes seed =
          keys.devicePushSeed(identity.seed, encryption::ListBytes(model::uuidToBytes(identity.keyId)));
      const Wiped seedWipe{*crypto_, seed};
      encryption::CryptoKeyPair pair = crypto_->seedKeypair(seed);
      crypto_->wipe(pair.secretKey);
      // Stored before the public key is returned: a caller holding a key can count on its seed
      // being in place, and a store that throws yields no key.
      secrets_->store(PushPreviewSecret(identity.keyId, platform::SecretBytes::copyOf(seed)));
      return platform::toHex(pair.publicKey);
    });
  } catch (...) {
    platform::rethrowIfCancelled();
    return std::nullopt;
  }
}

PushPreviewReader::PushPreviewReader(std::shared_ptr<IPushPreviewSecrets> secrets,
                                     std::shared_ptr<encryption::ICryptoBox> crypto)
    : secrets_(std::move(secrets)), crypto_(std::move(crypto)) {}

std::optional<encryption::PushPreview> PushPreviewReader::open(const std::string& spaceId,
                                                               const std::string& objectId, std::int32_t recordKind,
                                                               std::int32_t code, const std::string& sealed) {
  const std::optional<platform::Bytes> bytes = platform::tryFromBase64(sealed);
  if (!bytes) return std::nullopt;
  try {
    std::optional<PushPreviewSecret> secret = secrets_->read();
    if (!secret) return std::nullopt;
    // The secret's own seed is wiped with it; the codec gets a copy wiped here.
    platform::Bytes seed(secret->seed().view().begin(), secret->seed().view().end());
    const Wiped seedWipe{*crypto_, seed};
    crypto_->initialize();
    // The device key id comes from the stored secret, so it belongs to the seed used here and the
    // caller need not know it.
    const encryption::PushPreviewBinding binding(spaceId, objectId, recordKind, code, secret->deviceKeyId());
    return encryption::PushPreviewCodec(crypto_).open(*bytes, binding, seed);
  } catch (...) {
    platform::rethrowIfCancelled();
    return std::nullopt;
  }
}

}  // namespace vorla::services
