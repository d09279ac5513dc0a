// Rows of the list, their order, pages of rows and the read entry points.

#include <algorithm>
#include <limits>
#include <numeric>

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/utf16.hpp"
#include "shared/chat/conversation/conversation_list_repo.hpp"
#include "shared/model/presentation/timestamps.hpp"

namespace vorla::chat {

std::vector<ConversationListRepo::Row> ConversationListRepo::rows(const Projection& snapshot) {
  struct Key {
    std::int64_t pinned;
    std::int64_t activity;
  };
  const auto& entries = snapshot.entries;
  std::vector<Key> keys;
  keys.reserve(entries.size());
  for (const auto& entry : entries) {
    const auto& row = entry.row;
    // An unreadable time counts as 0: a bad pin time still pins.
    keys.push_back({row.pinnedAt ? model::parseTimestampMillis(*row.pinnedAt)
                                 : std::numeric_limits<std::int64_t>::min(),
                    model::parseTimestampMillis(row.lastActivityAt)});
  }
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (keys[a].pinned != keys[b].pinned) return keys[a].pinned > keys[b].pinned;
    if (keys[a].activity != keys[b].activity) return keys[a].activity > keys[b].activity;
    return platform::compareUtf16(entries[a].row.id, entries[b].row.id) < 0;
  });
  std::vector<Row> sorted;
  sorted.reserve(entries.size());
  for (auto index : order) {
    sorted.push_back(entries[index].row);
    sorted.back().isShared = entries[index].shared;
  }
  return sorted;
}

std::vector<ConversationListRepo::Row> ConversationListRepo::page(const std::vector<Row>& rows, std::int32_t limit) {
  std::vector<Row> result;
  for (const auto& row : rows) {
    if (row.pinnedAt) result.push_back(row);
  }
  std::int32_t taken = 0;
  for (const auto& row : rows) {
    if (row.pinnedAt) continue;
    if (taken == limit) break;
    result.push_back(row);
    ++taken;
  }
  return result;
}

platform::Flow<std::vector<ConversationListRepo::Row>> ConversationListRepo::observeConversationPage(
    std::int32_t limit) const {
  if (limit <= 0) throw platform::IllegalArgumentError("Failed requirement.");
  return platform::map(conversations_.asFlow(), [limit](const std::vector<Row>& shown) { return page(shown, limit); });
}

std::vector<ConversationListRepo::Row> ConversationListRepo::fetchConversations() {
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
    if (lastRead_ && lastRead_->first == owner && lastRead_->second > mark) {
      return stateMutex_.withLock([&] { return rows(projectionFor(owner)); });
    }
    return readLocked(owner);
  });
}

}  // namespace vorla::chat
