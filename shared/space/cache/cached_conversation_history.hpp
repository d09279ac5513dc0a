#pragma once
// The history contract with the device's space cache in front of the history reader: pages
// read from the backend are kept on the way back, kept pages can be asked for without the
// backend, context windows and response feedback live in the cache alone, and the first page of
// a conversation this device just created is held in memory until the chat opens it.
//
// A cache failure never breaks a read: it is told to `onCacheFailure` (on the calling thread,
// before the operation returns) and the operation goes on as if the cache held nothing. Saving
// response feedback is the exception: its failure reaches the caller. Cancellations and failures
// that are not ordinary pass unchanged and are never told.
//
// Any number of threads may call at once; the created pages' lock is held for one map
// operation only, never while the reader or the cache works.

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shared/space/conversation_cache.hpp"
#include "shared/space/history_access.hpp"

namespace vorla::space {

class CachedConversationHistory final : public IConversationHistory {
 public:
  using FailureSink = std::function<void(const std::exception_ptr&)>;

  CachedConversationHistory(std::shared_ptr<IConversationHistory> remote, std::shared_ptr<IConversationCache> cache,
                            FailureSink onCacheFailure);

  std::optional<ConversationHistoryPage> cachedPage(const ConversationHistoryAccess& access,
                                                    const std::string& conversationId,
                                                    std::optional<std::int32_t> before) override;
  std::optional<SavedContextWindow> contextWindow(const ConversationHistoryAccess& access,
                                                  const std::string& conversationId) override;
  void created(const ConversationHistoryPage& page) override;
  ConversationListing listConversations() override;
  std::vector<ListedConversation> listConversations(const ConversationHistoryAccess& access, const std::string& spaceId,
                                                    const std::vector<std::string>& conversationIds) override;
  // The reader's page, kept in the cache; a created page of the conversation is forgotten.
  ConversationHistoryPage page(const std::string& conversationId, std::optional<std::int32_t> before) override;
  void record(const ConversationHistoryPage& page) override;
  ResponseFeedbackMap responseFeedback(const ConversationHistoryAccess& access,
                                       const std::string& conversationId) override;
  void saveContextWindow(const ConversationHistoryAccess& access, const std::string& conversationId,
                         const SavedContextWindow& window) override;
  void saveResponseFeedback(const ConversationHistoryAccess& access, const std::string& conversationId,
                            const ResponseFeedbackMap& feedback) override;
  // The created page of the conversation, removed whatever the access; given back only for the
  // access it was created under.
  std::optional<ConversationHistoryPage> takeCreated(const ConversationHistoryAccess& access,
                                                     const std::string& conversationId) override;

 private:
  template <class F>
  auto absorbed(F&& work) -> std::optional<decltype(work())>;
  void putAbsorbed(const ConversationHistoryPage& page);
  std::optional<ConversationHistoryPage> removeCreated(const std::string& conversationId);

  std::shared_ptr<IConversationHistory> remote_;
  std::shared_ptr<IConversationCache> cache_;
  FailureSink onCacheFailure_;
  std::mutex mutex_;
  std::map<std::string, ConversationHistoryPage> created_;
};

}  // namespace vorla::space
