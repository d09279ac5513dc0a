/*
 * Saves verified versions as an account's anchored list, or marks a stored list as conflicting.
 * Both paths write through the shared store first. persist then removes the queued operations its
 * new head covers, and markConflict then records a notice if a notice store was given.
 */
#include "shared/family/lists/list_writer.hpp"

#include <fmt/format.h>

#include "platform/core/errors.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

using encryption::ListBytes;
using encryption::SignedVersion;

const ListBytes& ListWriter::ZERO_HASH() {
  static const ListBytes zero = ListBytes::zero(32);
  return zero;
}

void ListWriter::persist(const std::string& accountId, encryption::ListKind kind, const ListBytes& listId,
                         const std::vector<SignedVersion>& versions) {
  if (versions.empty()) throw platform::IllegalArgumentError("Failed requirement.");
  // With 20 versions keep is 16, so the oldest four bodies are dropped and bodies.back() is still
  // the newest.
  const std::size_t keep = std::min(versions.size(), StoredList::MAX_BODIES);
  std::vector<SignedVersion> bodies(versions.end() - static_cast<std::ptrdiff_t>(keep), versions.end());
  const encryption::Link newest = codec_.link(bodies.back());
  // Genesis is known only when the caller handed the version at seq 1 itself, even when it
  // falls outside the 16 kept.
  std::optional<ListBytes> genesis;
  if (codec_.link(versions.front()).seq == 1) genesis = codec_.hash(versions.front());
  const encryption::Head head{newest.incarnation, newest.seq, newest.hash};
  store_->save(accountId, StoredList(kind, listId, head, StoredListStatus::ANCHORED, std::nullopt, std::move(bodies),
                                     std::move(genesis)));

  std::vector<SignedVersion> settled;
  for (const auto& operation : store_->pending(accountId)) {
    if (operation.kind != kind || operation.listId != listId || operation.incarnation != newest.incarnation) continue;
    // With a new head at seq 7, queued versions 6 and 7 are settled and 8 stays queued.
    if (codec_.link(operation.version).seq <= newest.seq) settled.push_back(operation.version);
  }
  for (const auto& version : settled) store_->removePending(accountId, version);
}

void ListWriter::markConflict(const std::string& accountId, const StoredList& stored, const ListBytes& conflictHash) {
  store_->save(accountId, StoredList(stored.kind, stored.listId, stored.head, StoredListStatus::CONFLICT, conflictHash,
                                     stored.bodies, stored.genesis));
  if (!notices_) return;
  // The kind alone does not decide: an account list stored for another member is reported as a
  // family conflict.
  const bool ownList =
      stored.kind == encryption::ListKind::ACCOUNT && stored.listId == ListBytes(model::uuidToBytes(accountId));
  const NoticeChange change = ownList ? NoticeChange::CONFLICT_PERSONAL : NoticeChange::CONFLICT_FAMILY;
  // The key leaves out the conflict hash, so repeated conflicts within one incarnation share a
  // key.
  const std::string key = fmt::format("{}:{}:{}", static_cast<int>(encryption::code(stored.kind)),
                                      stored.listId.toText(), stored.head.incarnation);
  notices_->put(accountId, {listNotice(change, key)});
}

}  // namespace vorla::family
