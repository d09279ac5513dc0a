#pragma once
// Keeps the recipient lists an account stores on this device in step with what the server
// says about the account's family, on every load of the account: families the account left
// are dropped (after removing the own list's personal grant to their runner), queued setup
// versions settled, the family list written anew after an account reset or a family restart,
// and the own member reference on the family list brought up to date. Also adopts the family
// list of a family the account joined, and runs the recipient clearing.
//
// Keeps no state between calls; every operation blocks and runs its steps one after another.
// The device seed exists only inside the signing step the identity store lends it to.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shared/encryption/crypto_box.hpp"
#include "shared/family/device/space_key_reads.hpp"
#include "shared/family/family_state.hpp"
#include "shared/family/identity/device_identity_store.hpp"
#include "shared/family/identity/local_setup_identity.hpp"
#include "shared/family/lists/recipient_clearing.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/family/lists/setup_lists.hpp"
#include "shared/family/procedures/family_setup_backend.hpp"

namespace vorla::family {

class ListUpkeep {
 public:
  // clearing may be null: then clearUnlisted does nothing. The setup lists are built over lists
  // (the repository read and written) and crypto, with the device model given (the platform's
  // by default).
  ListUpkeep(std::shared_ptr<IFamilySetupBackend> backend, std::shared_ptr<encryption::ICryptoBox> crypto,
             std::shared_ptr<DeviceIdentityStore> identities, std::shared_ptr<RecipientClearing> clearing,
             std::shared_ptr<RecipientListRepo> lists, SetupLists::DeviceModel deviceModel = {});

  void settlePendingVersions(const std::string& accountId, const LocalSetupIdentity& identity);
  void adoptMemberFamily(const std::string& accountId, const std::string& familyId);
  // Runs the clearing inside the caller's shared-views context; its failures are dropped.
  void clearUnlisted(const std::string& accountId, const LocalSetupIdentity& identity,
                     std::shared_ptr<SharedListViews> context, const ClearingReads& reads);

 private:
  void followOwnHead(const std::string& accountId, const LocalSetupIdentity& identity);
  bool dropDepartedFamilies(const std::string& accountId, const LocalSetupIdentity& identity);
  // Once more after losing the race to another device of the account.
  void removeDepartedHost(const std::string& accountId, const LocalSetupIdentity& identity, const ListBytes& familyId);
  void removeDepartedHostOnce(const std::string& accountId, const LocalSetupIdentity& identity,
                              const ListBytes& familyId);
  // (family id, restart time) when the server reports the family restarted.
  std::optional<std::pair<std::string, std::string>> restartStatus(const std::string& accountId);
  void resetModeFamily(const std::string& accountId, const LocalSetupIdentity& identity);

  RecipientListRepo& lists() const { return *setup_->lists(); }

  std::shared_ptr<IFamilySetupBackend> backend_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  std::shared_ptr<DeviceIdentityStore> identities_;
  std::shared_ptr<RecipientClearing> clearing_;
  std::shared_ptr<SetupLists> setup_;
  SpaceKeyReads keyReads_;
  FamilyStatusReads statusReads_;
};

}  // namespace vorla::family
