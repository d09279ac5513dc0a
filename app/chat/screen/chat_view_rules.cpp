/*
 * Works out what the chat view shows and permits from one ChatUiState snapshot, holding no state
 * between calls. The mascot's rest and the finished flag both start from latestReply, so while a
 * reply is being produced there is neither trouble nor a finished reply. ChatViewState reruns
 * several of these rules whenever a state is applied and signals QML only where a result differs.
 */
#include "app/chat/screen/chat_view_rules.hpp"

#include <cctype>
#include <utility>

namespace vorla::app {

using sharedviewmodel::ChatUiState;

namespace {

// Works byte by byte. The cast to unsigned char is required: tolower is undefined for the negative
// values a signed char holds for bytes above 127.
std::string lowerCased(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string ChatViewRules::conversationKey(const ChatUiState& state) {
  return state.rest().conversationId.value_or(std::string(kNewChatKey));
}

const model::ChatMessage* ChatViewRules::latestReply(const ChatUiState& state) {
  if (state.rest().isResponding) return nullptr;
  // Walks back from the newest message. A reply followed by a divider gives the reply, since the
  // divider is skipped; a reply followed by the user's own message gives none, so an older turn's
  // reply is not taken for the latest.
  for (auto it = state.rest().messages.rbegin(); it != state.rest().messages.rend(); ++it) {
    if (it->isDivider || it->familyMemberId.has_value()) continue;
    if (it->isCurrentUser || it->replyWithheld) return nullptr;
    return &*it;
  }
  return nullptr;
}

QuibState ChatViewRules::restingQuibState(const ChatUiState& state, bool isInputFocused) {
  if (const auto* reply = latestReply(state)) {
    if (const auto kind = reply->replyRecoveryKind(); kind && model::action(*kind) != model::ReplyRecoveryAction::CONTINUE) {
      return QuibState::trouble;
    }
  }
  return isInputFocused ? QuibState::attentive : QuibState::ready;
}

bool ChatViewRules::replyFinished(const ChatUiState& state) {
  const auto* reply = latestReply(state);
  return reply && !reply->replyRecoveryKind() && !reply->text.empty();
}

ChatMemberColors ChatViewRules::memberColors(const std::vector<sharedviewmodel::FamilyMemberRow>& rows) {
  ChatMemberColors colors;
  // try_emplace leaves an existing key alone, and positions count rows rather than distinct ids:
  // "A1", "a1", "B2" give a1 at 0 and b2 at 2.
  for (std::size_t i = 0; i < rows.size(); ++i) colors.try_emplace(lowerCased(rows[i].accountId), static_cast<std::int32_t>(i));
  return colors;
}

std::optional<std::string> ChatViewRules::historyErrorText(const ChatUiState& state) {
  if (!state.rest().historyLoadFailed) return std::nullopt;
  return std::string(state.rest().isHistoryOffline ? kOfflineHistoryText : kFailedHistoryText);
}

bool ChatViewRules::acceptsDrops(const ChatUiState& state) {
  return !state.rest().agentConversation.has_value() && !state.rest().isModelMissing;
}

bool ChatViewRules::carriesMotionOn(std::string_view oldKey, const ChatUiState& state,
                                    const std::function<bool(const std::string&)>& isMoving) {
  if (oldKey != kNewChatKey || state.rest().isLoadingInitialHistory || !isMoving) return false;
  for (auto it = state.rest().messages.rbegin(); it != state.rest().messages.rend(); ++it) {
    // Only the newest own message is asked about; an older one still in motion does not count.
    if (it->isCurrentUser) return isMoving(it->id);
  }
  return false;
}

bool ChatViewRules::takesPendingFocus(const FocusConditions& c) {
  return c.pendingFocus && c.canAcquireFocus && !c.isModelMissing && !c.isLoadingInitialHistory;
}

chat::ChatMessageListRowInputs ChatViewRules::listRowInputs(const ChatUiState& state, ChatMemberColors memberColors) {
  chat::ChatMessageListRowInputs inputs;
  inputs.recoverableMessageId = state.rest().recoverableMessageId;
  inputs.responseAnchorMessageId = state.rest().responseAnchorMessageId;
  inputs.isModelMissing = state.rest().isModelMissing;
  inputs.contextUsage = state.rest().contextUsage;
  inputs.isCompacting = state.rest().isCompacting;
  inputs.isResponding = state.rest().isResponding;
  inputs.canCompact = state.rest().canCompact;
  inputs.showsInferenceStats = state.rest().showInferenceStats;
  if (state.rest().showInferenceStats) inputs.inferenceStatsLabel = state.rest().inferenceStatsLabel;
  inputs.memberColors = std::move(memberColors);
  return inputs;
}

}  // namespace vorla::app
