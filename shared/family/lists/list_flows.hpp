#pragma once
// The changes this device signs onto an existing recipient list for the user: on the own
// account list a device removal, the recovery key and the personal runner; on the family list
// the own member reference, a member's re-acceptance and a member's removal. Every change is
// verified as a peer would verify it and queued as a pending list operation before anything
// leaves the device, and a queued version that still applies on the current head is offered
// again instead of signing a competing one, so each flow is safe to repeat after a failure.
//
// Holds its collaborators only: cheap to build per use. Every operation but listReceiptOf and
// the guards blocks on the store or the server; signing keys live only inside their blocks.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/bytes/bytes.hpp"
#include "platform/json/json.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/recipient_list_author.hpp"
#include "shared/encryption/protocol/recipient_list_keys.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/family/runner/runner_personal_grant.hpp"

namespace vorla::family {

struct OpenRecoveryKey;
struct PinRecoveryMaterial;

class ListFlows {
 public:
  ListFlows(std::shared_ptr<RecipientListRepo> repo, std::shared_ptr<encryption::ICryptoBox> crypto);

  // The verified views; the own view must be CURRENT, the family view is returned as it is.
  std::pair<OwnAccountView, std::optional<FamilyView>> views(const std::string& accountId);

  SignedVersion deviceRemove(const std::string& accountId, const OwnAccountView& own,
                             const FamilyDeviceIdentity& device, const std::string& removedKeyId,
                             const std::optional<RunnerEntry>& familyRunner);
  SignedVersion recoverySet(const std::string& accountId, const OwnAccountView& own,
                            const std::optional<RunnerEntry>& familyRunner, const FamilyDeviceIdentity& device,
                            const OpenRecoveryKey& recovery);
  SignedVersion runnerPersonalSet(const std::string& accountId, const OwnAccountView& own,
                                  const std::optional<FamilyView>& family, const FamilyDeviceIdentity& device,
                                  const RunnerPersonalGrant& grant);
  SignedVersion runnerPersonalRemove(const std::string& accountId, const OwnAccountView& own,
                                     const std::optional<FamilyView>& family, const std::string& deviceKeyId,
                                     const platform::Bytes& deviceSeed);
  // Moves the own member reference to the newest own head, submitting and committing it.
  void refUpdate(const std::string& accountId, const std::string& deviceKeyId, const platform::Bytes& deviceSeed);
  // refUpdate after the own list moved, so that what this device signs from now on stays
  // verifiable once the account has left the family. Quiet when the views are not verified
  // yet, and when a failure left the update queued (the next load submits it again).
  void followOwnHead(const std::string& accountId, const std::string& deviceKeyId, const platform::Bytes& deviceSeed);
  // followOwnHead once a change of the own list has been committed and everything the change
  // itself keeps is stored: its failures are not the change's. An ordinary failure is logged
  // with its cause and left to the list upkeep, which follows the own head at every load; a
  // cancellation propagates.
  void followOwnHeadAfterChange(const std::string& accountId, const std::string& deviceKeyId,
                                const platform::Bytes& deviceSeed);
  SignedVersion memberReaccept(const std::string& accountId, const std::optional<FamilyView>& family,
                               const std::string& memberId, const std::string& deviceKeyId,
                               const platform::Bytes& deviceSeed);
  // The newer incarnation of the member's account list that justifies a re-acceptance.
  std::optional<std::uint32_t> reacceptIncarnation(const std::string& accountId, const VerifiedFamily& family,
                                                   const ListBytes& memberId);
  SignedVersion memberRemove(const std::string& accountId, const std::optional<FamilyView>& family,
                             const std::string& memberId, const std::string& deviceKeyId,
                             const platform::Bytes& deviceSeed);

  // Verifies an own-account version and queues it under op.
  SignedVersion keep(const std::string& accountId, const std::string& op, const OwnAccountView& own,
                     const SignedVersion& version, const std::optional<RunnerEntry>& familyRunner);
  // The first queued operation of that name, kind, list id and head incarnation, offered only
  // while its previous hash is the head's hash.
  std::optional<SignedVersion> reused(const std::string& accountId, const std::string& op, ListKind kind,
                                      const ListBytes& listId, const Head& head);

  // CONFLICT: ListConflictException without a space; BEHIND, INCOMPLETE, UNANCHORED:
  // ListUnverifiedException.
  static void requireCurrent(ListSync sync);
  // The view's newest verified version; IllegalStateError "Required value was null." without.
  static encryption::VerifiedAccount requireLatest(const OwnAccountView& own);
  static VerifiedFamily requireVerifiedFamily(const std::optional<FamilyView>& family);
  // The receipt under the reply's object "list".
  static ListReceipt listReceiptOf(const platform::OrderedJson& reply);

 private:
  template <class Fn>
  auto signing(const std::string& deviceKeyId, const platform::Bytes& seed, Fn&& block) const;
  VerifiedFamily verifyFamilyVersion(const FamilyView& view, const SignedVersion& version,
                                     const encryption::AccountChains& accounts) const;
  void queueFamily(const std::string& accountId, const std::string& op, const FamilyView& view,
                   const VerifiedFamily& family, const SignedVersion& version);

  std::shared_ptr<RecipientListRepo> repo_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  encryption::RecipientListCodec codec_;
  encryption::RecipientListAuthor author_;
  encryption::ListSigningKeys keys_;
};

// Canonical UUID text as a list id.
ListBytes listIdOf(const std::string& uuid);

}  // namespace vorla::family
