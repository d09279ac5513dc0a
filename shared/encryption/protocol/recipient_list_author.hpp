#pragma once
// Writes new versions of the signed recipient lists: the genesis of an account, family or
// agent list and each change after a verified version, plus the two signed records of a family
// invitation. The author decides what a version says (carried fields, next seq and previous
// hash, the new state in canonical order, the change, the proofs it can make itself), encodes
// it strictly and signs it with a list signing key inside that key's block.
//
// It checks only its own preconditions; whether a version is acceptable as a whole is for the
// verifiers, and a body that cannot be encoded canonically fails in the codec with its
// RecipientListException before anything is signed. Preconditions always run before the
// sequence number is computed, so they are reported even on an exhausted list.
//
// Stateless apart from the codec: any number of tasks may use one author at once.

#include <cstdint>
#include <vector>

#include "shared/encryption/protocol/list_state.hpp"
#include "shared/encryption/protocol/recipient_list_codec.hpp"
#include "shared/encryption/protocol/recipient_list_keys.hpp"
#include "shared/encryption/protocol/verified_lists.hpp"

namespace vorla::encryption {

// A device to be entered into an account list. signing must be a device key and the label
// commitment exactly 32 bytes.
struct DeviceEntryKeys {
  ListSigningKey signing;
  ListBytes x25519;
  ListBytes labelCommitment;
};

// A recovery key to be entered into an account list.
struct RecoveryEntryKeys {
  ListSigningKey signing;
  ListBytes x25519;
};

// The invitation an authorization permits.
struct InvitationIdentity {
  ListBytes familyId;
  ListBytes invitationId;
  ListBytes invitationKey;
};

class RecipientListAuthor {
 public:
  explicit RecipientListAuthor(RecipientListCodec codec) : codec_(std::move(codec)) {}

  // Account lists. The genesis is signed by the device it enters; the proofs of new devices
  // and recovery keys are signed by those keys; the runner's proofs come from the runner.
  SignedVersion accountGenesis(const ListBytes& accountId, std::uint32_t incarnation, const ListBytes& personalSpaceId,
                               const DeviceEntryKeys& device, const RecoveryEntryKeys& recovery) const;
  SignedVersion deviceAdd(const VerifiedAccount& prev, const DeviceEntryKeys& added,
                          const ListSigningKey& signer) const;
  SignedVersion deviceRemove(const VerifiedAccount& prev, const ListBytes& keyId, const ListSigningKey& signer) const;
  SignedVersion recoverySet(const VerifiedAccount& prev, const RecoveryEntryKeys& recovery,
                            const ListSigningKey& signer) const;
  SignedVersion runnerPersonalSet(const VerifiedAccount& prev, const RunnerPersonal& entry, const ListBytes& proof,
                                  const ListSigningKey& signer) const;
  SignedVersion runnerPersonalRemove(const VerifiedAccount& prev, const ListSigningKey& signer) const;

  // Family lists; every version names the account whose device or runner signs it.
  SignedVersion familyGenesis(const ListBytes& familyId, std::uint32_t incarnation, const std::vector<Member>& members,
                              const ListBytes& signerAccount, const ListSigningKey& signer) const;
  SignedVersion runnerSet(const VerifiedFamily& prev, const RunnerEntry& entry, const ListBytes& proof,
                          const ListBytes& signerAccount, const ListSigningKey& signer) const;
  SignedVersion runnerRemove(const VerifiedFamily& prev, const ListBytes& signerAccount,
                             const ListSigningKey& signer) const;
  SignedVersion refUpdate(const VerifiedFamily& prev, const ListBytes& signerAccount, const Head& newRef,
                          const ListSigningKey& signer) const;
  SignedVersion memberReaccept(const VerifiedFamily& prev, const ListBytes& member, const Head& newRef,
                               const ListBytes& signerAccount, const ListSigningKey& signer) const;
  SignedVersion memberRemove(const VerifiedFamily& prev, const ListBytes& member, const ListBytes& signerAccount,
                             const ListSigningKey& signer) const;
  SignedVersion memberAdd(const VerifiedFamily& prev, const Authorization& authorization,
                          const Acceptance& acceptance, const ListBytes& signerAccount,
                          const ListSigningKey& signer) const;

  // Agent lists, signed by a device of the owner's account at signerHead.
  SignedVersion agentGenesis(const ListBytes& accountId, std::uint32_t incarnation, const Head& signerHead,
                             const AgentLink& link, const ListSigningKey& signer) const;
  SignedVersion linkAdd(const VerifiedAgent& prev, const Head& signerHead, const AgentLink& link,
                        const ListSigningKey& signer) const;
  SignedVersion linkUpdate(const VerifiedAgent& prev, const Head& signerHead, const ListBytes& linkId,
                           std::int32_t spaces, const ListSigningKey& signer) const;
  SignedVersion linkRemove(const VerifiedAgent& prev, const Head& signerHead, const ListBytes& linkId,
                           const ListSigningKey& signer) const;

  // The inviter's permission, signed by one of its devices.
  Authorization authorization(const InvitationIdentity& invitation, const ListBytes& inviterAccount,
                              const Head& authHead, const ListSigningKey& inviterDevice) const;
  // The invitee's acceptance, signed with the key derived from the invitation link.
  Acceptance acceptance(const ListBytes& familyId, const ListBytes& invitationId, const ListBytes& inviteeAccount,
                        const Head& head, const ListSigningKey& invitationKey) const;

  const RecipientListCodec& codec() const noexcept { return codec_; }

 private:
  SignedVersion finish(const Body& body, const ListSigningKey& signer) const;

  RecipientListCodec codec_;
};

}  // namespace vorla::encryption
