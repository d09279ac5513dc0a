#pragma once
// The runner's stored messages as chat rows: one message to one row, the rows that stand for a
// withheld or ended reply, whether a row is a settled reply, and the rows of one history page.
// Pure functions of their inputs; nothing here keeps state or starts work.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shared/encryption/crypto_box.hpp"
#include "shared/model/agent_tool/tool_capability.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/model/generation_metadata.hpp"
#include "shared/runner/conversation_records.hpp"
#include "shared/space/history_access.hpp"

namespace vorla::chat {

// DENIED and CANCELLED: turns that ended without a shared reply.
const std::set<runner::RunnerTurnStatus>& WithdrawnTurnStatuses();

class RunnerChatRows {
 public:
  using KnownName = std::function<std::optional<std::string>(const std::string& accountId)>;
  using KnownCapability = std::function<std::optional<model::ToolCapability>(const std::string& capabilityId)>;

  RunnerChatRows(space::ConversationHistoryAccess access, std::shared_ptr<encryption::ICryptoBox> crypto,
                 KnownName knownName, KnownCapability knownCapability);

  const space::ConversationHistoryAccess& access() const { return access_; }
  encryption::ICryptoBox& crypto() const { return *crypto_; }

  // One stored message as a row under `messageId`. `stopped`: the message's turn was cancelled;
  // `family`: the page is a family conversation's. A reply whose content cannot be rebuilt
  // fails with the reply content's failure.
  model::ChatMessage row(const runner::RunnerMessage& message, const std::string& messageId, bool stopped,
                         bool family) const;

 private:
  space::ConversationHistoryAccess access_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  KnownName knownName_;
  KnownCapability knownCapability_;
};

// The assistant's row for a reply that ended without text.
model::ChatMessage endedReplyRow(const std::string& replyId, std::optional<std::int64_t> createdAt,
                                 std::optional<model::GenerationFinishReason> finishReason);

// The assistant's row for the reply a family member's turn did not get.
model::ChatMessage withheldReplyRow(const std::string& replyId, std::optional<std::int64_t> createdAt);

// A finished reply of the assistant: may carry generation facts and a rating.
bool isSettledReply(const model::ChatMessage& row);

using FinishReasonLookup = std::function<std::optional<model::GenerationFinishReason>(const std::string& turnId)>;

// The rows of a page, with withheld reply rows (family pages) and the ended row of a failed
// latest turn.
std::vector<model::ChatMessage> historyRows(const space::ConversationHistoryPage& page, const RunnerChatRows& rows,
                                            encryption::ICryptoBox& crypto, const FinishReasonLookup& finishReason);

// The same rows, each its own shared object: `messageRow` makes (or finds) the row of one
// stored message, as `RunnerChatRows::row` takes it, and `madeRow` the object of a withheld or
// ended row.
using SharedRow = std::shared_ptr<const model::ChatMessage>;
using MessageRow = std::function<SharedRow(const runner::RunnerMessage& message, const std::string& messageId,
                                           bool stopped, bool family)>;
using MadeRow = std::function<SharedRow(model::ChatMessage row)>;
std::vector<SharedRow> historyRows(const space::ConversationHistoryPage& page, encryption::ICryptoBox& crypto,
                                   const FinishReasonLookup& finishReason, const MessageRow& messageRow,
                                   const MadeRow& madeRow);

}  // namespace vorla::chat
