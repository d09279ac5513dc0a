#pragma once
// Compaction: a summary text standing for a conversation's messages up to a point in time,
// and the material of one model request built from a conversation.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "shared/model/attachment_context.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/model/codec/record_codec.hpp"

namespace vorla::model {

struct ConversationCompaction {
  std::string summaryText;
  // Messages whose timestamp is at or before this (milliseconds since the epoch) are covered.
  std::int64_t compactedThroughTimestamp = 0;

  bool operator==(const ConversationCompaction&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConversationCompaction, (), (summaryText, compactedThroughTimestamp))

inline auto jsonSchema(std::type_identity<ConversationCompaction>) {
  using namespace codec;
  return recordSchema<ConversationCompaction>(
      "service.conversation.ConversationCompaction", requiredField("summaryText", &ConversationCompaction::summaryText),
      requiredField("compactedThroughTimestamp", &ConversationCompaction::compactedThroughTimestamp));
}

// Not serialised. The excluded ids are chat row ids and compare as a set.
struct ConversationBuildRequest {
  std::vector<ChatMessage> messages;
  std::optional<ConversationCompaction> compaction;
  std::optional<std::string> sourceMessageId;
  std::string prompt;
  std::vector<ImageAttachmentContext> imageContexts;
  std::vector<DocumentAttachmentContext> documentContexts;
  std::string systemPrompt;
  std::int32_t reservedTokens = 0;
  std::set<std::string> excludedHistoryMessageIds;

  bool operator==(const ConversationBuildRequest&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConversationBuildRequest, (),
                      (messages, compaction, sourceMessageId, prompt, imageContexts, documentContexts, systemPrompt,
                       reservedTokens, excludedHistoryMessageIds))

}  // namespace vorla::model
