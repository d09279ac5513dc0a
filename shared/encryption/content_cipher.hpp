#pragma once
// Encryption of the values kept in the local store (columns, cached records, attachment
// blobs) under the open vault's content key, keyed fingerprints that name values without
// revealing them, and the two older text forms that earlier versions stored.
//
// Packed value: 0x01, a fresh 24-byte nonce, then the XSalsa20-Poly1305 secret box (tag
// first) of the plaintext: 41 bytes more than the plaintext.
// Legacy payload: the packed value in standard base64 with padding.
// Legacy name: "enc:" and the packed value in URL-safe base64 without padding.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/bytes/bytes.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/vault_key_service.hpp"

namespace vorla::encryption {

class ContentCipher {
 public:
  static constexpr std::string_view NAME_PREFIX = "enc:";
  static constexpr std::uint8_t VERSION = 1;
  static constexpr std::size_t NONCE_BYTES = 24;
  static constexpr std::size_t TAG_BYTES = 16;
  static constexpr std::size_t MIN_PACKED_BYTES = 1 + NONCE_BYTES + TAG_BYTES;  // 41
  static constexpr std::size_t FINGERPRINT_BYTES = 32;

  ContentCipher(std::shared_ptr<IVaultKeyService> vault, std::shared_ptr<ICryptoBox> crypto);

  Bytes encrypt(const Bytes& plaintext);
  Bytes encryptName(std::string_view plaintext) { return pack(platform::asBytes(plaintext)); }
  Bytes encryptPayload(std::string_view plaintext) { return pack(platform::asBytes(plaintext)); }
  Bytes encryptString(std::string_view plaintext) { return pack(platform::asBytes(plaintext)); }

  Bytes decrypt(const Bytes& ciphertext);
  // The plaintext as text; malformed UTF-8 becomes U+FFFD, never an error.
  std::string decryptName(const Bytes& ciphertext) { return decryptText(ciphertext); }
  std::string decryptPayload(const Bytes& ciphertext) { return decryptText(ciphertext); }
  std::string decryptString(const Bytes& ciphertext) { return decryptText(ciphertext); }

  std::string encryptLegacyPayload(std::string_view plaintext);
  std::string decryptLegacyPayload(std::string_view encoded);
  std::string encryptLegacyName(std::string_view plaintext);
  std::string decryptLegacyName(std::string_view value);

  // BLAKE2b-256, keyed with the content key, of [domain length] ‖ domain ‖ plaintext. The
  // UTF-8 domain must be under 256 bytes.
  Bytes keyedFingerprint(std::string_view domain, const Bytes& plaintext);

  Bytes pack(platform::ByteView plaintext);
  Bytes unpack(platform::ByteView packed);
  // Whether the packed value opens to exactly `plaintext` (false for one that does not open),
  // so a stored value can be kept when it already says what would be written.
  bool opensTo(platform::ByteView packed, platform::ByteView plaintext);

 private:
  std::string decryptText(const Bytes& ciphertext);
  Bytes contentKey();

  std::shared_ptr<IVaultKeyService> vault_;
  std::shared_ptr<ICryptoBox> crypto_;
};

}  // namespace vorla::encryption
