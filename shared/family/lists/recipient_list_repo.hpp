#pragma once
// The one repository of signed recipient lists for every signed-in account on this device. It
// owns the list machinery (codec, verifier, server access, writer, account chain sync, member
// chain loading, invitation windows, the shown views cache, record read refreshes and list
// record states) and offers what the family, device, runner, invitation and record parts ask:
//
// - refreshing the own account list and the family list against the server and turning the
//   outcome into views (recipient_list_repo.cpp);
// - checking next versions, extending the family list, verifying runs, and handing out the
//   views through two caches stamped with the store's write count (recipient_list_verification.cpp);
// - committing what this device signed and the backend accepted, and adopting lists from
//   elsewhere after verifying them from their genesis (recipient_list_commits.cpp);
// - questions answered from the stored lists, forgetting, and the record readers' lookups
//   (recipient_list_queries.cpp);
// - the notices of list changes (recipient_list_notices.cpp).
//
// Accounts are canonical UUID text; list and family ids 16-byte ListBytes. Every operation
// but the non-blocking ones marked below may wait for storage or the server. The repository
// takes no lock of its own beyond the settled family starts: the store keeps a head from
// moving backward, the caches and windows guard themselves.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/mutex.hpp"
#include "platform/async/shared_cell.hpp"
#include "shared/account/status/account_refresh.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/record_lists.hpp"
#include "shared/encryption/protocol/recipient_list_verifier.hpp"
#include "shared/family/lists/account_chain_sync.hpp"
#include "shared/family/lists/invitation_windows.hpp"
#include "shared/family/lists/list_record_states.hpp"
#include "shared/family/lists/list_views.hpp"
#include "shared/family/lists/list_writer.hpp"
#include "shared/family/lists/member_chains.hpp"
#include "shared/family/lists/record_read_refreshes.hpp"
#include "shared/family/lists/seal_permit.hpp"
#include "shared/family/lists/server_lists.hpp"
#include "shared/family/lists/shared_list_views.hpp"

namespace vorla::family {

using encryption::AccountChain;
using encryption::AccountChains;
using encryption::RunnerEntry;
using encryption::VerifiedAccount;
using encryption::VerifiedFamily;

// What the settings screens read of the notices.
class IRecipientListRepo {
 public:
  virtual ~IRecipientListRepo() = default;
  virtual void markNoticesSeen(const std::string& accountId) = 0;
  // Newest first.
  virtual std::vector<RecipientNotice> notices(const std::string& accountId) = 0;
  // Up to three of the oldest pending notices and how many more were pending.
  virtual std::pair<std::vector<RecipientNotice>, std::int32_t> takeNoticeToasts(const std::string& accountId) = 0;
};

// One family refresh: the stored family list it started from and the member chains it loaded.
struct FamilyRefresh {
  std::string account;
  ListBytes familyId;
  StoredList stored;
  MemberChains chains;
  bool serverHasHigherIncarnation = false;

  FamilyView plainView(ListSync sync, std::optional<VerifiedFamily> family) const;
  FamilyView memberConflictView(VerifiedFamily family) const;
};

class RecipientListRepo final : public IRecipientListRepo, public encryption::IRecordLists, public ISealLists {
 public:
  // notices may be null: then no notice is recorded anywhere in the list machinery.
  RecipientListRepo(std::shared_ptr<IRecipientListBackend> backend, std::shared_ptr<RecipientListStore> store,
                    std::shared_ptr<encryption::ICryptoBox> crypto, std::shared_ptr<RecipientNoticeStore> notices);
  RecipientListRepo(const RecipientListRepo&) = delete;
  RecipientListRepo& operator=(const RecipientListRepo&) = delete;

  // ---- Refresh. Expected list outcomes become views; backend, fetch, anchoring, window and
  // member-loading failures pass unchanged.
  // A text that is not a UUID fails before the store is read. Nothing stored: UNANCHORED at
  // incarnation 0 without asking the backend.
  OwnAccountView refreshAccount(const std::string& account, const std::optional<RunnerEntry>& familyRunner);
  // The runner of the stored family list (no signature checked); none when nothing is stored
  // or the list is in conflict.
  std::optional<RunnerEntry> storedFamilyRunner(const std::string& account, const ListBytes& familyId);
  FamilyView refreshFamily(const std::string& account, const ListBytes& familyId);

  // ---- Verification and views.
  // Non-blocking. IllegalArgumentError "own account list not anchored" without a chain.
  VerifiedAccount verifyNextAccount(const OwnAccountView& own, const SignedVersion& version,
                                    const std::optional<RunnerEntry>& familyRunner) const override;
  // Non-blocking. IllegalArgumentError "family list not anchored" without a family.
  VerifiedFamily verifyNextFamily(const FamilyView& view, const SignedVersion& version) const;
  VerifiedFamily verifyGenesisFamily(const SignedVersion& version, const AccountChains& accounts) const;
  // The served versions beyond the stored head, verified, noted and stored; a member whose
  // chain fails gives a member-conflict view (nothing stored), a version that fails marks the
  // stored list in conflict.
  FamilyView extendFamily(FamilyRefresh& refresh, const VerifiedFamily& verified, const std::vector<SignedVersion>& served);
  // A run from its genesis with its members' chains; nothing is stored.
  std::pair<VerifiedFamily, AccountChains> verifyFamilyRun(const std::string& account, const ListBytes& familyId,
                                                           const std::vector<SignedVersion>& versions);
  // Refreshes the family list, then the own list with the family's runner. ListConflictException
  // (FAMILY) for two stored families. With remember, offers the result to the shown cache
  // without ever waiting for it.
  ListViews verify(const std::string& account, bool remember);
  // From the task context's cache when one is installed, else computed.
  ListViews views(const std::string& account);
  // From the task context's cache, else from the shown cache.
  ListViews shownViews(const std::string& account);
  // Non-blocking: the shown cache starts empty.
  void refreshShownViews();
  void followRefreshes(account::IAccountRefresh& refresh);
  // IllegalStateError "Required value was null." for a view without family.
  std::vector<ListBytes> withheld(const std::string& account, const FamilyView& view);
  std::optional<Head> maximumIncarnation(const std::string& account, ListKind kind, const ListBytes& listId);

  // ---- Commit and adoption. Every check runs before the first write.
  OwnAccountView commitAccount(const std::string& account, const OwnAccountView& own, const SignedVersion& version,
                               const ListReceipt& receipt, const std::optional<RunnerEntry>& familyRunner);
  FamilyView commitFamily(const std::string& account, const FamilyView& view, const SignedVersion& version,
                          const ListReceipt& receipt);
  std::pair<AccountChain, std::vector<SignedVersion>> accountFromGenesis(const std::string& account,
                                                                        const ListBytes& listId,
                                                                        std::uint32_t incarnation,
                                                                        const std::optional<RunnerEntry>& familyRunner);
  OwnAccountView adoptAccount(const std::string& account, const std::vector<SignedVersion>& versions,
                              const std::optional<RunnerEntry>& familyRunner);
  FamilyView adoptFamily(const std::string& account, const std::vector<SignedVersion>& versions,
                         const AccountChains& accounts);
  FamilyView adoptFamilyFromServer(const std::string& account, const ListBytes& familyId, std::uint32_t incarnation,
                                   const std::optional<ListBytes>& expectedGenesis);
  ListBytes ensureFamilyGenesis(const std::string& account, const FamilyView& view);
  FamilyView adoptFamilyForMember(const std::string& account, const ListBytes& familyId, const OwnAccountView& own);
  // ListUnverifiedException unless the family refers to a head of this account's current
  // incarnation that its chain contains.
  void requireOwnRef(const std::string& account, const VerifiedFamily& family, const OwnAccountView& own);
  // None (nothing stored) when the family holds no member-add with this acceptance.
  std::optional<FamilyView> adoptFamilyByInvitation(const std::string& account, const ListBytes& familyId,
                                                    const ListBytes& acceptance);
  bool hasMemberAdd(const std::string& account, const ListBytes& familyId, const ListBytes& authorization);
  // Whether a member of the view's verified family joined through one of these invitations (16
  // id bytes each): a member add of the family's current incarnation, as the server serves it
  // up to the verified head, authorized by the invitation, whose invitee is a member now. False
  // for no invitations; ListUnverifiedException when it cannot be told (a view that is not
  // current, or the server's chain not reaching the verified head).
  bool joinedThrough(const std::string& account, const FamilyView& view, const std::set<ListBytes>& invitationIds);

  // ---- Stored list queries and forgetting. Nothing is caught.
  // The family's list is retired (kept aside), not deleted: what its runner wrote into the
  // personal space stays verifiable, up to the epoch noteDepartures puts for it.
  void dropFamily(const std::string& account, const ListBytes& familyId);
  // Puts personalEpoch, the personal space's epoch as the caller has just read it, as the
  // departure epoch of every family retired since the last call; true when one was put.
  bool noteDepartures(const std::string& account, std::int64_t personalEpoch);
  void forget(const std::string& account);
  std::optional<ListBytes> familyGenesis(const std::string& account, const ListBytes& familyId,
                                         std::uint32_t incarnation);
  // The list's status is not looked at; 0 when nothing is stored.
  std::uint32_t storedOwnIncarnation(const std::string& account);
  std::optional<encryption::AccountState> storedOwnState(const std::string& account);
  std::set<ListBytes> familyMembers(const std::string& account, const ListBytes& familyId);
  // The clearing record of the store, forwarded.
  void putClearingRecord(const std::string& account, const ClearingRecord& record);
  std::optional<ClearingRecord> clearingRecord(const std::string& account);
  void deleteClearingRecord(const std::string& account);

  // IRecordLists.
  std::optional<encryption::AccountState> departedStateAt(const std::string& accountId, const ListBytes& memberAccountId,
                                                          const Head& head) override;
  std::optional<Head> ownHead(const std::string& accountId) override;
  std::int64_t recordFetchMark() const override;
  // Kept per account until the store is written: a repeated call costs one atomic read.
  encryption::RecordReader recordReader(const std::string& accountId) override;
  std::optional<encryption::ListState> stateAt(const std::string& accountId, ListKind kind, const ListBytes& listId,
                                               const Head& head, std::int64_t fetchedAt) override;

  // ISealLists.
  const encryption::RecipientListVerifier& verifier() const override { return *verifier_; }

  // ---- Notices. Without a notice store every one does nothing and reads are empty.
  void putNotices(const std::string& account, const std::vector<RecipientNotice>& notices);
  void note(const std::string& account, NoticeChange change, const std::string& key);
  std::vector<RecipientNotice> notices(const std::string& account) override;
  void markNoticesSeen(const std::string& account) override;
  std::pair<std::vector<RecipientNotice>, std::int32_t> takeNoticeToasts(const std::string& account) override;
  // The family-start notice of a FAMILY genesis at incarnation 1 that names its signer.
  void noteFamilyStart(const std::string& account, const SignedVersion& version, bool observedNow);
  // Records and dates the start of the one stored family; swallows every failure but
  // cancellation.
  void noteStoredFamilyStart(const std::string& account);

  const encryption::RecipientListCodec& codec() const noexcept { return codec_; }
  // The server door and the store the repository works through.
  const std::shared_ptr<IRecipientListBackend>& backend() const noexcept { return backend_; }
  const std::shared_ptr<RecipientListStore>& store() const noexcept { return store_; }
  const std::shared_ptr<InvitationWindows>& invitationWindows() const noexcept { return windows_; }

 private:
  struct KeptRecordReader {
    std::string accountId;
    std::int64_t mark = 0;
    encryption::RecordReader reader;
  };

  std::shared_ptr<SharedListViews> shownCache() const { return shown_.load(); }
  ListViews fromCache(SharedListViews& cache, const std::string& account, bool remember);
  ListBytes ownListId(const std::string& account) const;
  std::optional<StoredList> latestOwn(const std::string& account);
  void storeWindow(const VerifiedFamily& family, std::uint32_t incarnation);
  FamilyView currentFamilyView(const ListBytes& familyId, VerifiedFamily family, AccountChains accounts) const;
  // The versions of a current view's incarnation the server serves up to its verified head, when
  // they chain to that head; none otherwise.
  std::vector<SignedVersion> servedChain(const std::string& account, const FamilyView& view);

  std::shared_ptr<IRecipientListBackend> backend_;
  std::shared_ptr<RecipientListStore> store_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  std::shared_ptr<RecipientNoticeStore> notices_;

  encryption::RecipientListCodec codec_;
  std::shared_ptr<const encryption::RecipientListVerifier> verifier_;
  std::shared_ptr<ServerLists> lists_;
  std::shared_ptr<ListWriter> writer_;
  std::shared_ptr<AccountChainSync> sync_;
  std::shared_ptr<MemberChainLoader> members_;
  std::shared_ptr<InvitationWindows> windows_;
  platform::SharedCell<SharedListViews> shown_;
  std::shared_ptr<RecordReadRefreshes> refreshes_;
  std::shared_ptr<ListRecordStates> states_;
  platform::SharedCell<const KeptRecordReader> kept_;
  platform::Mutex settledMutex_;
  std::set<std::pair<std::string, ListBytes>> settled_;
};

}  // namespace vorla::family
