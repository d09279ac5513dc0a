#pragma once
// The one door to libsodium. Every codec, the local content cipher and the key derivations
// take their randomness, ciphers, key pairs, hashes, signatures and password keys from an
// ICryptoBox, and zero key buffers through its wipe().
//
// Byte results are fresh vectors owned by the caller. Ciphertexts use libsodium's combined
// layouts: the tag precedes the encrypted bytes for secret boxes and boxes and follows them
// for the AEAD; a sealed box is the ephemeral public key followed by a box.

#include <cstdint>
#include <string>

#include "platform/bytes/bytes.hpp"

namespace vorla::encryption {

using Bytes = platform::Bytes;

// X25519 key pair for boxes and sealed boxes: 32-byte public and secret key.
struct CryptoKeyPair {
  using IsSecret = void;
  Bytes publicKey;
  Bytes secretKey;
};

// Ed25519 key pair: 32-byte public key, 64-byte secret key in libsodium's layout (the seed
// followed by the public key).
struct SigningKeyPair {
  using IsSecret = void;
  Bytes publicKey;
  Bytes secretKey;
};

class ICryptoBox {
 public:
  virtual ~ICryptoBox() = default;

  // Initialises libsodium once per process. Call before the first use of anything else;
  // later calls return at once.
  virtual void initialize() = 0;

  virtual Bytes randomBytes(std::int32_t count) = 0;

  // XSalsa20-Poly1305; key 32, nonce 24 bytes.
  virtual Bytes secretboxSeal(const Bytes& key, const Bytes& nonce, const Bytes& plaintext) = 0;
  virtual Bytes secretboxOpen(const Bytes& key, const Bytes& nonce, const Bytes& ciphertext) = 0;
  // The same over views of the caller's buffers (a nonce and box read out of a packed value),
  // so that a reader of many values copies none of them. By default it copies the three (the
  // key's copy wiped after) and calls secretboxOpen; the libsodium box opens them where they are.
  virtual Bytes secretboxOpenView(platform::ByteView key, platform::ByteView nonce, platform::ByteView ciphertext) {
    Bytes keyCopy(key.begin(), key.end());
    struct Wiped {
      ICryptoBox& box;
      Bytes& bytes;
      ~Wiped() { box.wipe(bytes); }
    } wiped{*this, keyCopy};
    return secretboxOpen(keyCopy, Bytes(nonce.begin(), nonce.end()), Bytes(ciphertext.begin(), ciphertext.end()));
  }

  // XChaCha20-Poly1305-IETF; key 32, nonce 24 bytes.
  virtual Bytes aeadSeal(const Bytes& key, const Bytes& nonce, const Bytes& plaintext,
                         const Bytes& associatedData) = 0;
  virtual Bytes aeadOpen(const Bytes& key, const Bytes& nonce, const Bytes& ciphertext,
                         const Bytes& associatedData) = 0;

  // X25519 key pair from a 32-byte seed.
  virtual CryptoKeyPair seedKeypair(const Bytes& seed) = 0;

  // Authenticated public-key box (X25519, XSalsa20-Poly1305).
  virtual Bytes boxSeal(const Bytes& plaintext, const Bytes& nonce, const Bytes& recipientPublicKey,
                        const Bytes& senderSecretKey) = 0;
  virtual Bytes boxOpen(const Bytes& ciphertext, const Bytes& nonce, const Bytes& senderPublicKey,
                        const Bytes& recipientSecretKey) = 0;

  // Anonymous sealed box.
  virtual Bytes seal(const Bytes& recipientPublicKey, const Bytes& message) = 0;
  virtual Bytes sealOpen(const Bytes& ciphertext, const Bytes& publicKey, const Bytes& secretKey) = 0;

  // BLAKE2b of outputLength bytes (1 to 64); key null (unkeyed) or up to 64 bytes.
  virtual Bytes genericHash(const Bytes& message, std::int32_t outputLength, const Bytes* key = nullptr) = 0;

  virtual Bytes sha256(const Bytes& message) = 0;

  // Ed25519.
  virtual SigningKeyPair signSeedKeypair(const Bytes& seed) = 0;
  virtual Bytes signDetached(const Bytes& message, const Bytes& secretKey) = 0;
  virtual bool signVerifyDetached(const Bytes& signature, const Bytes& message, const Bytes& publicKey) = 0;
  // Whether the 32 bytes are a canonical Ed25519 public key of the prime-order subgroup.
  virtual bool isValidSigningKey(const Bytes& publicKey) = 0;

  // Argon2id (v1.3, ops 3, 64 MiB) keys of 32 bytes from a text and a 16-byte salt. Slow.
  virtual Bytes recoveryPasswordKey(const std::string& password, const Bytes& salt) = 0;
  virtual Bytes pinStretchKey(const std::string& pin, const Bytes& salt) = 0;

  // Zeroes every byte of buffer in place.
  virtual void wipe(Bytes& buffer) = 0;
};

}  // namespace vorla::encryption
