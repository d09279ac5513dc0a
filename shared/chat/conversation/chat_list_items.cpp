/*
 * Turns conversation rows into chat-list items, one by one or for a whole list. chatListItem
 * copies and parses the row's fields, then hands the parsed activity time to activityOf, which
 * picks a single activity by a fixed order of precedence and consults the read markers only near
 * its end. Both list overloads share one template, so they cannot drift apart.
 */
#include "shared/chat/conversation/chat_list_items.hpp"

#include "shared/model/presentation/timestamps.hpp"

namespace vorla::chat {

namespace {

using model::ThreadActivity;
using model::ThreadTurnState;

// Without a row revision or read markers nothing can be shown as unseen, so the row counts as
// seen.
bool isSeen(const model::dto::ConversationListRow& row, const ActivityInputs& inputs, std::int64_t lastActivityAt) {
  if (!row.revision || !inputs.read) return true;
  return !inputs.read->isUnseen(row.id, *row.revision, lastActivityAt);
}

// The order of the tests decides: a reply in progress on this device outranks an undelivered
// command, which outranks the row's own turn state. A row that is GENERATING but also undelivered
// therefore yields NEEDS_YOU.
ThreadActivity activityOf(const model::dto::ConversationListRow& row, const ActivityInputs& inputs,
                          std::int64_t lastActivityAt) {
  if (inputs.replying.contains(row.id)) return ThreadActivity::REPLYING;
  if (inputs.undelivered.contains(row.id)) return ThreadActivity::NEEDS_YOU;
  if (row.turnState == ThreadTurnState::GENERATING) return ThreadActivity::REPLYING;
  if (row.turnState == ThreadTurnState::AWAITING_REVIEW) {
    return row.turnIsMine ? ThreadActivity::NEEDS_YOU : ThreadActivity::IDLE;
  }
  // A failed turn of one's own asks for attention only until it has been seen; after that it is
  // IDLE like any other seen row.
  if (isSeen(row, inputs, lastActivityAt)) return ThreadActivity::IDLE;
  if (row.turnState == ThreadTurnState::FAILED && row.turnIsMine) return ThreadActivity::NEEDS_YOU;
  return ThreadActivity::UNREAD;
}

}  // namespace

model::ChatListItem chatListItem(const model::dto::ConversationListRow& row, const ActivityInputs& inputs,
                                 platform::Instant now, const platform::TimeZone& zone) {
  model::ChatListItem item;
  item.id = row.id;
  item.name = model::plainConversationTitle(row.name);
  item.lastActivityAt = model::parseTimestampMillis(row.lastActivityAt);
  item.formattedLastActivity = model::formatCompactRelativeTime(item.lastActivityAt, now, zone);
  if (row.pinnedAt) {
    auto pinnedAt = model::parseTimestampMillis(*row.pinnedAt);
    // A pin time that parses to 0 leaves the item without a pin.
    if (pinnedAt != 0) item.pinnedAt = pinnedAt;
  }
  item.isShared = row.isShared;
  item.noteIds = row.noteIds;
  if (!row.isShared) {
    auto origin = inputs.agentOrigins.find(row.id);
    // An empty link id is copied too, which keeps "opened by an agent, link unclear" apart from
    // "no known origin".
    if (origin != inputs.agentOrigins.end()) item.agentLinkId = origin->second;
  }
  item.activity = activityOf(row, inputs, item.lastActivityAt);
  const bool mine = row.turnIsMine;
  // Narrower than REPLYING: someone else's GENERATING turn shows as replying without being my
  // turn.
  item.isMyTurn = inputs.replying.contains(row.id) || (mine && row.turnState == ThreadTurnState::GENERATING);
  item.isAwaitingMyReview = mine && row.turnState == ThreadTurnState::AWAITING_REVIEW;
  item.titleFollows = row.titleFollows;
  return item;
}

namespace {

template <class Rows>
std::vector<model::ChatListItem> itemsOf(const Rows& rows, const ActivityInputs& inputs) {
  std::vector<model::ChatListItem> items;
  items.reserve(rows.size());
  for (const auto& row : rows) {
    items.push_back(chatListItem(row, inputs, platform::systemWallClock().now(), platform::currentTimeZone()));
  }
  return items;
}

}  // namespace

std::vector<model::ChatListItem> chatListItems(const std::vector<model::dto::ConversationListRow>& rows,
                                               const ActivityInputs& inputs) {
  return itemsOf(rows, inputs);
}

std::vector<model::ChatListItem> chatListItems(const platform::SharedVector<model::dto::ConversationListRow>& rows,
                                               const ActivityInputs& inputs) {
  return itemsOf(rows, inputs);
}

}  // namespace vorla::chat
