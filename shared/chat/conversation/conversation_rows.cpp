// Rows of the list, their order, pages of rows and the read entry points.

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "shared/chat/conversation/conversation_list_repo.hpp"
#include "shared/chat/conversation/conversation_row_order.hpp"

namespace vorla::chat {

std::vector<ConversationListRepo::Row> ConversationListRepo::rows(const Projection& snapshot) {
  // Builds new row objects each time, with no reuse from an earlier list.
  return ConversationRowOrder::sorted(snapshot.entries);
}

platform::SharedVector<ConversationListRepo::Row> ConversationListRepo::page(const platform::SharedVector<Row>& rows,
                                                                             std::int32_t limit) {
  using Element = platform::SharedVector<Row>::Element;
  // Collects pointers to the rows, not copies, so a page holds the very same objects as the list.
  // With 2 pinned and 5 unpinned rows, a limit of 3 gives 5 rows, since pinned ones do not count.
  std::vector<Element> result;
  result.reserve(rows.size());
  rows.forEachElement([&](const Element& row) {
    if (row->pinnedAt) result.push_back(row);
  });
  std::int32_t taken = 0;
  rows.forEachElement([&](const Element& row) {
    if (row->pinnedAt || taken == limit) return;
    result.push_back(row);
    ++taken;
  });
  // When every row fits and the order is unchanged, the list itself is returned, so the page
  // shares its values. The order is checked because moving pinned rows to the front could have
  // changed it.
  if (result.size() == rows.size()) {
    bool same = true;
    std::size_t place = 0;
    rows.forEachElement([&](const Element& row) { same = same && row == result[place++]; });
    if (same) return rows;
  }
  return platform::SharedVector<Row>(std::move(result));
}

platform::Flow<platform::SharedVector<ConversationListRepo::Row>> ConversationListRepo::observeConversationPage(
    std::int32_t limit) const {
  if (limit <= 0) throw platform::IllegalArgumentError("Failed requirement.");
  return platform::map(conversations_.asFlow(),
                       [limit](const platform::SharedVector<Row>& shown) { return page(shown, limit); });
}

std::vector<ConversationListRepo::Row> ConversationListRepo::fetchConversations() {
  // Waits before taking `readMutex_`, so that a long wait does not hold up other readers or
  // `readMark`.
  awaitUnlock_();
  return readMutex_.withLock([&] { return readLocked(requireSpaceReady()); });
}

std::int64_t ConversationListRepo::readMark() {
  return readMutex_.withLock([&] { return readSerial_; });
}

std::vector<ConversationListRepo::Row> ConversationListRepo::fetchConversationsUnlessReadSince(std::int64_t mark) {
  awaitUnlock_();
  return readMutex_.withLock([&] {
    auto owner = requireSpaceReady();
    // With a mark of 4, a later read of the same owner numbered 5 is enough and the held rows are
    // returned; one numbered 4, or a read for another owner, leads to a new read.
    if (lastRead_ && lastRead_->first == owner && lastRead_->second > mark) {
      // `stateMutex_` is taken while `readMutex_` is held. Taking the two in the opposite order
      // elsewhere could deadlock.
      return stateMutex_.withLock([&] { return rows(projectionFor(owner)); });
    }
    return readLocked(owner);
  });
}

}  // namespace vorla::chat
