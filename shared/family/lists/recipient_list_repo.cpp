/*
 * Wires the parts of the list machinery together and brings stored lists up to date with the
 * server. Each refresh starts from the stored head and stays within its incarnation; a higher one
 * on the server is only reported by a flag in the view. The own list is handed whole to the
 * account chain sync. The family list is handled here step by step: heads and versions are
 * fetched, the stored head is anchored, the members' chains are loaded, and only then is the
 * server's answer judged. Outcomes come back as views, while a fork or rollback is also written to
 * the store.
 */
#include "shared/family/lists/recipient_list_repo.hpp"

#include "platform/core/errors.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

using encryption::Served;

FamilyView FamilyRefresh::plainView(ListSync sync, std::optional<VerifiedFamily> family) const {
  return FamilyView{familyId, sync, std::move(family), chains.chains, serverHasHigherIncarnation, {}};
}

// Differs from the conflict plainView gives for the list itself: the family is kept and the
// problems name what failed, because here the members' chains are at fault and not the family
// list.
FamilyView FamilyRefresh::memberConflictView(VerifiedFamily family) const {
  return FamilyView{familyId, ListSync::CONFLICT, std::move(family), chains.chains, serverHasHigherIncarnation,
                    chains.problems};
}

// Members are initialized in the order the class declares them, and the later ones are built from
// the earlier ones. They must use the members and not the parameters, which have been moved from.
// The refresh callback holds this, so it is valid only as long as the repository; copying is
// deleted for the same reason.
RecipientListRepo::RecipientListRepo(std::shared_ptr<IRecipientListBackend> backend,
                                     std::shared_ptr<RecipientListStore> store,
                                     std::shared_ptr<encryption::ICryptoBox> crypto,
                                     std::shared_ptr<RecipientNoticeStore> notices)
    : backend_(std::move(backend)),
      store_(std::move(store)),
      crypto_(std::move(crypto)),
      notices_(std::move(notices)),
      codec_(crypto_),
      verifier_(std::make_shared<encryption::RecipientListVerifier>(codec_)),
      lists_(std::make_shared<ServerLists>(backend_, codec_)),
      writer_(std::make_shared<ListWriter>(store_, codec_, notices_)),
      sync_(std::make_shared<AccountChainSync>(store_, codec_, verifier_, lists_, writer_, notices_)),
      members_(std::make_shared<MemberChainLoader>(sync_, codec_)),
      windows_(std::make_shared<InvitationWindows>(lists_, verifier_, codec_)),
      shown_(std::make_shared<SharedListViews>()),
      refreshes_(std::make_shared<RecordReadRefreshes>([this](const std::string& account) { return views(account); })),
      states_(std::make_shared<ListRecordStates>(store_, codec_,
                                                 std::make_shared<encryption::SpaceRecordSignature>(crypto_), lists_,
                                                 refreshes_)) {}

ListBytes RecipientListRepo::ownListId(const std::string& account) const {
  return ListBytes(model::uuidToBytes(account));
}

OwnAccountView RecipientListRepo::refreshAccount(const std::string& account,
                                                 const std::optional<RunnerEntry>& familyRunner) {
  const ListBytes listId = ownListId(account);
  const std::optional<StoredList> stored = store_->latest(account, ListKind::ACCOUNT, listId);
  if (!stored) return OwnAccountView{listId, 0, ListSync::UNANCHORED, std::nullopt, false};
  ChainRequest request;
  request.listId = listId;
  request.familyRunner = familyRunner;
  request.incarnation = stored->head.incarnation;
  // Goes on from what is stored; the whole chain is not asked for again.
  request.fromGenesis = false;
  ChainResult result = sync_->syncAccount(account, request);
  // Reports the incarnation the refresh began with, read before the sync ran.
  return OwnAccountView{listId, stored->head.incarnation, result.sync, std::move(result.chain),
                        result.serverHasHigherIncarnation};
}

std::optional<RunnerEntry> RecipientListRepo::storedFamilyRunner(const std::string& account,
                                                                 const ListBytes& familyId) {
  const std::optional<StoredList> stored = store_->latest(account, ListKind::FAMILY, familyId);
  if (!stored || stored->status != StoredListStatus::ANCHORED) return std::nullopt;
  const encryption::Body body = codec_.decode(stored->bodies.back().body.view());
  const auto* state = std::get_if<encryption::FamilyState>(&body.state);
  // A list stored as FAMILY whose body holds another state breaks the store's own rule, so it
  // throws and does not pass for a family without a runner.
  if (!state) throw platform::IllegalStateError();
  return state->runner;
}

FamilyView RecipientListRepo::refreshFamily(const std::string& account, const ListBytes& familyId) {
  const std::optional<StoredList> stored = store_->latest(account, ListKind::FAMILY, familyId);
  if (!stored) return FamilyView{familyId, ListSync::UNANCHORED, std::nullopt, {}, false, {}};
  // A conflict once stored is final for this method: it answers without asking the server, so a
  // later refresh cannot lift it.
  if (stored->status == StoredListStatus::CONFLICT) {
    return FamilyView{familyId, ListSync::CONFLICT, std::nullopt, {}, false, {}};
  }
  const std::uint32_t incarnation = stored->head.incarnation;
  const ServerListHeads heads = backend_->heads(account, ListKind::FAMILY, familyId);
  const std::optional<Head> maximum = heads.maximum();
  // No head at all counts as incarnation 0. With 2 stored, a server maximum of 3 gives true, and a
  // server without heads gives 0 > 2, so false.
  const bool higher = (maximum ? maximum->incarnation : 0u) > incarnation;
  // Empty when the server has no head at the stored incarnation, even if it has one at another.
  const std::optional<Head> serverHead = heads.at(incarnation);

  const std::uint64_t after = resumeSeq(stored->head, std::nullopt, serverHead);
  const std::vector<SignedVersion> fetched = lists_->fetch(account, ListKind::FAMILY, familyId, incarnation, after);

  FamilyRefresh refresh{account, familyId, *stored, MemberChains(AccountChains()), higher};
  // The newest stored body must match the stored head before anything fetched is built on it; a
  // failure here leaves the method as an exception, not as a view.
  const VerifiedFamily anchored = verifier_->anchorFamily(stored->bodies.back(), stored->head);
  const VerifiedFamily family = windows_->window(account, *stored, anchored);
  members_->loadMembers(account, family.state, family.state.runner, refresh.chains);
  // Checked before the server's answer is judged, so a broken member chain neither extends the
  // stored list nor marks it in conflict.
  if (!refresh.chains.problems.empty()) return refresh.memberConflictView(family);

  switch (lists_->served(*stored, serverHead, fetched)) {
    case Served::CURRENT:
      return refresh.plainView(ListSync::CURRENT, family);
    case Served::EXTENSION:
      return extendFamily(refresh, family, fetched);
    case Served::BEHIND:
      // The server lacks versions held here. If heal succeeds the view is current, otherwise it is
      // behind; the family is shown in both cases, since the stored list itself is sound.
      return refresh.plainView(lists_->heal(account, *stored, serverHead) ? ListSync::CURRENT : ListSync::BEHIND,
                               family);
    case Served::ROLLBACK:
    case Served::FORK:
      break;
  }
  // Rollback and fork both end here. The mark is stored, so the next refresh stops at the status
  // check above. The zero hash stands for a server that has no head at this incarnation.
  writer_->markConflict(account, *stored, serverHead ? serverHead->hash : ListWriter::ZERO_HASH());
  return refresh.plainView(ListSync::CONFLICT, std::nullopt);
}

}  // namespace vorla::family
