#pragma once
// The family repository: one published family state for the account the app works with (its
// family, the held flag, its own access request, the members with their names, the other
// devices' access requests), the status read cycle with its cache, the member and
// access-request operations, the member names, and a stored copy of each account's state so
// that a start or an account switch shows the last known family at once.
//
// Sources, one per concern: family_repo.cpp (construction, status cycle, followers),
// family_repo_members.cpp, family_repo_access.cpp, family_repo_names.cpp and
// family_repo_store.cpp (stored state, switching and forgetting an account).
//
// Locks, never re-entered and always taken in this order: statusLock, switchLock, namesLock;
// statusLock, storeLock. The published state otherwise changes only by compare-and-set.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/shared_cell.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/ordered_map.hpp"
#include "platform/core/ordered_set.hpp"
#include "shared/account/status/account_refresh.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/family/family_access_operations.hpp"
#include "shared/family/family_members.hpp"
#include "shared/family/family_state.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/family/procedures/family_setup_backend.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/model/account_access.hpp"

namespace vorla::family {

// Every account id argument is the signed-in account the server is called for, except in
// knownName, whose argument is a member's. All but state, invalidate and knownName block.
class IFamilyRepo {
 public:
  virtual ~IFamilyRepo() = default;
  virtual platform::StateStream<FamilyState> state() const = 0;
  virtual void approve(const std::string& accountId, const PendingFamilyAccessRequest& request) = 0;
  virtual FamilyAccessRequest askAgain(const std::string& accountId) = 0;
  virtual void cancelRequest(const std::string& accountId, const std::string& requestId) = 0;
  // The cached state while it is fresh, else one read of the access status.
  virtual FamilyState current(const std::string& accountId) = 0;
  virtual void decline(const std::string& accountId, const std::string& requestId) = 0;
  virtual void invalidate(const std::string& accountId) = 0;
  virtual std::optional<std::string> knownName(const std::string& accountId) const = 0;
  virtual void leaveHeld(const std::string& accountId, const std::string& familyId) = 0;
  virtual std::vector<PendingFamilyAccessRequest> pendingRequests(const std::string& accountId) = 0;
  // Always reads the access status.
  virtual void refresh(const std::string& accountId) = 0;
  virtual std::optional<std::string> shownFamily(const std::string& accountId) = 0;
  // Always reads the access status.
  virtual FamilyAccessStatus status(const std::string& accountId) = 0;
};

// After a change of the account's family made outside the repository (a family founded, one
// joined): reads the status at once, so that whatever follows the state learns of the change now
// and not at the next event that happens to read it. A read that fails leaves the cache stale.
void readAfterChange(IFamilyRepo& repo, const std::string& accountId);

class IFamilyMembersRepo {
 public:
  virtual ~IFamilyMembersRepo() = default;
  virtual void end(const std::string& accountId) = 0;
  virtual void leave(const std::string& accountId) = 0;
  virtual FamilyMembers members(const std::string& accountId) = 0;
  virtual void removeMember(const std::string& accountId, const std::string& member) = 0;
};

// Display names of the members of the shown family of the published account.
class IMemberNames {
 public:
  virtual ~IMemberNames() = default;
  // Asks for the account id by name: an id the cached names do not list causes one reload.
  virtual std::optional<std::string> memberName(const std::string& accountId) = 0;
  // Loads a family's names only when none of that family are cached.
  virtual std::optional<std::string> name(const std::string& accountId) = 0;
};

class FamilyRepo final : public IFamilyRepo, public IFamilyMembersRepo, public IMemberNames {
 public:
  // The names of one family as one reply gave them; compared by identity (the pointer).
  struct Names {
    std::string familyId;
    // Every account id the reply listed, with or without a usable name, in reply order.
    platform::OrderedSet<std::string> accountIds;
    platform::OrderedMap<std::string, std::string> names;
  };
  using NamesPtr = std::shared_ptr<const Names>;
  using AccessStatePtr = std::shared_ptr<const model::AccountAccessState>;
  using AccessStates = platform::StateStream<AccessStatePtr>;

  // Everything the repository is built from, by name. `lists`, `devices`, `crypto`, `storage`
  // and `accessStates` may be absent; `devices` without `crypto` or `lists` fails with the
  // illegal-state "Required value was null.".
  struct Collaborators {
    std::shared_ptr<IFamilySetupBackend> backend;
    std::shared_ptr<RecipientListRepo> lists;
    // Null: no member operations.
    std::shared_ptr<IFamilyDeviceAccess> devices;
    std::shared_ptr<encryption::ICryptoBox> crypto;
    std::shared_ptr<lumar::ISecureStorage> storage;
    // None: the account's access is not followed.
    std::optional<AccessStates> accessStates;
    // The repository's tasks run in a child of this scope, which it cancels and joins when
    // destroyed.
    platform::Scope scope{std::shared_ptr<platform::Job>()};
  };

  explicit FamilyRepo(Collaborators collaborators);
  ~FamilyRepo() override;
  FamilyRepo(const FamilyRepo&) = delete;
  FamilyRepo& operator=(const FamilyRepo&) = delete;

  // IFamilyRepo.
  platform::StateStream<FamilyState> state() const override { return state_.asStateStream(); }
  void approve(const std::string& accountId, const PendingFamilyAccessRequest& request) override;
  FamilyAccessRequest askAgain(const std::string& accountId) override;
  void cancelRequest(const std::string& accountId, const std::string& requestId) override;
  FamilyState current(const std::string& accountId) override;
  void decline(const std::string& accountId, const std::string& requestId) override;
  void invalidate(const std::string& accountId) override;
  std::optional<std::string> knownName(const std::string& accountId) const override;
  void leaveHeld(const std::string& accountId, const std::string& familyId) override;
  std::vector<PendingFamilyAccessRequest> pendingRequests(const std::string& accountId) override;
  void refresh(const std::string& accountId) override;
  std::optional<std::string> shownFamily(const std::string& accountId) override;
  FamilyAccessStatus status(const std::string& accountId) override;

  // IFamilyMembersRepo.
  void end(const std::string& accountId) override;
  void leave(const std::string& accountId) override;
  FamilyMembers members(const std::string& accountId) override;
  void removeMember(const std::string& accountId, const std::string& member) override;

  // IMemberNames.
  std::optional<std::string> memberName(const std::string& accountId) override;
  std::optional<std::string> name(const std::string& accountId) override;

  // Registers the three refresh followers; called once, right after construction.
  void followRefreshes(account::IAccountRefresh& refresh);
  // Drops the names cache, resets the published state when it is the account's, and deletes
  // the account's stored keys (failures of the deletions pass through).
  void forget(const std::string& accountId);

  // Names. namesFor never fails because of the names procedure: a failed load gives the
  // published names of that family, neither cached nor published.
  NamesPtr namesFor(const std::string& accountId, const std::string& familyId, const std::vector<std::string>& wanted);
  void reloadNames(const std::string& accountId);

  // The stored copy. persist and restore never fail but by cancellation.
  void persist();
  std::optional<FamilyState> restore(const std::string& accountId);
  // The id of the one family list stored locally for the account, else none.
  std::optional<std::string> storedFamily(const std::string& accountId);
  // Publishes the account's restored state, or its empty one; nothing when already published.
  void switchTo(const std::string& accountId);

 private:
  // With the operations built from `k`; `members` may be null (no member operations).
  FamilyRepo(const Collaborators& k, std::shared_ptr<FamilyAccessOperations> access,
             std::shared_ptr<FamilyMemberOperations> members);

  using Transform = std::function<FamilyState(const FamilyState&)>;

  std::optional<FamilyState> fresh(const std::string& accountId) const;
  // Compare-and-set of a pure transform; none (and no change) for another account's state.
  std::optional<FamilyState> updateFor(const std::string& accountId, const Transform& transform);
  FamilyState readStatus(const std::string& accountId);
  void familyChanged(const std::string& accountId, const std::optional<std::string>& previous,
                     const std::optional<std::string>& next);
  // Runs an action that changes the account's access, then refreshes the status; a failure
  // of the action invalidates the status, a failed refresh only invalidates it.
  void changingAccess(const std::string& accountId, const std::function<void()>& action);
  void requestsChanged(const std::string& accountId);
  void refreshMembers(const std::string& accountId);
  FamilyMembers memberList(const std::string& accountId);
  FamilyMemberOperations& memberOperations();

  NamesPtr withJoined(const NamesPtr& cached, const std::string& accountId, const std::vector<std::string>& wanted);
  NamesPtr loadNames(const std::string& accountId, const std::string& familyId);
  void publishNames(const std::string& accountId, const Names& names);
  std::optional<std::string> namedBy(const std::string& accountId, const std::vector<std::string>& wanted);

  std::shared_ptr<IFamilySetupBackend> backend_;
  std::shared_ptr<RecipientListRepo> lists_;
  std::shared_ptr<lumar::ISecureStorage> storage_;
  std::optional<AccessStates> accessStates_;
  platform::Scope scope_;
  std::shared_ptr<FamilyAccessOperations> access_;
  std::shared_ptr<FamilyMemberOperations> memberOps_;
  FamilyStatusReads statusReads_;
  platform::MutableStateStream<FamilyState> state_{FamilyState{}};

  platform::Mutex statusLock_;
  platform::Mutex switchLock_;
  platform::Mutex namesLock_;
  platform::Mutex storeLock_;

  // Guarded by namesLock_.
  NamesPtr cachedNames_;
  std::unordered_set<std::string> askedNames_;
  // The account whose pending requests were loaded last; read on the refresh followers' tasks.
  platform::SharedCell<const std::string> pendingMarker_;
  // The access state current when the last status read began; compared by identity.
  platform::SharedCell<const model::AccountAccessState> accessAtRead_;
};

}  // namespace vorla::family
