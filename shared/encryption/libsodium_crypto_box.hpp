#pragma once
// ICryptoBox over libsodium. Instances carry no state; the initialisation flag and its mutex
// are process-wide.

#include <atomic>

#include "platform/async/mutex.hpp"

#include "shared/encryption/crypto_box.hpp"

namespace vorla::encryption {

class LibsodiumCryptoBox final : public ICryptoBox {
 public:
  LibsodiumCryptoBox() = default;

  void initialize() override;
  Bytes randomBytes(std::int32_t count) override;
  Bytes secretboxSeal(const Bytes& key, const Bytes& nonce, const Bytes& plaintext) override;
  Bytes secretboxOpen(const Bytes& key, const Bytes& nonce, const Bytes& ciphertext) override;
  Bytes secretboxOpenView(platform::ByteView key, platform::ByteView nonce, platform::ByteView ciphertext) override;
  Bytes aeadSeal(const Bytes& key, const Bytes& nonce, const Bytes& plaintext,
                 const Bytes& associatedData) override;
  Bytes aeadOpen(const Bytes& key, const Bytes& nonce, const Bytes& ciphertext,
                 const Bytes& associatedData) override;
  CryptoKeyPair seedKeypair(const Bytes& seed) override;
  Bytes boxSeal(const Bytes& plaintext, const Bytes& nonce, const Bytes& recipientPublicKey,
                const Bytes& senderSecretKey) override;
  Bytes boxOpen(const Bytes& ciphertext, const Bytes& nonce, const Bytes& senderPublicKey,
                const Bytes& recipientSecretKey) override;
  Bytes seal(const Bytes& recipientPublicKey, const Bytes& message) override;
  Bytes sealOpen(const Bytes& ciphertext, const Bytes& publicKey, const Bytes& secretKey) override;
  Bytes genericHash(const Bytes& message, std::int32_t outputLength, const Bytes* key = nullptr) override;
  Bytes sha256(const Bytes& message) override;
  SigningKeyPair signSeedKeypair(const Bytes& seed) override;
  Bytes signDetached(const Bytes& message, const Bytes& secretKey) override;
  bool signVerifyDetached(const Bytes& signature, const Bytes& message, const Bytes& publicKey) override;
  bool isValidSigningKey(const Bytes& publicKey) override;
  Bytes recoveryPasswordKey(const std::string& password, const Bytes& salt) override;
  Bytes pinStretchKey(const std::string& pin, const Bytes& salt) override;
  void wipe(Bytes& buffer) override;
};

namespace detail {

// The once-per-process initialisation, apart so that tests can run it against a stand-in
// for sodium_init and a state of their own.
struct SodiumInitState {
  std::atomic<bool> initialized{false};
  // Waiting for it is a cancellation point, like every wait of the task runtime.
  platform::Mutex mutex;
};

SodiumInitState& processSodiumInitState();

// Runs `sodiumInit` unless `state` is initialised already. Result 0 is success; 1 (another
// part of the process initialised libsodium first) counts as success too; -1 fails with
// LibsodiumError and leaves the state uninitialised.
void initializeSodium(SodiumInitState& state, int (*sodiumInit)());

}  // namespace detail

}  // namespace vorla::encryption
