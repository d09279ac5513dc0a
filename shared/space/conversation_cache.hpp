#pragma once
// The device's cache of conversation pages, as seen from outside the cache: the page kept for
// a conversation under a kept identity. The space cache completes the rest of it.

#include <optional>
#include <string>

#include "shared/model/account_access.hpp"
#include "shared/space/history_access.hpp"

namespace vorla::space {

class IConversationCache {
 public:
  virtual ~IConversationCache() = default;
  // Blocking. The conversation's page kept on this device under `owner`, or absent.
  virtual std::optional<ConversationHistoryPage> keptPage(const model::account_access::SpaceReady& owner,
                                                          const std::string& conversationId) = 0;
};

}  // namespace vorla::space
