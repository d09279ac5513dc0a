// After the first load of a live owner: make the local history cache hold every page of
// every listed conversation, one conversation and one page at a time.

#include "platform/core/errors.hpp"
#include "shared/chat/conversation/conversation_list_repo.hpp"

namespace vorla::chat {

void ConversationListRepo::backfill(const OwnerPtr& owner) {
  if (!history_) return;
  auto snapshot = stateMutex_.withLock([&] { return projectionFor(owner); });
  if (!snapshot.access) throw platform::IllegalArgumentError("Required value was null.");
  for (const auto& entry : snapshot.entries) {
    requireOwner(owner);
    backfillConversation(*history_, *snapshot.access, entry, owner);
  }
}

void ConversationListRepo::backfillConversation(space::IConversationHistory& history,
                                                const space::ConversationHistoryAccess& access, const Entry& entry,
                                                const OwnerPtr& owner) {
  if (holdsWholeConversation(history, access, entry)) return;
  const auto& id = entry.row.id;
  auto current = history.page(id, std::nullopt);
  if (current.access != access) throw platform::IllegalStateError("Check failed.");
  while (current.snapshot.messageOffset >= 1) {
    requireOwner(owner);
    auto position = current.snapshot.messageOffset;
    auto previous = history.cachedPage(access, id, position);
    if (!previous || previous->snapshot.revision != current.snapshot.revision) previous = history.page(id, position);
    if (previous->access != access) throw platform::IllegalStateError("Check failed.");
    // A previous page must start earlier, or the walk would never reach the first message.
    if (previous->snapshot.messageOffset >= position) throw platform::IllegalStateError("Check failed.");
    current = std::move(*previous);
  }
}

bool ConversationListRepo::holdsWholeConversation(space::IConversationHistory& history,
                                                  const space::ConversationHistoryAccess& access, const Entry& entry) {
  if (!entry.recordRevision) return false;
  const auto& id = entry.row.id;
  auto current = history.cachedPage(access, id, std::nullopt);
  if (!current) return false;
  if (current->rootRecordRevision != entry.recordRevision || current->access != access ||
      current->snapshot.nextMessageOffset != current->totalMessages)
    return false;
  while (current->snapshot.messageOffset >= 1) {
    auto position = current->snapshot.messageOffset;
    auto previous = history.cachedPage(access, id, position);
    if (!previous || previous->snapshot.revision != current->snapshot.revision) return false;
    // A cached page that does not start earlier cannot complete the conversation.
    if (previous->snapshot.messageOffset >= position) return false;
    current = std::move(previous);
  }
  return true;
}

}  // namespace vorla::chat
