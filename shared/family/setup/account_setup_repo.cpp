/*
 * Builds the objects that set an account up on this device and ties their local data to the
 * account discards. Each part is made from the ones before it: the status repository feeds the
 * identity store, which feeds the space keys and list upkeep, and these feed the account load and
 * at last the setup repository. They share one backend, storage and crypto object. When an account
 * is signed out or dead, the registered callbacks clear what is kept for it.
 */
#include "shared/family/setup/account_setup_repo.hpp"

#include "platform/time/clock.hpp"
#include "shared/account/status/status_repo.hpp"
#include "shared/family/family_history_recovery.hpp"

namespace vorla::family {

namespace {

std::shared_ptr<account::IAccountStatusRepo> statusOrDefault(std::shared_ptr<account::IAccountStatusRepo> supplied,
                                                             const std::shared_ptr<IFamilySetupBackend>& backend) {
  if (supplied) return supplied;
  // The process-wide clock outlives the work that reads it: an owner-less pointer to it.
  std::shared_ptr<const platform::MonotonicClock> clock(std::shared_ptr<void>(), &platform::systemMonotonicClock());
  // The callback answers nullopt for every account, so this default repository gets no session
  // from it.
  return std::make_shared<account::AccountStatusRepo>(
      backend, account::IAccountStatusRepo::MAX_AGE, std::move(clock),
      [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
}

}  // namespace

// Members are initialised in the order of their declaration, not of this list. crypto_ must stay
// declared before the setup lists and the three codecs, which are built from it after k.crypto has
// been moved from. Without a supplied clock, clock_ points to the system wall clock without owning
// it.
AccountSetupRepo::AccountSetupRepo(Collaborators k)
    : backend_(std::move(k.backend)),
      storage_(std::move(k.storage)),
      crypto_(std::move(k.crypto)),
      json_(std::move(k.json)),
      identities_(std::move(k.identities)),
      accountStatus_(std::move(k.status)),
      load_(std::move(k.accounts)),
      clock_(k.clock ? std::move(k.clock)
                   : std::shared_ptr<const platform::WallClock>(std::shared_ptr<void>(), &platform::systemWallClock())),
      setupLists_(std::move(k.lists), crypto_),
      envelopes_(crypto_),
      recoveryProofs_(crypto_),
      pinRecovery_(crypto_) {}

// Takes no lock and goes one item at a time, so an exception from one deletion leaves the later
// items in place. The saved recovery request goes first, then the PIN guard material.
void AccountSetupRepo::forget(const std::string& accountId) {
  storage_->deleteItem(std::string(kPinRecoveryPrefix) + accountId);
  storage_->deleteItem(std::string(kPinPrefix) + accountId);
  // The key is built by FamilyHistoryRecovery, so its format is kept in one place.
  storage_->deleteItem(FamilyHistoryRecovery::owedKey(accountId));
}

// Declaration order matters here too: accountStatus_ stands before the public members because the
// identity store, the load and the setup all receive it. Collaborators used once are moved, while
// the shared ones are copied, since later members and the body below still read them.
AccountSetupOwners::AccountSetupOwners(Collaborators k)
    : accountStatus_(statusOrDefault(std::move(k.accountStatus), k.backend)),
      identities(std::make_shared<DeviceIdentityStore>(k.storage, k.crypto, k.json, accountStatus_,
                                                       std::move(k.currentAccount), std::move(k.heldAccount))),
      spaceKeys(std::make_shared<SpaceKeysRepo>(k.backend, k.storage, k.crypto, k.lists, identities)),
      upkeep(std::make_shared<ListUpkeep>(k.backend, k.crypto, identities, std::move(k.clearing), k.lists)),
      load(std::make_shared<AccountLoad>(AccountLoad::Collaborators{.backend = k.backend,
                                                                    .lists = k.lists,
                                                                    .crypto = k.crypto,
                                                                    .storage = k.storage,
                                                                    .identities = identities,
                                                                    .spaceKeys = spaceKeys,
                                                                    .upkeep = upkeep,
                                                                    .status = accountStatus_,
                                                                    .discards = k.discards,
                                                                    .labels = std::move(k.labels)})),
      setup(std::make_shared<AccountSetupRepo>(AccountSetupRepo::Collaborators{.backend = k.backend,
                                                                               .storage = k.storage,
                                                                               .crypto = k.crypto,
                                                                               .json = k.json,
                                                                               .lists = k.lists,
                                                                               .identities = identities,
                                                                               .status = accountStatus_,
                                                                               .accounts = load})) {
  const auto& discards = k.discards;
  const auto& storage = k.storage;
  const auto& lists = k.lists;
  // The load holds the discards, which hold these owners: the graph's own objects are held
  // weakly so that the two never keep each other alive.
  const std::set<account::AccountDiscard> both{account::AccountDiscard::SIGNED_OUT, account::AccountDiscard::DEAD};
  // If the space keys repository is already gone, lock gives null and the callback does nothing.
  discards->registerOwner(both, [keys = std::weak_ptr<SpaceKeysRepo>(spaceKeys)](const std::string& accountId) {
    if (auto held = keys.lock()) held->forget(accountId);
  });
  // Capturing storage by copy copies the shared pointer, not the reference to k, so the callback
  // stays valid after the constructor returns. Only the key function of the identity store is
  // needed, so this deletion works even when that store no longer exists.
  discards->registerOwner(both, [storage](const std::string& accountId) {
    storage->deleteItem(DeviceIdentityStore::keyOf(accountId));
  });
  // This reaches AccountSetupRepo::forget, which deletes three stored items, as long as the
  // repository is still alive.
  discards->registerOwner(both, [repo = std::weak_ptr<AccountSetupRepo>(setup)](const std::string& accountId) {
    if (auto held = repo.lock()) held->forget(accountId);
  });
  // The lists are passed in from outside and not built here, so the callback holds them with a
  // strong pointer.
  discards->registerOwner(both, [lists](const std::string& accountId) { lists->forget(accountId); });
}

}  // namespace vorla::family
