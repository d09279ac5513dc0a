#pragma once
// The device's cache of what the signed-in account read from its spaces: the conversation
// directory, pages of conversations, and the facts that exist only on this device (context
// windows and response feedback). Plain operations work for the account access that is current
// now and fail with a cancellation "Cache is locked" while it is not ready; kept operations read
// for an owner the caller remembered and never create a cache.

#include <optional>
#include <string>

#include "shared/model/account_access.hpp"
#include "shared/space/history_access.hpp"
#include "shared/space/saved_feedback.hpp"
#include "shared/space/space_conversation_directory.hpp"

namespace vorla::persistence {
class VorlaStore;
}

namespace vorla::space {

class IConversationCache {
 public:
  virtual ~IConversationCache() = default;
  // Every operation blocks, except isReadable.
  virtual std::optional<SavedContextWindow> contextWindow(const ConversationHistoryAccess& access,
                                                          const std::string& conversationId) = 0;
  virtual std::optional<SpaceConversationDirectory> directory() = 0;
  // The store may be read now: it is the cache store of the current owner. Never waits.
  virtual bool isReadable(const persistence::VorlaStore& store) = 0;
  virtual std::optional<SpaceConversationDirectory> keptDirectory(const model::account_access::SpaceReady& owner) = 0;
  // The conversation's newest page kept on this device under `owner`, or absent.
  virtual std::optional<ConversationHistoryPage> keptPage(const model::account_access::SpaceReady& owner,
                                                          const std::string& conversationId) = 0;
  // The kept page cut to end before message position `before` (the newest page when absent);
  // absent when the cache does not cover it.
  virtual std::optional<ConversationHistoryPage> page(const ConversationHistoryAccess& access,
                                                      const std::string& conversationId,
                                                      std::optional<std::int32_t> before) = 0;
  virtual void put(const ConversationHistoryPage& page) = 0;
  virtual void putContextWindow(const ConversationHistoryAccess& access, const std::string& conversationId,
                                const SavedContextWindow& window) = 0;
  virtual void putResponseFeedback(const ConversationHistoryAccess& access, const std::string& conversationId,
                                   const ResponseFeedbackMap& feedback) = 0;
  virtual void replaceDirectory(const SpaceConversationDirectory& directory) = 0;
  // Empty when nothing is kept.
  virtual ResponseFeedbackMap responseFeedback(const ConversationHistoryAccess& access,
                                               const std::string& conversationId) = 0;
};

}  // namespace vorla::space
