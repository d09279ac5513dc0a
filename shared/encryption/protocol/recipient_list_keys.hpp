#pragma once
// Keys of the recipient lists that are never stored: each is derived, when needed, from a
// 32-byte root secret (a device seed, the recovery seed or an invitation link secret) and the
// identifiers it belongs to. Also the device push seed, the invitation authentication secret
// and the salted commitments that hide device and agent labels inside the lists.
//
// Derivation: BLAKE2b-256 keyed with the root secret over a purpose label followed by the
// 16-byte ids; a signing key pair is the Ed25519 pair of that seed. Every party must use the
// same labels (domain_labels.hpp), or keys and commitments stop matching.
//
// ListSigningKeys hands a derived signing key to one block of code and wipes it when the
// block ends, whether it returns or throws; a key kept beyond its block refuses to sign.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/bytes/bytes.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/list_bytes.hpp"
#include "shared/encryption/protocol/list_kinds.hpp"

namespace vorla::encryption {

// The derivations. Stateless beyond the crypto box, which must be initialised already.
// Root secrets, returned pairs, push seeds and authentication secrets belong to the caller.
class RecipientListKeys {
 public:
  explicit RecipientListKeys(std::shared_ptr<ICryptoBox> crypto) : crypto_(std::move(crypto)) {}

  SigningKeyPair deviceSigningKeyPair(const Bytes& deviceSeed, const ListBytes& deviceKeyId) const;
  // The seed of the X25519 pair that opens the device's push previews.
  Bytes devicePushSeed(const Bytes& deviceSeed, const ListBytes& deviceKeyId) const;
  SigningKeyPair recoverySigningKeyPair(const Bytes& recoverySeed, const ListBytes& accountId,
                                        const ListBytes& recoveryKeyId) const;
  Bytes invitationAuth(const Bytes& linkSecret, const ListBytes& invitationId) const;
  SigningKeyPair invitationKeyPair(const Bytes& linkSecret, const ListBytes& invitationId) const;

  // 32-byte commitment to a device label (1 to 64 bytes of UTF-8) under a 32-byte salt.
  ListBytes labelCommitment(const Bytes& labelSalt, const ListBytes& accountId, const ListBytes& keyId,
                            std::string_view label) const;
  // An all-zero (or empty) stored commitment stands for "no label" and never matches; nothing
  // is computed for it. Without a label the answer is false. Malformed inputs still fail.
  bool labelMatches(const ListBytes& commitment, const Bytes& labelSalt, const ListBytes& accountId,
                    const ListBytes& keyId, const std::optional<std::string>& label) const;
  ListBytes agentLabelCommitment(const Bytes& salt, const ListBytes& accountId, const ListBytes& linkId,
                                 std::string_view label) const;
  bool agentLabelMatches(const ListBytes& commitment, const Bytes& salt, const ListBytes& accountId,
                         const ListBytes& linkId, std::string_view label) const;

 private:
  SigningKeyPair signingPair(const Bytes& secret, Bytes& input) const;
  Bytes keyedSecret(const Bytes& secret, std::string_view label, const ListBytes& id) const;
  ListBytes commitment(std::string_view domainLabel, const Bytes& salt, const ListBytes& accountId,
                       const ListBytes& id, std::string_view label) const;
  bool matches(std::string_view domainLabel, const ListBytes& stored, const Bytes& salt, const ListBytes& accountId,
               const ListBytes& id, std::string_view label) const;

  std::shared_ptr<ICryptoBox> crypto_;
};

// A derived signing key, live only inside the block that received it. Copies share the one
// key: once the block has ended every copy is wiped and refuses to sign.
class ListSigningKey {
 public:
  SignerKind signerKind() const noexcept { return state_->signerKind; }
  const ListBytes& keyId() const noexcept { return state_->keyId; }
  // The 32-byte Ed25519 public key.
  const ListBytes& publicKey() const noexcept { return state_->publicKey; }

  // The 64-byte detached Ed25519 signature of message. Throws IllegalStateError "signing key
  // used after its block ended" once the block is over.
  ListBytes sign(const Bytes& message) const;

  std::string toText() const { return "ListSigningKey(REDACTED)"; }

 private:
  friend class ListSigningKeys;

  struct State {
    SignerKind signerKind;
    ListBytes keyId;
    ListBytes publicKey;
    Bytes secretKey;
    std::shared_ptr<ICryptoBox> crypto;
    std::atomic<bool> ended{false};
  };

  explicit ListSigningKey(std::shared_ptr<State> state) : state_(std::move(state)) {}
  // Wipes the secret key and marks the key ended; idempotent, never throws.
  void end() const noexcept;

  std::shared_ptr<State> state_;
};

class ListSigningKeys {
 public:
  explicit ListSigningKeys(std::shared_ptr<ICryptoBox> crypto) : crypto_(crypto), keys_(std::move(crypto)) {}

  // Each derives the key, runs block(const ListSigningKey&) and returns its result; the key is
  // wiped and ended when the block returns or throws (the block's failure passes through).
  template <class Fn>
  auto withDevice(const Bytes& deviceSeed, const ListBytes& deviceKeyId, Fn&& block) const {
    return run(SignerKind::DEVICE, deviceKeyId, keys_.deviceSigningKeyPair(deviceSeed, deviceKeyId),
               std::forward<Fn>(block));
  }
  template <class Fn>
  auto withRecovery(const Bytes& recoverySeed, const ListBytes& accountId, const ListBytes& recoveryKeyId,
                    Fn&& block) const {
    return run(SignerKind::RECOVERY, recoveryKeyId,
               keys_.recoverySigningKeyPair(recoverySeed, accountId, recoveryKeyId), std::forward<Fn>(block));
  }
  // An invitation key signs as a device under the invitation's id.
  template <class Fn>
  auto withInvitation(const Bytes& linkSecret, const ListBytes& invitationId, Fn&& block) const {
    return run(SignerKind::DEVICE, invitationId, keys_.invitationKeyPair(linkSecret, invitationId),
               std::forward<Fn>(block));
  }

  const RecipientListKeys& keys() const noexcept { return keys_; }

 private:
  // Ends the key when the block's scope is left, by return or by exception.
  struct EndOnExit {
    const ListSigningKey& key;
    ~EndOnExit() { key.end(); }
  };

  ListSigningKey makeKey(SignerKind kind, const ListBytes& keyId, SigningKeyPair pair) const;

  template <class Fn>
  auto run(SignerKind kind, const ListBytes& keyId, SigningKeyPair pair, Fn&& block) const
      -> std::invoke_result_t<Fn, const ListSigningKey&> {
    const ListSigningKey key = makeKey(kind, keyId, std::move(pair));
    EndOnExit guard{key};
    return std::forward<Fn>(block)(key);
  }

  std::shared_ptr<ICryptoBox> crypto_;
  RecipientListKeys keys_;
};

}  // namespace vorla::encryption
