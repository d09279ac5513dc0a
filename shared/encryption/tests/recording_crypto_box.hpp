/*
 * Calls pass straight through to the inner box, so results and exceptions are those of libsodium,
 * while the public counters and the wiped list grow on the side. A test hands this box to the code
 * under test and reads the records afterwards. Nothing here resets them, so a test that measures
 * one step has to compare values from before and after it. The counters are plain integers without
 * locking, which suits use from one thread.
 */
#pragma once
// A crypto box for tests that forwards to libsodium and records what passes through it:
// how many hashes were computed and what every wiped buffer held just before it was wiped.

#include <cstddef>
#include <memory>
#include <vector>

#include "shared/encryption/libsodium_crypto_box.hpp"

namespace vorla::encryption::testing {

class RecordingCryptoBox final : public ICryptoBox {
 public:
  // Initializes the inner box at once, so a test can use the object without calling initialize()
  // itself.
  RecordingCryptoBox() { inner_.initialize(); }

  // Counts calls made through this box. sha256() is not included, nor is any hashing that the
  // inner box does on its own.
  std::size_t genericHashCalls = 0;
  // Grows in signDetached(); verifying and deriving signing keys leave it alone.
  std::size_t signCalls = 0;
  std::vector<Bytes> wiped;

  // Matches a whole buffer: a secret wiped as part of a longer buffer is not found by its own
  // bytes.
  bool wasWiped(const Bytes& contents) const {
    for (const Bytes& w : wiped) {
      if (w == contents) return true;
    }
    return false;
  }

  void initialize() override { inner_.initialize(); }
  Bytes randomBytes(std::int32_t count) override { return inner_.randomBytes(count); }
  Bytes secretboxSeal(const Bytes& key, const Bytes& nonce, const Bytes& plaintext) override {
    return inner_.secretboxSeal(key, nonce, plaintext);
  }
  Bytes secretboxOpen(const Bytes& key, const Bytes& nonce, const Bytes& ciphertext) override {
    return inner_.secretboxOpen(key, nonce, ciphertext);
  }
  Bytes aeadSeal(const Bytes& key, const Bytes& nonce, const Bytes& plaintext, const Bytes& ad) override {
    return inner_.aeadSeal(key, nonce, plaintext, ad);
  }
  Bytes aeadOpen(const Bytes& key, const Bytes& nonce, const Bytes& ciphertext, const Bytes& ad) override {
    return inner_.aeadOpen(key, nonce, ciphertext, ad);
  }
  CryptoKeyPair seedKeypair(const Bytes& seed) override { return inner_.seedKeypair(seed); }
  Bytes boxSeal(const Bytes& plaintext, const Bytes& nonce, const Bytes& pk, const Bytes& sk) override {
    return inner_.boxSeal(plaintext, nonce, pk, sk);
  }
  Bytes boxOpen(const Bytes& ciphertext, const Bytes& nonce, const Bytes& pk, const Bytes& sk) override {
    return inner_.boxOpen(ciphertext, nonce, pk, sk);
  }
  Bytes seal(const Bytes& pk, const Bytes& message) override { return inner_.seal(pk, message); }
  Bytes sealOpen(const Bytes& ciphertext, const Bytes& pk, const Bytes& sk) override {
    return inner_.sealOpen(ciphertext, pk, sk);
  }
  // A default argument follows the static type, so a call through ICryptoBox uses the default
  // declared there and not this one.
  Bytes genericHash(const Bytes& message, std::int32_t outputLength, const Bytes* key = nullptr) override {
    ++genericHashCalls;
    return inner_.genericHash(message, outputLength, key);
  }
  Bytes sha256(const Bytes& message) override { return inner_.sha256(message); }
  SigningKeyPair signSeedKeypair(const Bytes& seed) override { return inner_.signSeedKeypair(seed); }
  Bytes signDetached(const Bytes& message, const Bytes& secretKey) override {
    ++signCalls;
    return inner_.signDetached(message, secretKey);
  }
  bool signVerifyDetached(const Bytes& signature, const Bytes& message, const Bytes& publicKey) override {
    return inner_.signVerifyDetached(signature, message, publicKey);
  }
  bool isValidSigningKey(const Bytes& publicKey) override { return inner_.isValidSigningKey(publicKey); }
  Bytes recoveryPasswordKey(const std::string& password, const Bytes& salt) override {
    return inner_.recoveryPasswordKey(password, salt);
  }
  Bytes pinStretchKey(const std::string& pin, const Bytes& salt) override { return inner_.pinStretchKey(pin, salt); }
  void wipe(Bytes& buffer) override {
    // The copy has to be taken first, since after the inner wipe the contents are gone.
    wiped.push_back(buffer);
    inner_.wipe(buffer);
  }

 private:
  LibsodiumCryptoBox inner_;
};

}  // namespace vorla::encryption::testing
