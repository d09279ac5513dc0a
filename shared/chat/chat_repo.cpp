/*
 * Supplies neutral answers for the optional part of the chat interface, so an implementation
 * overrides just what it supports. Most queries yield false, empty or absent, and the hooks do
 * nothing. resetSessions and sendToConversation are the exceptions: they are composed of other
 * virtual operations and so run the implementation's own behaviour.
 */
#include "shared/chat/chat_repo.hpp"

namespace vorla::chat {

platform::Flow<bool> IChatRepo::canReadHistory() const { return platform::flowOf<bool>({true}); }
bool IChatRepo::hasSendInFlight() const { return false; }
bool IChatRepo::holdsReturnedDraft() const { return false; }

platform::StateStream<std::optional<inference::InferenceStats>> IChatRepo::lastInferenceStats() const {
  // Created once for the program and never changed.
  static const auto* const nothing =
      new platform::MutableStateStream<std::optional<inference::InferenceStats>>(std::nullopt);
  return nothing->asStateStream();
}

platform::Flow<bool> IChatRepo::replyActivity() const { return platform::flowOf<bool>({false}); }
platform::Flow<bool> IChatRepo::replyComing() const { return platform::flowOf<bool>({false}); }
platform::Flow<std::set<std::string>> IChatRepo::replyingConversationIds() const {
  // The inner braces are one element, an empty set, so a collector receives a value instead of an
  // empty flow.
  return platform::flowOf<std::set<std::string>>({{}});
}
platform::Flow<std::set<std::string>> IChatRepo::returnedDraftConversationIds() const {
  return platform::flowOf<std::set<std::string>>({{}});
}
platform::Flow<bool> IChatRepo::returnedDraftHeld() const { return platform::flowOf<bool>({false}); }

void IChatRepo::sendStarted() {}
void IChatRepo::sendStarting() {}
std::optional<std::string> IChatRepo::sentMessageId(const std::string&, const std::string&) { return std::nullopt; }
void IChatRepo::awaitSends() {}
std::optional<platform::Bytes> IChatRepo::loadAttachmentDocument(const std::string&) { return std::nullopt; }
void IChatRepo::prepareSystemPrefix() {}

// Generation is interrupted before the disconnect, so the interruption carries its own reason. If
// interruptGeneration throws, disconnect is not reached.
void IChatRepo::resetSessions() {
  interruptGeneration(model::GenerationFinishReason::APP_TERMINATION);
  disconnect();
}

void IChatRepo::resumeRetained() {}

void IChatRepo::sendToConversation(const std::string& conversationId, const std::string& text,
                                   const std::vector<model::PendingAttachment>& attachments,
                                   const std::vector<std::string>& capabilityIds,
                                   const std::vector<model::DraftToolMention>& mentions,
                                   const std::optional<std::string>& turnId, const std::vector<std::string>& noteIds,
                                   const std::optional<model::AnsweredNotePart>& answering) {
  const auto current = currentConversationId().value();
  // sendMessage takes no conversation id, so the target has to be open first. With "a" open and
  // "b" requested, this connects to "b"; an already open target is not reconnected. If connect
  // throws, nothing is sent.
  if (!current || *current != conversationId) connect(conversationId);
  sendMessage(text, attachments, capabilityIds, mentions, turnId, noteIds, answering);
}

UnreadHistory IChatRepo::unreadHistory(const std::string&) { return unread_history::Failed{}; }

}  // namespace vorla::chat
