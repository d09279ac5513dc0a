/*
 * Searches message text from an in-memory copy of the active store's text events. Each search
 * first runs refresh(), which under mutex_ takes in changed events, drops vanished ones and
 * returns a list of shared entries; matching then uses that list with the mutex released.
 * heldStore_, watermark_ and entries_ describe one store and have to stay in step.
 */
#include "shared/chat/search/chat_search_index.hpp"

#include <algorithm>
#include <string_view>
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

// Call with mutex_ held. A watermark left over from another store would hide that store's older
// events.
void RoomChatSearchIndex::clearLocked() {
  entries_.clear();
  heldStore_.reset();
  watermark_ = 0;
}

// Entries are immutable and an update puts a new object in the map, so a caller can go on reading
// its list while another refresh runs.
std::vector<RoomChatSearchIndex::EntryPtr> RoomChatSearchIndex::refresh() {
  return mutex_.withLock([&]() -> std::vector<EntryPtr> {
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
    // Asks from one below the highest time seen, so that an event written later with that same
    // time is not missed: a watermark of 500 asks from 499. An event read twice just replaces its
    // entry.
    auto changed = store->messageDao().getSearchableTextEvents(watermark_ - 1, MAX_TEXT_EVENT_BYTES);
    for (auto& event : changed) {
      auto updatedAt = event.updatedAt;
      // Has to come before the text is moved into the entry below.
      std::string form = platform::looseSearchForm(event.text);
      entries_.put(event.eventId,
                   std::make_shared<const Entry>(Entry{std::move(event.messageId), std::move(event.conversationId),
                                                       std::move(event.role), event.createdAt, std::move(event.text),
                                                       std::move(form)}));
      if (updatedAt > watermark_) watermark_ = updatedAt;
    }
    // A deleted event does not show up among the changed ones, so deletions are found by comparing
    // with the full list of ids.
    auto ids = store->database().spaceCacheDao().eventIds();
    std::unordered_set<std::string> present(ids.begin(), ids.end());
    std::vector<std::string> gone;
    for (const auto& [eventId, entry] : entries_) {
      if (!present.contains(eventId)) gone.push_back(eventId);
    }
    // Erased in a second pass, so that the map is not changed while it is being iterated.
    for (const auto& eventId : gone) entries_.erase(eventId);

    if (storeManager_->activeStore().value() != store || !isReadable_(*store)) {
      // The store changed or was locked while it was being read.
      entries_.clear();
      // With no entries and a watermark of 0, the next refresh reads everything again, even if
      // heldStore_ is still the same store.
      watermark_ = 0;
      return {};
    }
    std::vector<EntryPtr> result;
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
    // Has to live until the matches are built: the Entry pointers and the string_view keys below
    // point into these entries.
    const std::vector<EntryPtr> entries = refresh();
    std::vector<std::string> forms;
    for (const auto& term : terms) forms.push_back(platform::looseSearchForm(term));
    // One message per id, in order of first appearance; a reply streamed as several text
    // events is one message, its texts joined by a blank line.
    std::vector<std::vector<const Entry*>> messages;
    std::unordered_map<std::string_view, std::size_t> at;
    for (const auto& entry : entries) {
      // The value is the message's index in `messages`. Events of m1, m2, m1 give two groups, m1
      // with two parts at 0 and m2 at 1.
      const auto [found, added] = at.try_emplace(entry->messageId, messages.size());
      if (added) messages.emplace_back();
      messages[found->second].push_back(entry.get());
    }
    std::vector<ChatTextMatch> matches;
    std::string joined;
    for (const auto& parts : messages) {
      std::string_view form = parts.front()->form;
      if (parts.size() > 1) {
        // The forms joined as the texts are: a blank line folds to itself.
        joined.clear();
        for (const Entry* part : parts) {
          if (part != parts.front()) joined += "\n\n";
          joined += part->form;
        }
        // A view into `joined`, valid only until the next message of several parts clears it.
        form = joined;
      }
      const bool hit = std::any_of(forms.begin(), forms.end(),
                                   [&](const std::string& term) { return platform::looseFormContains(form, term); });
      if (!hit) continue;
      // Role and creation time are those of the message's first event in index order.
      const Entry& first = *parts.front();
      ChatTextMatch match{first.messageId, first.conversationId, first.role, first.createdAt, first.text};
      for (std::size_t i = 1; i < parts.size(); ++i) {
        match.text += "\n\n";
        match.text += parts[i]->text;
      }
      matches.push_back(std::move(match));
    }
    return matches;
  });
}

void RoomChatSearchIndex::release() {
  // A search already past refresh() holds its own references and finishes with them.
  mutex_.withLock([&] { clearLocked(); });
}

}  // namespace vorla::chat
