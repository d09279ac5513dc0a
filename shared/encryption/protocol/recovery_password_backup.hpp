#pragma once
// The recovery seed sealed under a user-chosen recovery password: Argon2id of the password
// gives the key of an XChaCha20-Poly1305 box that also authenticates the account and recovery
// key ids, so a backup opens only for the identity it was made for.
//
// Backup (93 bytes): "QRP" 0x02 ‖ 0x01 ‖ salt (16) ‖ nonce (24) ‖ sealed seed (32 + 16 tag).
// Associated data: the 45-byte header ‖ account id (16) ‖ recovery key id (16).

#include <memory>
#include <string>
#include <string_view>

#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/recovery_identity.hpp"

namespace vorla::encryption {

class RecoveryPasswordBackupCodec {
 public:
  static constexpr std::size_t MIN_CHARACTERS = 16;
  static constexpr std::size_t MAX_CHARACTERS = 256;
  static constexpr std::size_t MIN_DISTINCT_CHARACTERS = 8;
  static constexpr std::size_t BACKUP_BYTES = 93;

  explicit RecoveryPasswordBackupCodec(std::shared_ptr<ICryptoBox> crypto) : crypto_(std::move(crypto)) {}

  // Whether a new recovery password is acceptable: 16 to 256 UTF-16 units, not blank, at
  // least 8 distinct UTF-16 units.
  static bool validNewPassword(std::string_view password);

  // Slow (Argon2id); call from a worker thread.
  Bytes seal(const RecoveryIdentityContext& context, const Bytes& seed, const std::string& password);
  // The 32-byte recovery seed. A wrong password, another identity or a damaged backup fails
  // with the AEAD's DecryptionException.
  Bytes open(const RecoveryIdentityContext& context, const Bytes& backup, const std::string& password);

 private:
  std::shared_ptr<ICryptoBox> crypto_;
};

}  // namespace vorla::encryption
