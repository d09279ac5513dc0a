#pragma once
// Brings one account list (its chain of versions) up to date from the backend, verifies it,
// and keeps the versions newer than the stored ones. The one place that decides an account
// list is in conflict with what the server serves, and marks it so. Account lists only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/encryption/protocol/recipient_list_verifier.hpp"
#include "shared/family/lists/list_views.hpp"
#include "shared/family/lists/list_writer.hpp"
#include "shared/family/lists/server_lists.hpp"

namespace vorla::family {

struct ChainRequest {
  // The account's id as 16 bytes.
  encryption::ListBytes listId;
  // A head known to be good where verification starts; absent for the own account, whose
  // stored head serves instead.
  std::optional<encryption::Head> anchor;
  std::optional<encryption::RunnerEntry> familyRunner;
  std::uint32_t incarnation = 0;
  bool fromGenesis = false;
};

struct ChainResult {
  ListSync sync = ListSync::UNANCHORED;
  std::optional<encryption::AccountChain> chain;
  bool serverHasHigherIncarnation = false;
};

class AccountChainSync {
 public:
  // notices may be null: then no notices are recorded.
  AccountChainSync(std::shared_ptr<RecipientListStore> store, encryption::RecipientListCodec codec,
                   std::shared_ptr<const encryption::RecipientListVerifier> verifier,
                   std::shared_ptr<ServerLists> lists, std::shared_ptr<ListWriter> writer,
                   std::shared_ptr<RecipientNoticeStore> notices);

  ChainResult syncAccount(const std::string& accountId, const ChainRequest& request);

  const encryption::RecipientListCodec& codec() const noexcept { return codec_; }
  const encryption::RecipientListVerifier& verifier() const noexcept { return *verifier_; }

 private:
  struct ServedAccount {
    std::optional<encryption::Head> head;
    std::vector<encryption::SignedVersion> versions;
    encryption::Served served = encryption::Served::CURRENT;
    bool serverHasHigherIncarnation = false;
  };

  ServedAccount readServed(const std::string& accountId, const ChainRequest& request,
                           const std::optional<StoredList>& stored, const ServerListHeads& heads);
  ChainResult syncServed(const std::string& accountId, const ChainRequest& request,
                         const std::optional<StoredList>& stored, const ServerListHeads& heads);
  std::optional<encryption::AccountChain> buildOrMarkConflict(const std::string& accountId,
                                                              const ChainRequest& request,
                                                              const std::optional<StoredList>& stored,
                                                              const std::vector<encryption::SignedVersion>& versions,
                                                              const std::optional<encryption::Head>& serverHead);
  void persistNewer(const std::string& accountId, const encryption::ListBytes& listId,
                    const std::optional<StoredList>& stored, const std::vector<encryption::SignedVersion>& versions,
                    const encryption::AccountChain& chain);
  ChainResult formerMemberChain(const std::string& accountId, const ChainRequest& request,
                                const std::optional<StoredList>& stored);
  void markConflict(const std::string& accountId, const StoredList& stored,
                    const std::optional<encryption::Head>& serverHead);

  std::shared_ptr<RecipientListStore> store_;
  encryption::RecipientListCodec codec_;
  std::shared_ptr<const encryption::RecipientListVerifier> verifier_;
  std::shared_ptr<ServerLists> lists_;
  std::shared_ptr<ListWriter> writer_;
  std::shared_ptr<RecipientNoticeStore> notices_;
};

// The verified chain of `versions`: from the version at the anchor's seq (ANCHOR_MISMATCH
// when none is there) unless fromGenesis, else from the first version as genesis. Every
// verification fault is a RecipientListException; no versions at all is an IllegalArgumentError.
encryption::AccountChain buildAccountChain(const AccountChainSync& sync,
                                           const std::vector<encryption::SignedVersion>& versions,
                                           const std::optional<encryption::Head>& anchor, bool fromGenesis,
                                           const std::optional<encryption::RunnerEntry>& familyRunner);

}  // namespace vorla::family
