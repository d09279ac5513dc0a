/*
 * Splits the listed chats into those replying for the user and those waiting for the user, and
 * publishes the bar and its flags in one state update. The tracked set links one call to the next:
 * a waiting chat is listed only if the call before kept it.
 */
#include "shared/sharedviewmodel/chat/thread_summary.hpp"

#include <algorithm>
#include <utility>

namespace vorla::sharedviewmodel {

namespace {

using model::ChatListItem;
using model::ThreadActivity;

using Rows = std::vector<const ChatListItem*>;

void sortNewestFirst(Rows& rows) {
  // Stable, so chats with equal times keep their listed order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ChatListItem* a, const ChatListItem* b) { return a->lastActivityAt > b->lastActivityAt; });
}

bool needsAttention(const ChatListItem& row) {
  return row.activity == ThreadActivity::UNREAD || row.activity == ThreadActivity::NEEDS_YOU;
}

}  // namespace

ThreadSummary::ThreadSummary(platform::MutableStateStream<ChatUiState> state) : state_(std::move(state)) {}

void ThreadSummary::showThreadSummary(const std::vector<ChatListItem>& rows) {
  Rows replying;
  Rows waiting;
  {
    std::lock_guard lock(mutex_);
    for (const auto& row : rows) {
      if (row.activity == ThreadActivity::REPLYING && row.isMyTurn) {
        replying.push_back(&row);
      } else if (tracked_.contains(row.id) && (row.activity == ThreadActivity::UNREAD || row.isAwaitingMyReview)) {
        // A chat that replies is listed once, among the replying ones.
        waiting.push_back(&row);
      }
    }
    // Rebuilt only after the loop above has read the previous set. A chat that replied in the last
    // call and is unread now stays; once it is neither, it drops out, and turning unread later
    // does not bring it back.
    tracked_.clear();
    for (const auto* row : replying) tracked_.insert(row->id);
    for (const auto* row : waiting) tracked_.insert(row->id);
  }
  sortNewestFirst(replying);
  sortNewestFirst(waiting);
  std::vector<ThreadBarStatus> shown;
  for (const auto* list : {&replying, &waiting}) {
    for (const auto* row : *list) {
      // Replying chats take the places first: two replying and two waiting show as two and one.
      // Chats cut off here are still tracked.
      if (shown.size() == MAX_SHOWN) break;
      shown.push_back(ThreadBarStatus{row->id, row->name, row->activity == ThreadActivity::REPLYING});
    }
  }
  state_.update([&](ChatUiState s) {
    const auto& shownId = s.rest().conversationId;
    s.editRest().threadsNeedAttention = std::any_of(rows.begin(), rows.end(), [&](const ChatListItem& row) {
      return needsAttention(row) && (!shownId || row.id != *shownId);
    });
    // Stays false for a new chat and for a shown chat that is not in the list.
    s.editRest().isListedTitleComing = false;
    if (shownId) {
      auto match = std::find_if(rows.begin(), rows.end(), [&](const ChatListItem& row) { return row.id == *shownId; });
      s.editRest().isListedTitleComing =
          match != rows.end() && (match->activity == ThreadActivity::REPLYING || match->titleFollows);
    }
    s.editRest().threadBarStatuses = shown;
    return s;
  });
}

std::set<std::string> ThreadSummary::tracked() const {
  std::lock_guard lock(mutex_);
  return tracked_;
}

}  // namespace vorla::sharedviewmodel
