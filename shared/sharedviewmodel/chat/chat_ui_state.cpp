#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

#include <type_traits>
#include <utility>

#include "platform/core/values.hpp"
#include "platform/text/code_points.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::sharedviewmodel {

namespace {

// The one list of the state's fields, in declaration order; drives the text form and the hash.
template <class Visit>
void forEachField(const ChatUiState& s, Visit&& visit) {
  visit("conversationId", s.conversationId);
  visit("targetMessageId", s.targetMessageId);
  visit("messages", s.messages);
  visit("recoverableMessageId", s.recoverableMessageId);
  visit("responseAnchorMessageId", s.responseAnchorMessageId);
  visit("sharedReview", s.sharedReview);
  visit("commandRecovery", s.commandRecovery);
  visit("isRecoveringCommand", s.isRecoveringCommand);
  visit("commandRecoveryFailed", s.commandRecoveryFailed);
  visit("threadsNeedAttention", s.threadsNeedAttention);
  visit("threadBarStatuses", s.threadBarStatuses);
  visit("isReviewSubmitting", s.isReviewSubmitting);
  visit("reviewError", s.reviewError);
  visit("sendFailure", s.sendFailure);
  visit("inputText", s.inputText);
  visit("toolCapabilities", s.toolCapabilities);
  visit("selectedCapabilities", s.selectedCapabilities);
  visit("mentionSuggestions", s.mentionSuggestions);
  visit("pendingAttachments", s.pendingAttachments);
  visit("focusComposer", s.focusComposer);
  visit("isResponding", s.isResponding);
  visit("isReplyToOtherMember", s.isReplyToOtherMember);
  visit("conversationName", s.conversationName);
  visit("canEditTitle", s.canEditTitle);
  visit("isGeneratingTitle", s.isGeneratingTitle);
  visit("isListedTitleComing", s.isListedTitleComing);
  visit("isNewChat", s.isNewChat);
  visit("isSharedConversation", s.isSharedConversation);
  visit("focusedNote", s.focusedNote);
  visit("isLoadingMore", s.isLoadingMore);
  visit("hasMoreHistory", s.hasMoreHistory);
  visit("isSyncing", s.isSyncing);
  visit("isLoadingInitialHistory", s.isLoadingInitialHistory);
  visit("historyLoadFailed", s.historyLoadFailed);
  visit("isHistoryOffline", s.isHistoryOffline);
  visit("isShowingKeptHistory", s.isShowingKeptHistory);
  visit("isModelLoading", s.isModelLoading);
  visit("isModelMissing", s.isModelMissing);
  visit("showModelGate", s.showModelGate);
  visit("gateDownloadFraction", s.gateDownloadFraction);
  visit("isGateDownloading", s.isGateDownloading);
  visit("enabledToolIds", s.enabledToolIds);
  visit("automaticToolSelection", s.automaticToolSelection);
  visit("inputCursor", s.inputCursor);
  visit("draftMentions", s.draftMentions);
  visit("draftSlot", s.draftSlot);
  visit("toolsSupported", s.toolsSupported);
  visit("openResponseReviewIds", s.openResponseReviewIds);
  visit("responseReportContext", s.responseReportContext);
  visit("secureChain", s.secureChain);
  visit("thinkingEnabled", s.thinkingEnabled);
  visit("thinkingRequired", s.thinkingRequired);
  visit("showInferenceStats", s.showInferenceStats);
  visit("modelName", s.modelName);
  visit("modelOptions", s.modelOptions);
  visit("contextUsage", s.contextUsage);
  visit("isCompacting", s.isCompacting);
  visit("canCompact", s.canCompact);
  visit("inferenceStatsLabel", s.inferenceStatsLabel);
  visit("audienceNotice", s.audienceNotice);
  visit("isMovingToFamily", s.isMovingToFamily);
  visit("movableNotes", s.movableNotes);
  visit("agentConversation", s.agentConversation);
  visit("previewUpgradeModelId", s.previewUpgradeModelId);
  visit("previewUpgradeDismissed", s.previewUpgradeDismissed);
}

void combine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T>
std::size_t fieldHash(const T& value) {
  if constexpr (std::is_same_v<T, std::string> || std::is_arithmetic_v<T>) {
    return std::hash<T>{}(value);
  } else if constexpr (std::is_same_v<T, std::vector<model::PendingAttachment>>) {
    // Attachments are equal by id alone.
    std::size_t seed = value.size();
    for (const auto& attachment : value) combine(seed, std::hash<std::string>{}(model::id(attachment)));
    return seed;
  } else {
    // Equal records have equal text forms (secrets print redacted, which only weakens the hash).
    return std::hash<std::string>{}(platform::toText(value));
  }
}

}  // namespace

const std::vector<AudienceNotice>& allAudienceNotices() {
  static const std::vector<AudienceNotice> all{AudienceNotice::MOVE_TO_FAMILY, AudienceNotice::FAMILY_IS_FINAL,
                                               AudienceNotice::MOVE_NOTE_TO_FAMILY,
                                               AudienceNotice::FAMILY_NOTE_IS_FINAL};
  return all;
}

std::optional<AudienceNotice> audienceNoticeNamed(std::string_view name) {
  for (AudienceNotice notice : allAudienceNotices()) {
    if (platform::toText(notice) == name) return notice;
  }
  return std::nullopt;
}

bool ChatUiState::blocksSend() const {
  return isLoadingInitialHistory || historyLoadFailed || isShowingKeptHistory || sharedReview.has_value() ||
         commandRecovery.has_value() || isModelMissing || isModelLoading || isMovingToFamily ||
         agentConversation.has_value();
}

bool ChatUiState::canChooseScope() const {
  return messages.empty() && !isResponding && (isNewChat || !conversationId.has_value());
}

bool ChatUiState::canChooseAudience() const {
  if (canChooseScope()) return true;
  if (focusedNote.has_value() && !isResponding) return true;
  if (!conversationId.has_value()) return false;
  if (isNewChat || isResponding) return false;
  return !isMovingToFamily;
}

bool ChatUiState::showsAudience() const { return canChooseAudience() || isResponding || isMovingToFamily; }

bool ChatUiState::canStopReply() const { return isResponding && !isReplyToOtherMember; }

bool ChatUiState::isReadOnly() const { return agentConversation.has_value(); }

bool ChatUiState::isUntitled() const { return platform::isBlank(conversationName); }

bool ChatUiState::isTitlePending() const {
  return isUntitled() && (isGeneratingTitle || isResponding || isListedTitleComing);
}

bool ChatUiState::isComposerIdle() const { return inputText.empty() && pendingAttachments.empty() && !isResponding; }

std::string ChatUiState::toText() const {
  std::string out = "ChatUiState(";
  bool first = true;
  forEachField(*this, [&](const char* name, const auto& value) {
    if (!first) out += ", ";
    first = false;
    out += name;
    out += '=';
    platform::appendText(out, value);
  });
  out += ')';
  return out;
}

std::size_t ChatUiState::hash() const {
  std::size_t seed = 0;
  forEachField(*this, [&](const char*, const auto& value) { combine(seed, fieldHash(value)); });
  return seed;
}

std::optional<std::string> recoverableReplyId(const ShownMessages& messages) {
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->isDivider || it->familyMemberId.has_value()) continue;
    if (it->isCurrentUser) return std::nullopt;
    if (it->replyRecoveryKind().has_value()) return it->id;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace vorla::sharedviewmodel
