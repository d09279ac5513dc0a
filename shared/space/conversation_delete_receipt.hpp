#pragma once
// What deleting a conversation returns and what undoing it needs: the deleting account, the
// space of the conversation's root, the conversation, the operation id the backend knows the
// deletion by, and the revision the deletion wrote. Every value prints in clear.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vorla::space {

struct ConversationDeleteReceipt {
  std::string accountId;
  std::string spaceId;
  std::string conversationId;
  std::string operationId;
  std::optional<std::int64_t> revision;

  bool operator==(const ConversationDeleteReceipt&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConversationDeleteReceipt, (), (accountId, spaceId, conversationId, operationId, revision))

}  // namespace vorla::space
