#pragma once
// The recovery identity of an account (its 32-byte recovery seed, account id and recovery key
// id) and the proof that registers it: a fresh token sealed, together with the identity's
// ids, to the X25519 key derived from the seed. Whoever holds the seed can open the proof and
// show the token whose SHA-256 the backend keeps.
//
// Proof envelope (120 bytes): "QSR" 0x02 ‖ sealed box of (binding (36) ‖ token (32)).
// Binding: "QSR" 0x02 ‖ account id (16) ‖ recovery key id (16).

#include <memory>
#include <string>

#include "shared/encryption/crypto_box.hpp"

namespace vorla::encryption {

class RecoveryIdentityContext {
 public:
  // Both ids must be canonical UUIDs ("account ID must be a canonical UUID", "recovery key ID
  // must be a canonical UUID"; IllegalArgumentError).
  RecoveryIdentityContext(std::string accountId, std::string recoveryKeyId);

  const std::string& accountId() const { return accountId_; }
  const std::string& recoveryKeyId() const { return recoveryKeyId_; }
  // The 36-byte binding sealed into proofs.
  Bytes binding() const;

  bool operator==(const RecoveryIdentityContext&) const = default;
  std::string toText() const;

 private:
  std::string accountId_;
  std::string recoveryKeyId_;
};

struct RecoveryIdentityRegistration {
  using IsSecret = void;
  Bytes publicKey;      // 32 bytes, X25519 from the recovery seed
  Bytes proofEnvelope;  // 120 bytes
  Bytes proofHash;      // SHA-256 of the sealed token
};

class RecoveryIdentityProofCodec {
 public:
  static constexpr std::size_t ENVELOPE_BYTES = 120;
  static constexpr std::size_t SEED_BYTES = 32;
  static constexpr std::size_t TOKEN_BYTES = 32;

  explicit RecoveryIdentityProofCodec(std::shared_ptr<ICryptoBox> crypto) : crypto_(std::move(crypto)) {}

  RecoveryIdentityRegistration create(const RecoveryIdentityContext& context, const Bytes& recoverySeed);
  // The 32-byte token of an envelope made for `expectedContext`.
  Bytes open(const Bytes& envelope, const RecoveryIdentityContext& expectedContext, const Bytes& recoverySeed);

 private:
  std::shared_ptr<ICryptoBox> crypto_;
};

}  // namespace vorla::encryption
