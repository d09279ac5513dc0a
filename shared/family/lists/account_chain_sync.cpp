/*
 * Brings one account list up to date: it loads the stored copy, asks the server for heads and
 * versions, rebuilds the signed chain and stores what is newer. syncAccount settles the cases that
 * need no chain, then picks syncServed when the server gives heads and formerMemberChain
 * otherwise. Both rebuild through buildAccountChain and turn its RecipientListException into
 * CONFLICT. The syncServed path can persist versions, put notices or mark a conflict, and a stored
 * conflict stops later syncs at once; formerMemberChain only reads.
 */
#include "shared/family/lists/account_chain_sync.hpp"

#include <algorithm>
#include <map>

#include "platform/core/errors.hpp"
#include "shared/model/account_access.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

using encryption::AccountChain;
using encryption::Head;
using encryption::ListBytes;
using encryption::RecipientListException;
using encryption::Served;
using encryption::SignedVersion;

namespace {

std::optional<NoticeChange> noticeChangeFor(encryption::Change change) {
  switch (change) {
    case encryption::Change::DEVICE_ADD: return NoticeChange::DEVICE_ADD;
    case encryption::Change::DEVICE_REMOVE: return NoticeChange::DEVICE_REMOVE;
    case encryption::Change::RECOVERY_SET: return NoticeChange::RECOVERY_SET;
    case encryption::Change::RUNNER_PERSONAL_SET: return NoticeChange::RUNNER_PERSONAL_SET;
    case encryption::Change::RUNNER_PERSONAL_REMOVE: return NoticeChange::RUNNER_PERSONAL_REMOVE;
    default: return std::nullopt;
  }
}

// The one key id in `in` and not in `notIn`; none unless exactly one differs.
std::optional<ListBytes> singleDifference(const encryption::AccountState& in, const encryption::AccountState& notIn) {
  std::optional<ListBytes> found;
  std::size_t count = 0;
  for (const auto& device : in.devices) {
    if (notIn.device(device.keyId)) continue;
    ++count;
    found = device.keyId;
  }
  // With two or more differences, found holds just the last one, so none is returned rather than a
  // misleading single key.
  return count == 1 ? found : std::nullopt;
}

}  // namespace

AccountChainSync::AccountChainSync(std::shared_ptr<RecipientListStore> store, encryption::RecipientListCodec codec,
                                   std::shared_ptr<const encryption::RecipientListVerifier> verifier,
                                   std::shared_ptr<ServerLists> lists, std::shared_ptr<ListWriter> writer,
                                   std::shared_ptr<RecipientNoticeStore> notices)
    : store_(std::move(store)),
      codec_(std::move(codec)),
      verifier_(std::move(verifier)),
      lists_(std::move(lists)),
      writer_(std::move(writer)),
      notices_(std::move(notices)) {}

// The checks that need no server come first: without a stored list, an anchor or a genesis request
// there is nothing to verify against, and a list stored as CONFLICT is not tried again here.
ChainResult AccountChainSync::syncAccount(const std::string& accountId, const ChainRequest& request) {
  const std::optional<StoredList> stored =
      store_->load(accountId, encryption::ListKind::ACCOUNT, request.listId, request.incarnation);
  if (!stored && !request.anchor && !request.fromGenesis) return {ListSync::UNANCHORED, std::nullopt, false};
  if (stored && stored->status == StoredListStatus::CONFLICT) return {ListSync::CONFLICT, std::nullopt, false};
  const std::optional<ServerListHeads> heads = lists_->headsUnlessDeparted(accountId, request.listId);
  if (!heads) return formerMemberChain(accountId, request, stored);
  return syncServed(accountId, request, stored, *heads);
}

// Fetches after 0 for a genesis request, otherwise after the seq that resumeSeq picks from the
// stored head, the anchor and the server's head. Without a stored list there is nothing to compare
// with, so the answer counts as an extension. A higher incarnation is only reported; the fetch
// stays within the requested one.
AccountChainSync::ServedAccount AccountChainSync::readServed(const std::string& accountId, const ChainRequest& request,
                                                             const std::optional<StoredList>& stored,
                                                             const ServerListHeads& heads) {
  ServedAccount result;
  const std::optional<Head> highest = heads.maximum();
  result.serverHasHigherIncarnation = highest && highest->incarnation > request.incarnation;
  result.head = heads.at(request.incarnation);
  const std::uint64_t after =
      request.fromGenesis
          ? 0
          : resumeSeq(stored ? std::optional<Head>(stored->head) : std::nullopt, request.anchor, result.head);
  result.versions = lists_->fetch(accountId, encryption::ListKind::ACCOUNT, request.listId, request.incarnation, after);
  result.served = stored ? lists_->served(*stored, result.head, result.versions) : Served::EXTENSION;
  return result;
}

void AccountChainSync::markConflict(const std::string& accountId, const StoredList& stored,
                                    const std::optional<Head>& serverHead) {
  writer_->markConflict(accountId, stored, serverHead ? serverHead->hash : ListWriter::ZERO_HASH());
}

ChainResult AccountChainSync::syncServed(const std::string& accountId, const ChainRequest& request,
                                         const std::optional<StoredList>& stored, const ServerListHeads& heads) {
  const ServedAccount served = readServed(accountId, request, stored, heads);
  const bool higher = served.serverHasHigherIncarnation;
  if (served.served == Served::ROLLBACK || served.served == Served::FORK) {
    // Only a stored list can be rolled back or forked.
    if (stored) markConflict(accountId, *stored, served.head);
    return {ListSync::CONFLICT, std::nullopt, higher};
  }
  const bool lagging = served.served == Served::BEHIND && stored;
  std::vector<SignedVersion> versions;
  if (lagging) {
    // The server's copy ends early, so stored bodies above its last version complete the chain.
    // With served seqs 1 to 3 and stored bodies 2 to 5, lastFetched is 3 and bodies 4 and 5 are
    // added; with nothing served it is 0. The last served version is taken as the highest.
    const std::uint64_t lastFetched = served.versions.empty() ? 0 : codec_.link(served.versions.back()).seq;
    versions = served.versions;
    for (const auto& body : stored->bodies) {
      if (codec_.link(body).seq > lastFetched) versions.push_back(body);
    }
  } else if (!served.versions.empty()) {
    versions = served.versions;
  } else if (stored) {
    versions = stored->bodies;
  }
  std::optional<AccountChain> chain = buildOrMarkConflict(accountId, request, stored, versions, served.head);
  if (!chain) return {ListSync::CONFLICT, std::nullopt, higher};
  // The stored list is ahead of the server here, so nothing is persisted. The result of heal
  // decides between CURRENT and BEHIND, and the chain is returned either way.
  if (lagging) {
    const bool healed = lists_->heal(accountId, *stored, served.head);
    return {healed ? ListSync::CURRENT : ListSync::BEHIND, std::move(chain), higher};
  }
  persistNewer(accountId, request.listId, stored, versions, *chain);
  return {ListSync::CURRENT, std::move(chain), higher};
}

// The request's anchor wins over the stored head. Only RecipientListException becomes a conflict,
// and the mark needs a stored list, so without one the conflict is returned but not remembered.
// Other failures pass, such as the error for an empty version list.
std::optional<AccountChain> AccountChainSync::buildOrMarkConflict(const std::string& accountId,
                                                                  const ChainRequest& request,
                                                                  const std::optional<StoredList>& stored,
                                                                  const std::vector<SignedVersion>& versions,
                                                                  const std::optional<Head>& serverHead) {
  const std::optional<Head> anchor = request.anchor ? request.anchor : stored ? std::optional<Head>(stored->head)
                                                                              : std::nullopt;
  try {
    return buildAccountChain(*this, versions, anchor, request.fromGenesis, request.familyRunner);
  } catch (const RecipientListException&) {
    if (stored) markConflict(accountId, *stored, serverHead);
    return std::nullopt;
  }
}

void AccountChainSync::persistNewer(const std::string& accountId, const ListBytes& listId,
                                    const std::optional<StoredList>& stored, const std::vector<SignedVersion>& versions,
                                    const AccountChain& chain) {
  const Head tip = chain.latest().head;
  // An equal seq is nothing new either, so an unchanged list causes no write and no notice.
  if (stored && !(stored->head.seq < tip.seq)) return;
  // By seq, the first of each seq kept: a stored body wins over a served one.
  std::map<std::uint64_t, SignedVersion> bySeq;
  if (stored) {
    for (const auto& body : stored->bodies) bySeq.emplace(codec_.link(body).seq, body);
  }
  for (const auto& version : versions) bySeq.emplace(codec_.link(version).seq, version);
  std::vector<SignedVersion> all;
  std::vector<Head> headsOf;
  for (const auto& [seq, version] : bySeq) {
    const encryption::Link link = codec_.link(version);
    all.push_back(version);
    headsOf.push_back(Head{link.incarnation, link.seq, link.hash});
  }

  // Without a stored list there is no earlier known state to compare with, so a first sync gives
  // no notices.
  if (stored && notices_) {
    std::vector<RecipientNotice> notices;
    // Starts at 1 because a notice compares a version with the one before it. With the stored head
    // at seq 4 and the tip at 6, versions 5 and 6 can give notices, while version 4 only supplies
    // the state before 5.
    for (std::size_t i = 1; i < all.size(); ++i) {
      const Head& head = headsOf[i];
      if (!(head.seq > stored->head.seq && head.seq <= tip.seq)) continue;
      const auto before = chain.stateAt(headsOf[i - 1]);
      const auto after = chain.stateAt(head);
      if (!before || !after) continue;
      const encryption::Body body = codec_.decode(all[i].body.view());
      const std::optional<NoticeChange> change = noticeChangeFor(body.change);
      if (!change) continue;
      std::optional<ListBytes> subject;
      // An added key is in the state after and not in the one before; a removed key is the
      // reverse. Other changes keep no subject key.
      if (*change == NoticeChange::DEVICE_ADD) subject = singleDifference(*after, *before);
      if (*change == NoticeChange::DEVICE_REMOVE) subject = singleDifference(*before, *after);
      RecipientNotice notice = noticeFor(body, *change);
      notice.subjectAccount = model::uuidFromBytes(body.listId.view());
      notice.signerAccount = notice.subjectAccount;
      notice.subjectKeyId = subject ? std::optional<std::string>(model::uuidFromBytes(subject->view())) : std::nullopt;
      notice.signerKeyId = model::uuidFromBytes(body.signerKeyId.view());
      notice.signedWithRecovery = body.signerKind == encryption::SignerKind::RECOVERY;
      notices.push_back(std::move(notice));
    }
    // Put before the persist below: once the stored head has reached the tip, the early return
    // above skips these versions, so notices lost to a failed put would not be built again.
    notices_->put(accountId, notices);
  }

  std::vector<SignedVersion> upToTip;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (headsOf[i].seq <= tip.seq) upToTip.push_back(all[i]);
  }
  writer_->persist(accountId, encryption::ListKind::ACCOUNT, listId, upToTip);
}

// With no server heads to classify the answer, fetched and stored versions are compared directly,
// and two different hashes at one seq are a conflict. That conflict is only returned, not marked
// on the stored list, and a chain that builds is not persisted.
ChainResult AccountChainSync::formerMemberChain(const std::string& accountId, const ChainRequest& request,
                                                const std::optional<StoredList>& stored) {
  const std::uint64_t after =
      request.fromGenesis ? 0 : resumeSeq(stored ? std::optional<Head>(stored->head) : std::nullopt, request.anchor,
                                          std::nullopt);
  const std::vector<SignedVersion> fetched =
      lists_->fetch(accountId, encryption::ListKind::ACCOUNT, request.listId, request.incarnation, after);
  std::map<std::uint64_t, SignedVersion> storedBySeq;
  if (stored) {
    for (const auto& body : stored->bodies) storedBySeq.emplace(codec_.link(body).seq, body);
  }
  std::map<std::uint64_t, SignedVersion> merged;
  for (const auto& version : fetched) {
    const std::uint64_t seq = codec_.link(version).seq;
    if (auto same = storedBySeq.find(seq); same != storedBySeq.end() && codec_.hash(same->second) != codec_.hash(version)) {
      return {ListSync::CONFLICT, std::nullopt, false};
    }
    merged.emplace(seq, version);
  }
  for (const auto& [seq, body] : storedBySeq) merged.emplace(seq, body);
  // An empty list could make buildAccountChain throw IllegalArgumentError, which the catch below
  // does not take.
  if (merged.empty()) return {ListSync::CONFLICT, std::nullopt, false};
  std::vector<SignedVersion> versions;
  for (const auto& [seq, version] : merged) versions.push_back(version);
  const std::optional<Head> anchor = request.anchor ? request.anchor : stored ? std::optional<Head>(stored->head)
                                                                              : std::nullopt;
  try {
    return {ListSync::CURRENT, buildAccountChain(*this, versions, anchor, request.fromGenesis, request.familyRunner),
            false};
  } catch (const RecipientListException&) {
    return {ListSync::CONFLICT, std::nullopt, false};
  }
}

// Versions must be in ascending order, since each one extends the chain built so far. With
// versions 3 to 6 and an anchor at seq 4, version 3 is ignored, 4 is checked against the anchor,
// and 5 and 6 extend it. A genesis request ignores the anchor and starts at the first version.
AccountChain buildAccountChain(const AccountChainSync& sync, const std::vector<SignedVersion>& versions,
                               const std::optional<Head>& anchor, bool fromGenesis,
                               const std::optional<encryption::RunnerEntry>& familyRunner) {
  const encryption::RecipientListVerifier& verifier = sync.verifier();
  std::size_t next = 0;
  std::optional<AccountChain> chain;
  if (!fromGenesis && anchor) {
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < versions.size() && !at; ++i) {
      if (sync.codec().link(versions[i]).seq == anchor->seq) at = i;
    }
    // Counts as a fault of the list, so both callers report a conflict when the anchor's own
    // version is not among those given.
    if (!at) throw RecipientListException(encryption::ListError::ANCHOR_MISMATCH);
    chain = verifier.anchorChain(versions[*at], *anchor);
    next = *at + 1;
  } else {
    // Not a list fault: the caller asked to build from nothing.
    if (versions.empty()) throw platform::IllegalArgumentError("Failed requirement.");
    chain = verifier.genesisChain(versions.front(), familyRunner);
    next = 1;
  }
  for (; next < versions.size(); ++next) chain = verifier.extendChain(*chain, versions[next], familyRunner);
  return std::move(*chain);
}

}  // namespace vorla::family
