#pragma once
// A chat kept on this device only: a conversation's user messages, agent replies and
// compaction markers in the active local store, read back as chat rows, with a live list of
// the rows of one connected conversation. Every operation but the live list's blocks its
// caller (run it off the main thread) and throws on failure.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "shared/model/agent_tool/draft_tool_mention.hpp"
#include "shared/model/attachment_context.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/model/prepared_attachment_evidence.hpp"

namespace vorla::chat {

class IChatService {
 public:
  virtual ~IChatService() = default;

  // The rows of the connected conversation; empty while none is connected.
  virtual platform::StateStream<std::vector<model::ChatMessage>> messages() const = 0;

  virtual void addAgentMessage(const std::string& conversationId, const model::ChatMessage& message) = 0;
  virtual void addSystemMessage(const std::string& conversationId, const std::string& label,
                                const std::string& summaryText, std::int64_t compactedThroughTimestamp) = 0;
  // Returns at once; the list shows `initialMessages` (none: empty) until the store answers.
  virtual void connect(const std::string& conversationId,
                       const std::optional<std::vector<model::ChatMessage>>& initialMessages) = 0;
  // Returns at once; the list becomes empty.
  virtual void disconnect() = 0;
  virtual std::vector<model::ChatMessage> getMessages(const std::string& conversationId) = 0;
  // The stored id of the new message, without the row prefix.
  virtual std::string sendMessage(const std::string& conversationId, const std::string& text,
                                  const std::string& senderName,
                                  const std::vector<model::MessageAttachment>& attachments,
                                  const std::vector<model::ImageAttachmentContext>& imageContexts,
                                  const std::vector<model::DocumentAttachmentContext>& documentContexts,
                                  const std::vector<std::string>& capabilityIds,
                                  const std::vector<model::DraftToolMention>& mentions) = 0;
  virtual void updateAgentMessage(const std::string& conversationId, const model::ChatMessage& message) = 0;
  // `messageId`: the stored id or the row id ("human-" and the stored id).
  virtual void updateHumanMessage(const std::string& conversationId, const std::string& messageId,
                                  const std::string& text, const std::vector<model::MessageAttachment>& attachments,
                                  const model::PreparedAttachmentEvidence& evidence,
                                  const std::vector<std::string>& capabilityIds,
                                  const std::vector<model::DraftToolMention>& mentions) = 0;
};

}  // namespace vorla::chat
