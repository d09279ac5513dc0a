/*
 * Reads a list from the server page by page, compares the served run with the kept one by the
 * links of both, and appends kept versions the server lacks. resumeSeq yields a position that
 * fetch can take as afterSeq, and fetch's result is what served classifies. heal works from the
 * stored bodies and the server's head instead. Positions in server replies are checked against the
 * decoded versions, and a mismatch ends in ListProtocolException.
 */
#include "shared/family/lists/server_lists.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "shared/model/account_access.hpp"

namespace vorla::family {

namespace {

// An exception without a reason matches nothing, so callers rethrow it.
bool isReason(const model::AccountRpcException& e, std::string_view reason) {
  return e.reason().has_value() && *e.reason() == reason;
}

// The server moved meanwhile: another writer won, which heal leaves to the next sync.
bool isRaceLost(const model::AccountRpcException& e) {
  return isReason(e, "list_position_taken") || isReason(e, "list_head_changed");
}

}  // namespace

std::optional<ServerListHeads> ServerLists::headsUnlessDeparted(const std::string& accountId,
                                                                const ListBytes& listId) {
  try {
    return backend_->heads(accountId, ListKind::ACCOUNT, listId);
  } catch (const model::AccountRpcException& e) {
    // Only this refusal means departure; other failures pass on, so an outage is not mistaken for
    // having left.
    if (isReason(e, "list_access_denied")) return std::nullopt;
    throw;
  }
}

std::vector<SignedVersion> ServerLists::fetch(const std::string& accountId, ListKind kind, const ListBytes& listId,
                                              std::uint32_t incarnation, std::uint64_t afterSeq) {
  // Example: after 4, a page with 5 to 7 and head 9 sets the next position to 7; a page with 8 and
  // 9 then reaches the head and ends the loop.
  std::vector<SignedVersion> result;
  std::uint64_t after = afterSeq;
  for (;;) {
    // The backend takes a signed position; an unsigned one beyond it cannot name a version.
    if (after > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) throw ListProtocolException();
    const std::optional<ServerListPage> page =
        backend_->page(accountId, kind, listId, incarnation, static_cast<std::int64_t>(after));
    if (!page) return result;
    for (const auto& [seq, version] : page->versions) {
      const encryption::Link link = codec_.link(version);
      if (link.seq != seq || link.incarnation != incarnation) throw ListProtocolException();
      result.push_back(version);
    }
    // The cap also ends the loop if the server keeps repeating a page, since each further round
    // adds at least one version.
    if (result.size() > MAX_FETCHED) throw ListProtocolException();
    if (page->versions.empty()) return result;
    const std::uint64_t last = page->versions.back().first;
    if (!(last < static_cast<std::uint64_t>(page->headSeq))) return result;
    after = last;
  }
}

encryption::Served ServerLists::served(const StoredList& stored, const std::optional<Head>& serverHead,
                                       const std::vector<SignedVersion>& fetched) const {
  if (!serverHead) {
    // With nothing on the server, a kept run starting at seq 1 is complete and can be appended
    // again in full, so the server is merely behind. A run starting later cannot rebuild the list.
    return codec_.link(stored.bodies.front()).seq == 1 ? encryption::Served::BEHIND : encryption::Served::ROLLBACK;
  }
  std::vector<encryption::Link> kept;
  for (const auto& body : stored.bodies) kept.push_back(codec_.link(body));
  std::vector<encryption::Link> served;
  for (const auto& version : fetched) served.push_back(codec_.link(version));
  return encryption::classify(kept, served);
}

bool ServerLists::heal(const std::string& accountId, const StoredList& stored, const std::optional<Head>& serverHead) {
  std::vector<SignedVersion> missing;
  if (!serverHead) {
    missing = stored.bodies;
  } else {
    // Yields the kept versions after the server's head, or none when the kept run does not connect
    // to it.
    auto after = encryption::reappend(codec_, stored.bodies, *serverHead);
    if (!after) return false;
    missing = std::move(*after);
  }
  try {
    // Versions go up in chain order. A lost race may leave some of them appended, and false is
    // returned without reading the heads.
    for (const auto& version : missing) backend_->append(accountId, version);
  } catch (const model::AccountRpcException& e) {
    if (isRaceLost(e)) return false;
    throw;
  }
  // The heads are read again because successful appends alone do not prove that the server now
  // stands at the stored head.
  const ServerListHeads heads = backend_->heads(accountId, stored.kind, stored.listId);
  return heads.at(stored.head.incarnation) == stored.head;
}

std::uint64_t resumeSeq(const std::optional<Head>& first, const std::optional<Head>& second,
                        const std::optional<Head>& third) {
  std::optional<std::uint64_t> lowest;
  // Pointers avoid copying the heads. Heads at 7 and 5 with the third absent give 4, so version 5
  // is served again.
  for (const auto* head : std::array{&first, &second, &third}) {
    if (!*head) continue;
    if (!lowest || (*head)->seq < *lowest) lowest = (*head)->seq;
  }
  if (!lowest) return 0;
  if (*lowest == 0) throw ListProtocolException();
  return *lowest - 1;
}

}  // namespace vorla::family
