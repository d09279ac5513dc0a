#pragma once
// Minting a PIN registration, the one way every path does it (account creation, the personal
// reset and a PIN registration of a signed-in device): the secrets, the salt and the ids are
// drawn, the PIN is stretched into its keys, the recovery seed is sealed into the blob, the
// blob is opened again to check the round trip, and the commitment and the guard material
// are made. Every secret it draws or derives is wiped by one guard on every way out.

#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes/bytes.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/pin_recovery_codec.hpp"

namespace vorla::family {

// Wipes, through the crypto box, every buffer it keeps or holds and every PIN key pair it holds
// when it is destroyed. Held objects must outlive it.
class SecretWipe {
 public:
  explicit SecretWipe(encryption::ICryptoBox& crypto) : crypto_(crypto) {}
  ~SecretWipe();
  SecretWipe(const SecretWipe&) = delete;
  SecretWipe& operator=(const SecretWipe&) = delete;

  // Takes the buffer over; the reference stays valid while the guard lives.
  platform::Bytes& keep(platform::Bytes&& buffer) {
    kept_.push_back(std::move(buffer));
    buffers_.push_back(&kept_.back());
    return kept_.back();
  }
  void hold(platform::Bytes& buffer) { buffers_.push_back(&buffer); }
  void hold(encryption::PinKeys& keys) { keys_.push_back(&keys); }

 private:
  encryption::ICryptoBox& crypto_;
  std::list<platform::Bytes> kept_;
  std::vector<platform::Bytes*> buffers_;
  std::vector<encryption::PinKeys*> keys_;
};

class PinRegistrationMint {
 public:
  // Draws from the crypto box, in this order, the 32-byte recovery seed, the 32-byte device
  // seed when `withDeviceSeed` (account creation makes the device too), the 32-byte guard
  // share and the salt; then the registration id and the recovery key id; then stretches the
  // PIN into the check and wrap keys (slow: call from a worker thread).
  PinRegistrationMint(encryption::ICryptoBox& crypto, encryption::PinRecoveryCodec& codec, std::string_view pin,
                      std::string accountId, bool withDeviceSeed = false);
  PinRegistrationMint(const PinRegistrationMint&) = delete;
  PinRegistrationMint& operator=(const PinRegistrationMint&) = delete;

  const platform::Bytes& recoverySeed() const { return recoverySeed_; }
  // Empty unless drawn.
  const platform::Bytes& deviceSeed() const { return deviceSeed_; }
  const std::string& registrationId() const { return registrationId_; }
  const std::string& recoveryKeyId() const { return recoveryKeyId_; }
  encryption::PinBlobBinding binding() const { return {registrationId_, accountId_, recoveryKeyId_}; }
  // Another secret of the path, wiped with the mint's own.
  platform::Bytes& keep(platform::Bytes&& buffer) { return wipes_.keep(std::move(buffer)); }

  struct Sealed {
    platform::Bytes blob;
    platform::Bytes commitment;
  };
  // Seals the recovery seed into the blob (drawing its nonce) and opens the blob again: a blob
  // that does not give back the seed of `recoveryPublicKey` is an error here, so the path stops
  // before it sends anything that carries it. Then the commitment of the check key and share.
  Sealed seal(const platform::Bytes& recoveryPublicKey);
  // The guard material (registration id, copies of the check key and share); the caller wipes it.
  encryption::PinGuardMaterial guard() const;
  // The guard material's encoded text (registration id, check key, share); the material's own
  // copies are wiped, the text is the caller's to keep or wipe.
  std::string guardMaterial();

 private:
  encryption::ICryptoBox& crypto_;
  encryption::PinRecoveryCodec& codec_;
  std::string accountId_;
  platform::Bytes recoverySeed_;
  platform::Bytes deviceSeed_;
  platform::Bytes salt_;
  encryption::PinBlobSecrets secrets_;
  std::string registrationId_;
  std::string recoveryKeyId_;
  // Last, so that it wipes the secrets above before they are destroyed.
  SecretWipe wipes_;
};

}  // namespace vorla::family
