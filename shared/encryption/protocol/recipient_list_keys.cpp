/*
 * Derives signing key pairs and secrets from seeds, computes salted label commitments, and
 * controls the lifetime of a list signing key. Each derivation builds an input of a purpose label
 * followed by ids and hashes it to 32 bytes, keyed with the seed; for a signing pair that hash is
 * the seed of the pair. Commitments use the same hash, keyed with the salt and with the user's
 * label at the end. makeKey moves a secret key into shared state, where sign uses it until end
 * wipes it.
 */
#include "shared/encryption/protocol/recipient_list_keys.hpp"

#include "platform/core/errors.hpp"
#include "shared/encryption/protocol/codec_common.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/encryption/wipe_guard.hpp"

namespace vorla::encryption {

namespace {

using codec_common::kIdBytes;

constexpr std::size_t kSecretBytes = 32;
constexpr std::size_t kSaltBytes = 32;
constexpr std::size_t kMaxLabelBytes = 64;
constexpr std::int32_t kHashBytes = 32;

void appendLabel(Bytes& out, std::string_view label) {
  out.insert(out.end(), label.begin(), label.end());
}

// Ids are checked as they are mixed in, so the first bad one is the one reported.
void appendId(Bytes& out, const ListBytes& id) {
  // The exact length keeps the boundaries between concatenated ids fixed, so two different pairs
  // of ids cannot run together into the same input.
  if (id.size() != kIdBytes) throw platform::IllegalArgumentError("invalid UUID length");
  const platform::ByteView view = id.view();
  out.insert(out.end(), view.begin(), view.end());
}

void requireSecret(const Bytes& secret) {
  if (secret.size() != kSecretBytes) throw platform::IllegalArgumentError("invalid secret length");
}

}  // namespace

SigningKeyPair RecipientListKeys::signingPair(const Bytes& secret, Bytes& input) const {
  // The callers have already mixed in their ids by now, so with a bad id and a bad secret the id
  // is reported. keyedSecret checks the secret first.
  requireSecret(secret);
  Bytes seed = crypto_->genericHash(input, kHashBytes, &secret);
  // This seed is enough to recreate the secret key, so it is wiped on leaving, also when the key
  // pair call throws.
  WipeGuard wipeSeed(*crypto_, seed);
  return crypto_->signSeedKeypair(seed);
}

// The result is itself a secret and is returned unwiped, so wiping it falls to the caller.
Bytes RecipientListKeys::keyedSecret(const Bytes& secret, std::string_view label, const ListBytes& id) const {
  requireSecret(secret);
  Bytes input;
  appendLabel(input, label);
  appendId(input, id);
  return crypto_->genericHash(input, kHashBytes, &secret);
}

// The key id is part of the input, so one seed gives a different pair for each device key id, and
// the same two values always give the same pair.
SigningKeyPair RecipientListKeys::deviceSigningKeyPair(const Bytes& deviceSeed, const ListBytes& deviceKeyId) const {
  Bytes input;
  appendLabel(input, labels::kDeviceSigning);
  appendId(input, deviceKeyId);
  return signingPair(deviceSeed, input);
}

Bytes RecipientListKeys::devicePushSeed(const Bytes& deviceSeed, const ListBytes& deviceKeyId) const {
  // Uses the same seed and id as the device signing pair; only the label keeps the two results
  // apart.
  return keyedSecret(deviceSeed, labels::kDevicePush, deviceKeyId);
}

SigningKeyPair RecipientListKeys::recoverySigningKeyPair(const Bytes& recoverySeed, const ListBytes& accountId,
                                                         const ListBytes& recoveryKeyId) const {
  Bytes input;
  appendLabel(input, labels::kRecoverySigning);
  // The account id comes first. Swapping the two ids would change every recovery key pair derived
  // from existing seeds.
  appendId(input, accountId);
  appendId(input, recoveryKeyId);
  return signingPair(recoverySeed, input);
}

Bytes RecipientListKeys::invitationAuth(const Bytes& linkSecret, const ListBytes& invitationId) const {
  return keyedSecret(linkSecret, labels::kInvitationAuth, invitationId);
}

SigningKeyPair RecipientListKeys::invitationKeyPair(const Bytes& linkSecret, const ListBytes& invitationId) const {
  Bytes input;
  appendLabel(input, labels::kInvitationSigning);
  appendId(input, invitationId);
  return signingPair(linkSecret, input);
}

ListBytes RecipientListKeys::commitment(std::string_view domainLabel, const Bytes& salt, const ListBytes& accountId,
                                        const ListBytes& id, std::string_view label) const {
  if (salt.size() != kSaltBytes) throw platform::IllegalArgumentError("invalid label salt length");
  Bytes labelBytes(label.begin(), label.end());
  WipeGuard wipeLabel(*crypto_, labelBytes);
  // The limit counts bytes, not characters: 33 letters of two bytes each make 66 and are refused.
  if (labelBytes.empty() || labelBytes.size() > kMaxLabelBytes) {
    throw platform::IllegalArgumentError("label must be 1 to 64 bytes of UTF-8");
  }
  Bytes input;
  WipeGuard wipeInput(*crypto_, input);
  // Reserves the full size, two ids being 32 bytes, so the buffer does not grow while it is filled
  // and leave a copy of the label in freed memory that the guard cannot reach.
  input.reserve(domainLabel.size() + 2 * kIdBytes + labelBytes.size());
  appendLabel(input, domainLabel);
  appendId(input, accountId);
  appendId(input, id);
  input.insert(input.end(), labelBytes.begin(), labelBytes.end());
  return ListBytes(crypto_->genericHash(input, kHashBytes, &salt));
}

bool RecipientListKeys::matches(std::string_view domainLabel, const ListBytes& stored, const Bytes& salt,
                                const ListBytes& accountId, const ListBytes& id, std::string_view label) const {
  // Recomputes the commitment, so a salt, id or label of the wrong length throws here instead of
  // counting as a mismatch.
  return commitment(domainLabel, salt, accountId, id, label) == stored;
}

ListBytes RecipientListKeys::labelCommitment(const Bytes& labelSalt, const ListBytes& accountId,
                                             const ListBytes& keyId, std::string_view label) const {
  return commitment(labels::kDeviceLabelCommitment, labelSalt, accountId, keyId, label);
}

bool RecipientListKeys::labelMatches(const ListBytes& commitment, const Bytes& labelSalt, const ListBytes& accountId,
                                     const ListBytes& keyId, const std::optional<std::string>& label) const {
  // A zero commitment matches no label, and returning first means that the salt and ids are not
  // even checked in that case.
  if (commitment.isZero()) return false;
  if (!label) return false;
  return matches(labels::kDeviceLabelCommitment, commitment, labelSalt, accountId, keyId, *label);
}

ListBytes RecipientListKeys::agentLabelCommitment(const Bytes& salt, const ListBytes& accountId,
                                                  const ListBytes& linkId, std::string_view label) const {
  return commitment(labels::kAgentLabelCommitment, salt, accountId, linkId, label);
}

bool RecipientListKeys::agentLabelMatches(const ListBytes& commitment, const Bytes& salt, const ListBytes& accountId,
                                          const ListBytes& linkId, std::string_view label) const {
  if (commitment.isZero()) return false;
  return matches(labels::kAgentLabelCommitment, commitment, salt, accountId, linkId, label);
}

ListBytes ListSigningKey::sign(const Bytes& message) const {
  // Once end has run the secret key is wiped, so signing is refused instead of going ahead with
  // blank bytes.
  if (state_->ended.load()) throw platform::IllegalStateError("signing key used after its block ended");
  return ListBytes(state_->crypto->signDetached(message, state_->secretKey));
}

void ListSigningKey::end() const noexcept {
  // The exchange lets only the first call reach the wipe, so calling end again does nothing. The
  // flag is set before the wipe, so a sign that starts afterwards throws.
  if (state_->ended.exchange(true)) return;
  try {
    state_->crypto->wipe(state_->secretKey);
  } catch (...) {
    // wipe() of the crypto box does not fail; the key is ended either way.
  }
}

ListSigningKey ListSigningKeys::makeKey(SignerKind kind, const ListBytes& keyId, SigningKeyPair pair) const {
  // Set up before the allocation and copies below, so the secret key is also wiped if one of them
  // throws before the move.
  WipeGuard wipeUntaken(*crypto_, pair.secretKey);  // empty once moved into the key
  auto state = std::make_shared<ListSigningKey::State>();
  state->signerKind = kind;
  state->keyId = keyId;
  state->publicKey = ListBytes(pair.publicKey);
  state->secretKey = std::move(pair.secretKey);
  state->crypto = crypto_;
  return ListSigningKey(std::move(state));
}

}  // namespace vorla::encryption
