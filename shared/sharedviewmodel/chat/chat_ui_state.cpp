/*
 * Answers questions about a chat state and turns it into text and a hash. The predicates compute
 * from rest() on each call and cache nothing, so they hold for the state value they are asked on
 * and for no later one. The text form and the hash walk one shared field visitor, which keeps the
 * two in step. The remaining functions look up a notice by name and search the shown rows for a
 * reply to recover.
 */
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
  // rest() gives the empty rest for a state that has none yet, so the visit needs no null check.
  const ChatUiRest& r = s.rest();
  visit("conversationId", r.conversationId);
  visit("targetMessageId", r.targetMessageId);
  visit("messages", r.messages);
  visit("recoverableMessageId", r.recoverableMessageId);
  visit("responseAnchorMessageId", r.responseAnchorMessageId);
  visit("sharedReview", r.sharedReview);
  visit("commandRecovery", r.commandRecovery);
  visit("isRecoveringCommand", r.isRecoveringCommand);
  visit("commandRecoveryFailed", r.commandRecoveryFailed);
  visit("threadsNeedAttention", r.threadsNeedAttention);
  visit("threadBarStatuses", r.threadBarStatuses);
  visit("isReviewSubmitting", r.isReviewSubmitting);
  visit("reviewError", r.reviewError);
  visit("sendFailure", r.sendFailure);
  // The draft's fields come from the state itself and sit among the rest's at a fixed place. A
  // field added to either struct needs a line here too: the rest's defaulted equality picks it up
  // unaided, but the text and the hash would leave it out.
  visit("inputText", s.inputText);
  visit("toolCapabilities", r.toolCapabilities);
  visit("selectedCapabilities", s.selectedCapabilities);
  visit("mentionSuggestions", s.mentionSuggestions);
  visit("pendingAttachments", r.pendingAttachments);
  visit("focusComposer", r.focusComposer);
  visit("isResponding", r.isResponding);
  visit("isReplyToOtherMember", r.isReplyToOtherMember);
  visit("stoppedSends", r.stoppedSends);
  visit("sentAfterStop", r.sentAfterStop);
  visit("sentAfterStopIds", r.sentAfterStopIds);
  visit("givenBack", r.givenBack);
  visit("draftsGivenBack", r.draftsGivenBack);
  visit("conversationName", r.conversationName);
  visit("canEditTitle", r.canEditTitle);
  visit("isGeneratingTitle", r.isGeneratingTitle);
  visit("isListedTitleComing", r.isListedTitleComing);
  visit("isNewChat", r.isNewChat);
  visit("isSharedConversation", r.isSharedConversation);
  visit("focusedNote", r.focusedNote);
  visit("isLoadingMore", r.isLoadingMore);
  visit("hasMoreHistory", r.hasMoreHistory);
  visit("isSyncing", r.isSyncing);
  visit("isLoadingInitialHistory", r.isLoadingInitialHistory);
  visit("historyLoadFailed", r.historyLoadFailed);
  visit("isHistoryOffline", r.isHistoryOffline);
  visit("isShowingKeptHistory", r.isShowingKeptHistory);
  visit("isModelLoading", r.isModelLoading);
  visit("isModelMissing", r.isModelMissing);
  visit("showModelGate", r.showModelGate);
  visit("gateDownloadFraction", r.gateDownloadFraction);
  visit("isGateDownloading", r.isGateDownloading);
  visit("enabledToolIds", r.enabledToolIds);
  visit("automaticToolSelection", r.automaticToolSelection);
  visit("inputCursor", s.inputCursor);
  visit("draftMentions", s.draftMentions);
  visit("draftSlot", r.draftSlot);
  visit("toolsSupported", r.toolsSupported);
  visit("openResponseReviewIds", r.openResponseReviewIds);
  visit("responseReportContext", r.responseReportContext);
  visit("secureChain", r.secureChain);
  visit("thinkingEnabled", r.thinkingEnabled);
  visit("thinkingRequired", r.thinkingRequired);
  visit("showInferenceStats", r.showInferenceStats);
  visit("modelName", r.modelName);
  visit("modelOptions", r.modelOptions);
  visit("contextUsage", r.contextUsage);
  visit("isCompacting", r.isCompacting);
  visit("canCompact", r.canCompact);
  visit("inferenceStatsLabel", r.inferenceStatsLabel);
  visit("audienceNotice", r.audienceNotice);
  visit("isMovingToFamily", r.isMovingToFamily);
  visit("movableNotes", r.movableNotes);
  visit("agentConversation", r.agentConversation);
  visit("previewUpgradeModelId", r.previewUpgradeModelId);
  visit("previewUpgradeDismissed", r.previewUpgradeDismissed);
}

// Folds a value in so that order counts. The added constant makes even a zero value change a zero
// seed, so leading fields that hash to 0 still leave a mark.
void combine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Chooses the hash by the field's type at compile time. What it must keep: two fields that compare
// equal hash alike.
template <class T>
std::size_t fieldHash(const T& value) {
  if constexpr (std::is_same_v<T, std::string> || std::is_arithmetic_v<T>) {
    return std::hash<T>{}(value);
  } else if constexpr (std::is_same_v<T, std::vector<model::PendingAttachment>>) {
    // Attachments are equal by id alone.
    std::size_t seed = value.size();
    // The whole text form would not do here: two attachments with one id but other details are
    // equal, yet could print differently. The seed starts at the count, and the order of the ids
    // matters.
    for (const auto& attachment : value) combine(seed, std::hash<std::string>{}(model::id(attachment)));
    return seed;
  } else {
    // Equal records have equal text forms (secrets print redacted, which only weakens the hash).
    return std::hash<std::string>{}(platform::toText(value));
  }
}

}  // namespace

// Built on the first call and handed out by reference for the program's life. The list is kept by
// hand: an enum value left out of it cannot be found by audienceNoticeNamed().
const std::vector<AudienceNotice>& allAudienceNotices() {
  static const std::vector<AudienceNotice> all{AudienceNotice::MOVE_TO_FAMILY, AudienceNotice::FAMILY_IS_FINAL,
                                               AudienceNotice::MOVE_NOTE_TO_FAMILY,
                                               AudienceNotice::FAMILY_NOTE_IS_FINAL};
  return all;
}

// Compares against the text form of the notices, exactly and with case; an unknown or empty name
// gives none.
std::optional<AudienceNotice> audienceNoticeNamed(std::string_view name) {
  for (AudienceNotice notice : allAudienceNotices()) {
    if (platform::toText(notice) == name) return notice;
  }
  return std::nullopt;
}

// One true condition is enough. A running reply is not among them, so isResponding alone does not
// block a send here.
bool ChatUiState::blocksSend() const {
  return rest().isLoadingInitialHistory || rest().historyLoadFailed || rest().isShowingKeptHistory ||
         rest().sharedReview.has_value() || rest().commandRecovery.has_value() || rest().isModelMissing ||
         rest().isModelLoading || rest().isMovingToFamily || rest().agentConversation.has_value();
}

// A conversation id does not rule the choice out while the chat still counts as new; a first row
// or a running reply does.
bool ChatUiState::canChooseScope() const {
  return rest().messages.empty() && !rest().isResponding && (rest().isNewChat || !rest().conversationId.has_value());
}

// The checks run from the widest permission down. A new chat with one row and no focused note
// fails canChooseScope() and ends at the isNewChat check with false; an older conversation with
// rows gets true unless it is replying or moving.
bool ChatUiState::canChooseAudience() const {
  if (canChooseScope()) return true;
  // Comes before the conversation checks, so a chat about a note may choose even without an id or
  // while still new.
  if (rest().focusedNote.has_value() && !rest().isResponding) return true;
  if (!rest().conversationId.has_value()) return false;
  if (rest().isNewChat || rest().isResponding) return false;
  return !rest().isMovingToFamily;
}

// Wider than canChooseAudience(): the audience stays visible during a reply or a move, when it
// cannot be changed.
bool ChatUiState::showsAudience() const {
  return canChooseAudience() || rest().isResponding || rest().isMovingToFamily;
}

bool ChatUiState::canStopReply() const { return rest().isResponding && !rest().isReplyToOtherMember; }

bool ChatUiState::isReadOnly() const { return rest().agentConversation.has_value(); }

bool ChatUiState::isUntitled() const { return platform::isBlank(rest().conversationName); }

// A name that arrives ends the wait at once, even if one of the three flags is still set.
bool ChatUiState::isTitlePending() const {
  return isUntitled() && (rest().isGeneratingTitle || rest().isResponding || rest().isListedTitleComing);
}

// Tests for empty, not blank, so a single space in the field already counts as use.
bool ChatUiState::isComposerIdle() const {
  return inputText.empty() && rest().pendingAttachments.empty() && !rest().isResponding;
}

// One constant instance serves the states whose pointer is null. editRest() makes a fresh rest for
// such a state, so this one is not written through it.
const ChatUiRest& ChatUiState::emptyRest() {
  static const ChatUiRest empty;
  return empty;
}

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

// Field names are left out, since their order already tells the fields apart. The message rows are
// hashed through their text, so the cost grows with the chat's length.
std::size_t ChatUiState::hash() const {
  std::size_t seed = 0;
  forEachField(*this, [&](const char*, const auto& value) { combine(seed, fieldHash(value)); });
  return seed;
}

// Walks from the newest row back, and the first row that is neither a divider nor a family
// member's decides. A recoverable reply followed by a member's row and a divider is still found;
// followed by the user's own message, it is not.
std::optional<std::string> recoverableReplyId(const ShownMessages& messages) {
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->isDivider || it->familyMemberId.has_value()) continue;
    if (it->isCurrentUser) return std::nullopt;
    if (it->replyRecoveryKind().has_value()) return it->id;
    // Stops here instead of searching on: once a newer reply needs no recovery, an older one is no
    // longer offered.
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace vorla::sharedviewmodel
