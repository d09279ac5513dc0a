#pragma once
// The chat repository: the one interface through which the chat screen, response feedback and
// the app's lifecycle hooks drive a chat. Observable states are state streams, streams are
// cold flows. Asynchronous operations block their caller (run them off the main thread) and
// throw on failure.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/bytes/bytes.hpp"
#include "shared/chat/chat_records.hpp"
#include "shared/chat/context_usage.hpp"
#include "shared/chat/hosted_reply_metrics.hpp"
#include "shared/inference/catalogue/inference_stats.hpp"
#include "shared/model/agent_tool/draft_tool_mention.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/model/generation_metadata.hpp"
#include "shared/model/vorla_settings.hpp"

namespace vorla::chat {

class IChatRepo {
 public:
  virtual ~IChatRepo() = default;

  // Properties.
  virtual platform::StateStream<bool> canCompact() const = 0;
  // Default: the single value true.
  virtual platform::Flow<bool> canReadHistory() const;
  virtual platform::StateStream<ContextUsage> contextUsage() const = 0;
  virtual platform::StateStream<std::optional<std::string>> currentConversationId() const = 0;
  virtual platform::StateStream<std::optional<model::StreamState>> currentStreamState() const = 0;
  virtual platform::Flow<ChatDisplayState> displayState() const = 0;
  virtual bool hasActiveWork() const = 0;
  virtual platform::StateStream<bool> hasMoreHistory() const = 0;
  // Default: false.
  virtual bool hasSendInFlight() const;
  // Default: false.
  virtual bool holdsReturnedDraft() const;
  virtual platform::StateStream<bool> isCompacting() const = 0;
  virtual platform::StateStream<bool> isLoadingMore() const = 0;
  virtual bool isReplyActive() const = 0;
  virtual platform::StateStream<bool> isSyncing() const = 0;
  virtual platform::StateStream<std::optional<HostedReplyMetrics>> lastHostedMetrics() const = 0;
  // Default: one state for the whole program that always holds nothing.
  virtual platform::StateStream<std::optional<inference::InferenceStats>> lastInferenceStats() const;
  virtual platform::StateStream<ChatRows> messages() const = 0;
  virtual bool preparesTurns() const = 0;
  // Default: the single value false.
  virtual platform::Flow<bool> replyActivity() const;
  // Whether a reply is really coming: its host took the message and is answering (a send still
  // on its way, which replyActivity counts, is not; nothing may ever answer it). Default: the
  // single value false.
  virtual platform::Flow<bool> replyComing() const;
  // Default: the single value empty set.
  virtual platform::Flow<std::set<std::string>> replyingConversationIds() const;
  // Default: the single value empty set.
  virtual platform::Flow<std::set<std::string>> returnedDraftConversationIds() const;
  // Default: the single value false.
  virtual platform::Flow<bool> returnedDraftHeld() const;
  virtual platform::Flow<std::optional<ShownRevision>> shownRevision() const = 0;

  // Operations that return at once.
  virtual bool clearReturnedDraft(const std::string& draft) = 0;
  virtual void disconnect() = 0;
  virtual bool offersCapability(const std::string& capabilityId) const = 0;
  virtual std::optional<std::vector<model::ChatMessage>> responseFeedbackMessages(const std::string& conversationId) = 0;
  // Default: nothing.
  virtual void sendStarted();
  // Default: nothing.
  virtual void sendStarting();
  // Default: absent.
  virtual std::optional<std::string> sentMessageId(const std::string& conversationId, const std::string& turnId);
  virtual void stopGeneration() = 0;
  virtual void stopWatching() = 0;

  // Asynchronous operations.
  virtual void awaitReplyCompletion() = 0;
  // Default: returns at once.
  virtual void awaitSends();
  virtual void closeConversation(const std::string& conversationId) = 0;
  virtual bool compact() = 0;
  virtual void connect(const std::string& conversationId) = 0;
  virtual std::vector<model::ChatMessage> connectWithSnapshot(const std::string& conversationId) = 0;
  virtual void historyChanged(const std::string& conversationId, std::int64_t rootRecordRevision) = 0;
  virtual void interruptGeneration(model::GenerationFinishReason reason) = 0;
  // Default: absent.
  virtual std::optional<platform::Bytes> loadAttachmentDocument(const std::string& attachmentId);
  virtual std::optional<platform::Bytes> loadAttachmentImage(const std::string& attachmentId, bool thumbnail) = 0;
  virtual void loadMore() = 0;
  virtual void moveToFamily(const std::string& conversationId) = 0;
  virtual void prepare(const std::string& conversationId) = 0;
  // Default: returns at once.
  virtual void prepareSystemPrefix();
  virtual void recoverCommand(const ChatCommandRecovery& recovery) = 0;
  virtual void refreshAfterForeground() = 0;
  // Default: interruptGeneration(APP_TERMINATION), then disconnect().
  virtual void resetSessions();
  // Default: returns at once.
  virtual void resumeRetained();
  virtual std::optional<std::string> retitle(const std::string& conversationId) = 0;
  virtual void retryGeneration(const std::string& messageId) = 0;
  virtual void reviewSharedReply(const SharedReplyReview& review, SharedReplyAction action) = 0;
  virtual std::optional<model::ChatMessage> saveResponseFeedback(const std::string& conversationId,
                                                                 const model::ChatMessage& message) = 0;
  // `turnId` absent: a fresh random id. Fails with ChatSendException among others.
  virtual void sendMessage(const std::string& text, const std::vector<model::PendingAttachment>& attachments,
                           const std::vector<std::string>& capabilityIds,
                           const std::vector<model::DraftToolMention>& mentions,
                           const std::optional<std::string>& turnId, const std::vector<std::string>& noteIds,
                           const std::optional<model::AnsweredNotePart>& answering) = 0;
  // Default: connects first unless `conversationId` is the open conversation, then sends.
  virtual void sendToConversation(const std::string& conversationId, const std::string& text,
                                  const std::vector<model::PendingAttachment>& attachments,
                                  const std::vector<std::string>& capabilityIds,
                                  const std::vector<model::DraftToolMention>& mentions,
                                  const std::optional<std::string>& turnId, const std::vector<std::string>& noteIds,
                                  const std::optional<model::AnsweredNotePart>& answering);
  virtual std::optional<std::string> turnTrace(const std::string& conversationId, const std::string& messageId) = 0;
  // Default: Failed.
  virtual UnreadHistory unreadHistory(const std::string& conversationId);
};

}  // namespace vorla::chat
