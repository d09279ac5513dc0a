#pragma once
// The account's recovery seed protected by a six-digit PIN. The PIN is stretched (Argon2id)
// and split into a check key, whose commitment the PIN guard holds, and a wrap key that, with
// the guard's share, seals the seed into a fixed-size blob bound to the account and recovery
// key. The device keeps the guard material (registration id, check key, share) as JSON.
//
// PIN blob (108 bytes): "QPB" 0x01 ‖ registration id (16) ‖ salt (16) ‖ nonce (24) ‖
// XChaCha20-Poly1305 of the 32-byte seed (48). Associated data: bytes 0..35 ‖ account id ‖
// recovery key id.

#include <boost/describe/class.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/recovery_identity.hpp"

namespace vorla::encryption {

struct PinKeys {
  using IsSecret = void;
  Bytes check;  // 32 bytes
  Bytes wrap;   // 32 bytes
  void wipe(ICryptoBox& crypto);
};

class PinGuardMaterial {
 public:
  using IsSecret = void;
  // `registrationId` must be canonical already, `check` and `share` 32 bytes each
  // (IllegalArgumentError "Failed requirement." otherwise).
  PinGuardMaterial(std::string registrationId, Bytes check, Bytes share);

  const std::string& registrationId() const { return registrationId_; }
  const Bytes& check() const { return check_; }
  const Bytes& share() const { return share_; }
  void wipe(ICryptoBox& crypto);

 private:
  std::string registrationId_;
  Bytes check_;
  Bytes share_;
};

struct PinBlobSecrets {
  using IsSecret = void;
  PinKeys keys;
  Bytes share;
};

// What a PIN blob is bound to; stored as given, checked where it is used.
struct PinBlobBinding {
  std::string registrationId;
  std::string accountId;
  std::string recoveryKeyId;
  bool operator==(const PinBlobBinding&) const = default;
};
BOOST_DESCRIBE_STRUCT(PinBlobBinding, (), (registrationId, accountId, recoveryKeyId))

class PinRecoveryCodec {
 public:
  static constexpr std::size_t BLOB_BYTES = 108;
  static constexpr std::size_t SALT_BYTES = 16;
  static constexpr std::size_t NONCE_BYTES = 24;

  explicit PinRecoveryCodec(std::shared_ptr<ICryptoBox> crypto) : crypto_(std::move(crypto)) {}

  // Slow (Argon2id); call from a worker thread.
  PinKeys derive(std::string_view pin, const Bytes& salt, std::string_view accountId,
                 std::string_view registrationId);
  Bytes newSalt();
  Bytes newShare();
  // SHA-256 of the guard label ‖ account id ‖ registration id ‖ check ‖ share.
  Bytes commitment(std::string_view accountId, std::string_view registrationId, const Bytes& check,
                   const Bytes& share);
  Bytes sealBlob(const PinBlobBinding& binding, const Bytes& salt, const PinBlobSecrets& secrets,
                 const Bytes& recoverySeed);
  // The 32-byte recovery seed; it must give `recoveryPublicKey`. The caller wipes it.
  Bytes openBlob(const Bytes& blob, const PinBlobBinding& binding, const PinBlobSecrets& secrets,
                 const Bytes& recoveryPublicKey);
  Bytes blobSalt(const Bytes& blob, std::string_view expectedRegistrationId);
  std::string encodeGuardMaterial(const PinGuardMaterial& material);
  PinGuardMaterial decodeGuardMaterial(std::string_view stored);
  RecoveryIdentityRegistration nextProof(const RecoveryIdentityContext& context, const Bytes& recoverySeed);

 private:
  Bytes blobKey(const PinKeys& keys, const Bytes& share, std::string_view accountId, std::string_view registrationId);
  void checkBlob(const Bytes& blob, std::string_view expectedRegistrationId);

  std::shared_ptr<ICryptoBox> crypto_;
};

}  // namespace vorla::encryption
