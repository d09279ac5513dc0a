#include "shared/chat/search/chat_search_index.hpp"

#include <unordered_map>
#include <unordered_set>

#include "platform/async/scope.hpp"
#include "platform/text/search.hpp"
#include "shared/persistence/space_cache_dao.hpp"
#include "shared/persistence/store/vorla_store.hpp"

namespace vorla::chat {

RoomChatSearchIndex::RoomChatSearchIndex(std::shared_ptr<persistence::IStoreManager> storeManager,
                                         std::shared_ptr<platform::Dispatcher> dispatcher, IsReadable isReadable)
    : storeManager_(std::move(storeManager)),
      dispatcher_(dispatcher ? std::move(dispatcher) : platform::Dispatchers::defaultDispatcher()),
      isReadable_(std::move(isReadable)) {}

void RoomChatSearchIndex::clearLocked() {
  entries_.clear();
  heldStore_.reset();
  watermark_ = 0;
}

std::vector<RoomChatSearchIndex::Entry> RoomChatSearchIndex::refresh() {
  return mutex_.withLock([&]() -> std::vector<Entry> {
    auto store = storeManager_->awaitActiveStore();
    if (!isReadable_(*store)) {
      clearLocked();
      return {};
    }
    if (store != heldStore_) {
      heldStore_ = store;
      watermark_ = 0;
      entries_.clear();
    }
    auto changed = store->messageDao().getSearchableTextEvents(watermark_ - 1, MAX_TEXT_EVENT_BYTES);
    for (auto& event : changed) {
      auto updatedAt = event.updatedAt;
      entries_.put(event.eventId, Entry{std::move(event.messageId), std::move(event.conversationId),
                                        std::move(event.role), event.createdAt, std::move(event.text)});
      if (updatedAt > watermark_) watermark_ = updatedAt;
    }
    auto ids = store->database().spaceCacheDao().eventIds();
    std::unordered_set<std::string> present(ids.begin(), ids.end());
    std::vector<std::string> gone;
    for (const auto& [eventId, entry] : entries_) {
      if (!present.contains(eventId)) gone.push_back(eventId);
    }
    for (const auto& eventId : gone) entries_.erase(eventId);

    if (storeManager_->activeStore().value() != store || !isReadable_(*store)) {
      // The store changed or was locked while it was being read.
      entries_.clear();
      watermark_ = 0;
      return {};
    }
    std::vector<Entry> result;
    result.reserve(entries_.size());
    for (const auto& [eventId, entry] : entries_) result.push_back(entry);
    return result;
  });
}

void RoomChatSearchIndex::prepare() {
  platform::withDispatcher(dispatcher_, [&] { refresh(); });
}

std::vector<ChatTextMatch> RoomChatSearchIndex::findMessages(const std::vector<std::string>& terms) {
  if (terms.empty()) return {};
  return platform::withDispatcher(dispatcher_, [&] {
    auto entries = refresh();
    // One message per id, in order of first appearance; a reply streamed as several text
    // events is one message.
    std::vector<ChatTextMatch> messages;
    std::unordered_map<std::string, std::size_t> at;
    for (auto& entry : entries) {
      auto found = at.find(entry.messageId);
      if (found == at.end()) {
        at.emplace(entry.messageId, messages.size());
        messages.push_back(ChatTextMatch{std::move(entry.messageId), std::move(entry.conversationId),
                                         std::move(entry.role), entry.createdAt, std::move(entry.text)});
      } else {
        auto& message = messages[found->second];
        message.text += "\n\n";
        message.text += entry.text;
      }
    }
    std::vector<ChatTextMatch> matches;
    for (auto& message : messages) {
      for (const auto& term : terms) {
        if (platform::containsIgnoringCaseAndDiacritics(message.text, term)) {
          matches.push_back(std::move(message));
          break;
        }
      }
    }
    return matches;
  });
}

void RoomChatSearchIndex::release() {
  mutex_.withLock([&] { clearLocked(); });
}

}  // namespace vorla::chat
