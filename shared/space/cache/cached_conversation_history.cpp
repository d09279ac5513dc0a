/*
 * Puts a local cache and a small in-memory map around a remote conversation history. Pages read
 * from the remote, recorded or newly created are written to the cache, while listings go straight
 * to the remote. Most cache calls run through one wrapper that turns an ordinary failure into an
 * empty result. The map holds created pages until they are taken, or until a fetched or recorded
 * page of the same conversation replaces them.
 */
#include "shared/space/cache/cached_conversation_history.hpp"

#include <type_traits>
#include <utility>

#include "platform/core/errors.hpp"

namespace vorla::space {

CachedConversationHistory::CachedConversationHistory(std::shared_ptr<IConversationHistory> remote,
                                                     std::shared_ptr<IConversationCache> cache,
                                                     FailureSink onCacheFailure)
    : remote_(std::move(remote)), cache_(std::move(cache)), onCacheFailure_(std::move(onCacheFailure)) {}

// The work's result, or nothing after an ordinary failure was told. A work without a result
// gives `true` when it completed.
template <class F>
auto CachedConversationHistory::absorbed(F&& work) -> std::optional<decltype(work())> {
  try {
    return work();
  } catch (...) {
    std::exception_ptr failure = std::current_exception();
    if (!platform::isOrdinaryFailure(failure)) throw;
    // An empty sink is allowed; calling one unchecked would throw from inside this handler.
    if (onCacheFailure_) onCacheFailure_(failure);
    return std::nullopt;
  }
}

void CachedConversationHistory::putAbsorbed(const ConversationHistoryPage& page) {
  // The lambda returns true because the wrapper puts the result in an optional, which cannot hold
  // void.
  absorbed([&] {
    cache_->put(page);
    return true;
  });
}

std::optional<ConversationHistoryPage> CachedConversationHistory::removeCreated(const std::string& conversationId) {
  std::lock_guard lock(mutex_);
  auto it = created_.find(conversationId);
  if (it == created_.end()) return std::nullopt;
  // The page is moved out before the erase destroys its entry. The lock ends with this method, so
  // callers go on to the cache without it.
  ConversationHistoryPage page = std::move(it->second);
  created_.erase(it);
  return page;
}

std::optional<ConversationHistoryPage> CachedConversationHistory::cachedPage(const ConversationHistoryAccess& access,
                                                                              const std::string& conversationId,
                                                                              std::optional<std::int32_t> before) {
  auto result = absorbed([&] { return cache_->page(access, conversationId, before); });
  // The outer optional is empty after a failure and the inner one when the cache has no such page;
  // the caller gets nothing in both cases and cannot tell them apart.
  return result ? std::move(*result) : std::nullopt;
}

std::optional<SavedContextWindow> CachedConversationHistory::contextWindow(const ConversationHistoryAccess& access,
                                                                           const std::string& conversationId) {
  auto result = absorbed([&] { return cache_->contextWindow(access, conversationId); });
  return result ? std::move(*result) : std::nullopt;
}

void CachedConversationHistory::created(const ConversationHistoryPage& page) {
  {
    std::lock_guard lock(mutex_);
    // Stored in memory before the cache is tried, so takeCreated can give the page back even if
    // the cache write fails. A second page for the same conversation replaces the first.
    created_.insert_or_assign(page.snapshot.conversationId, page);
  }
  putAbsorbed(page);
}

ConversationListing CachedConversationHistory::listConversations() { return remote_->listConversations(); }

std::vector<ListedConversation> CachedConversationHistory::listConversations(
    const ConversationHistoryAccess& access, const std::string& spaceId, const std::vector<std::string>& conversationIds) {
  return remote_->listConversations(access, spaceId, conversationIds);
}

ConversationHistoryPage CachedConversationHistory::page(const std::string& conversationId,
                                                        std::optional<std::int32_t> before) {
  // The remote comes first: if it throws, the created page stays in memory and the cache is not
  // touched.
  ConversationHistoryPage page = remote_->page(conversationId, before);
  removeCreated(conversationId);
  putAbsorbed(page);
  return page;
}

void CachedConversationHistory::record(const ConversationHistoryPage& page) {
  removeCreated(page.snapshot.conversationId);
  putAbsorbed(page);
}

ResponseFeedbackMap CachedConversationHistory::responseFeedback(const ConversationHistoryAccess& access,
                                                                const std::string& conversationId) {
  auto result = absorbed([&] { return cache_->responseFeedback(access, conversationId); });
  // A failed read looks the same as a conversation without feedback: an empty map.
  return result ? std::move(*result) : ResponseFeedbackMap{};
}

void CachedConversationHistory::saveContextWindow(const ConversationHistoryAccess& access,
                                                  const std::string& conversationId, const SavedContextWindow& window) {
  absorbed([&] {
    cache_->putContextWindow(access, conversationId, window);
    return true;
  });
}

void CachedConversationHistory::saveResponseFeedback(const ConversationHistoryAccess& access,
                                                     const std::string& conversationId,
                                                     const ResponseFeedbackMap& feedback) {
  // Called without the wrapper, so the caller learns that the feedback was not saved.
  cache_->putResponseFeedback(access, conversationId, feedback);
}

std::optional<ConversationHistoryPage> CachedConversationHistory::takeCreated(const ConversationHistoryAccess& access,
                                                                              const std::string& conversationId) {
  // Removal comes before the access check. A page created under one access and asked for under
  // another is dropped, and a later call with the right access finds nothing either.
  std::optional<ConversationHistoryPage> page = removeCreated(conversationId);
  if (!page || !(page->access == access)) return std::nullopt;
  return page;
}

}  // namespace vorla::space
