#include "app/chat/chat_ui_state_value.hpp"

#include <string_view>
#include <utility>

#include "app/chat/qml_text.hpp"
#include "app/chat/shared_reply_review.hpp"
#include "app/composer/chat_input_bar.hpp"
#include "platform/qt/to_qml.hpp"

namespace vorla::app::chat {

using sharedviewmodel::ChatUiState;

namespace {

template <class Texts>
QStringList texts(const Texts& values) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(values.size()));
  for (const auto& value : values) list.append(qs(value));
  return list;
}

QVariantList messageList(const sharedviewmodel::ShownMessages& messages) {
  QVariantList list;
  list.reserve(static_cast<qsizetype>(messages.size()));
  for (std::size_t i = 0; i < messages.size(); ++i) list.append(platform::toQml(messages[i]));
  return list;
}

QVariant reviewValue(const std::optional<vorla::chat::SharedReplyReview>& review) {
  return review ? QVariant(sharedReplyReviewValue(*review)) : QVariant();
}

// What the recovery card reads of the command: {action (its described name), text (or null)}.
QVariant recoveryValue(const std::optional<vorla::chat::ChatCommandRecovery>& recovery) {
  if (!recovery) return {};
  return QVariantMap{{"action", platform::toQml(recovery->action)}, {"text", optionalText(recovery->text)}};
}

QVariantList attachmentList(const std::vector<model::PendingAttachment>& attachments) {
  QVariantList list;
  list.reserve(static_cast<qsizetype>(attachments.size()));
  for (const auto& attachment : attachments) list.append(pendingAttachmentToQml(attachment));
  return list;
}

}  // namespace

const ChatUiState& ChatUiStateValue::initialState() {
  static const auto* const initial = new ChatUiState();
  return *initial;
}

ChatUiStateValue::ChatUiStateValue(std::shared_ptr<const ChatUiState> state) : state_(std::move(state)) {}

QVariant ChatUiStateValue::conversationId() const { return optionalText(state().conversationId); }
QVariant ChatUiStateValue::targetMessageId() const { return optionalText(state().targetMessageId); }
QVariantList ChatUiStateValue::messages() const { return messageList(state().messages); }
QVariant ChatUiStateValue::recoverableMessageId() const { return optionalText(state().recoverableMessageId); }
QVariant ChatUiStateValue::responseAnchorMessageId() const { return optionalText(state().responseAnchorMessageId); }
QVariant ChatUiStateValue::sharedReview() const { return reviewValue(state().sharedReview); }
QVariant ChatUiStateValue::commandRecovery() const { return recoveryValue(state().commandRecovery); }
bool ChatUiStateValue::isRecoveringCommand() const { return state().isRecoveringCommand; }
bool ChatUiStateValue::commandRecoveryFailed() const { return state().commandRecoveryFailed; }
bool ChatUiStateValue::threadsNeedAttention() const { return state().threadsNeedAttention; }
QVariantList ChatUiStateValue::threadBarStatuses() const { return platform::toQml(state().threadBarStatuses).toList(); }
bool ChatUiStateValue::isReviewSubmitting() const { return state().isReviewSubmitting; }
QVariant ChatUiStateValue::reviewError() const { return optionalText(state().reviewError); }
QVariant ChatUiStateValue::sendFailure() const { return optionalText(state().sendFailure); }
QString ChatUiStateValue::inputText() const { return qs(state().inputText); }
QVariantList ChatUiStateValue::toolCapabilities() const { return platform::toQml(state().toolCapabilities).toList(); }
QVariantList ChatUiStateValue::selectedCapabilities() const { return platform::toQml(state().selectedCapabilities).toList(); }
QVariantList ChatUiStateValue::mentionSuggestions() const { return platform::toQml(state().mentionSuggestions).toList(); }
QVariantList ChatUiStateValue::pendingAttachments() const { return attachmentList(state().pendingAttachments); }
bool ChatUiStateValue::focusComposer() const { return state().focusComposer; }
bool ChatUiStateValue::isResponding() const { return state().isResponding; }
bool ChatUiStateValue::isReplyToOtherMember() const { return state().isReplyToOtherMember; }
QString ChatUiStateValue::conversationName() const { return qs(state().conversationName); }
bool ChatUiStateValue::canEditTitle() const { return state().canEditTitle; }
bool ChatUiStateValue::isGeneratingTitle() const { return state().isGeneratingTitle; }
bool ChatUiStateValue::isListedTitleComing() const { return state().isListedTitleComing; }
bool ChatUiStateValue::isNewChat() const { return state().isNewChat; }
bool ChatUiStateValue::isSharedConversation() const { return state().isSharedConversation; }
QVariant ChatUiStateValue::focusedNote() const { return platform::toQml(state().focusedNote); }
bool ChatUiStateValue::isLoadingMore() const { return state().isLoadingMore; }
bool ChatUiStateValue::hasMoreHistory() const { return state().hasMoreHistory; }
bool ChatUiStateValue::isSyncing() const { return state().isSyncing; }
bool ChatUiStateValue::isLoadingInitialHistory() const { return state().isLoadingInitialHistory; }
bool ChatUiStateValue::historyLoadFailed() const { return state().historyLoadFailed; }
bool ChatUiStateValue::isHistoryOffline() const { return state().isHistoryOffline; }
bool ChatUiStateValue::isShowingKeptHistory() const { return state().isShowingKeptHistory; }
bool ChatUiStateValue::isModelLoading() const { return state().isModelLoading; }
bool ChatUiStateValue::isModelMissing() const { return state().isModelMissing; }
bool ChatUiStateValue::showModelGate() const { return state().showModelGate; }
double ChatUiStateValue::gateDownloadFraction() const { return state().gateDownloadFraction; }
bool ChatUiStateValue::isGateDownloading() const { return state().isGateDownloading; }
QStringList ChatUiStateValue::enabledToolIds() const { return texts(state().enabledToolIds); }
bool ChatUiStateValue::automaticToolSelection() const { return state().automaticToolSelection; }
int ChatUiStateValue::inputCursor() const { return state().inputCursor; }
QVariantList ChatUiStateValue::draftMentions() const { return platform::toQml(state().draftMentions).toList(); }
QVariant ChatUiStateValue::draftSlot() const { return platform::toQml(state().draftSlot); }
bool ChatUiStateValue::toolsSupported() const { return state().toolsSupported; }
QStringList ChatUiStateValue::openResponseReviewIds() const { return texts(state().openResponseReviewIds); }
QVariant ChatUiStateValue::responseReportContext() const { return platform::toQml(state().responseReportContext); }
QVariant ChatUiStateValue::secureChain() const { return platform::toQml(state().secureChain); }
bool ChatUiStateValue::thinkingEnabled() const { return state().thinkingEnabled; }
bool ChatUiStateValue::thinkingRequired() const { return state().thinkingRequired; }
bool ChatUiStateValue::showInferenceStats() const { return state().showInferenceStats; }
QString ChatUiStateValue::modelName() const { return qs(state().modelName); }
QVariantList ChatUiStateValue::modelOptions() const { return platform::toQml(state().modelOptions).toList(); }
QVariant ChatUiStateValue::contextUsage() const { return platform::toQml(state().contextUsage); }
bool ChatUiStateValue::isCompacting() const { return state().isCompacting; }
bool ChatUiStateValue::canCompact() const { return state().canCompact; }
QVariant ChatUiStateValue::inferenceStatsLabel() const { return optionalText(state().inferenceStatsLabel); }
QVariant ChatUiStateValue::audienceNotice() const { return platform::toQml(state().audienceNotice); }
bool ChatUiStateValue::isMovingToFamily() const { return state().isMovingToFamily; }
int ChatUiStateValue::movableNotes() const { return state().movableNotes; }
QVariant ChatUiStateValue::agentConversation() const { return platform::toQml(state().agentConversation); }
QVariant ChatUiStateValue::previewUpgradeModelId() const { return optionalText(state().previewUpgradeModelId); }
bool ChatUiStateValue::previewUpgradeDismissed() const { return state().previewUpgradeDismissed; }
bool ChatUiStateValue::blocksSend() const { return state().blocksSend(); }
bool ChatUiStateValue::canChooseScope() const { return state().canChooseScope(); }
bool ChatUiStateValue::canChooseAudience() const { return state().canChooseAudience(); }
bool ChatUiStateValue::showsAudience() const { return state().showsAudience(); }
bool ChatUiStateValue::canStopReply() const { return state().canStopReply(); }
bool ChatUiStateValue::isReadOnly() const { return state().isReadOnly(); }
bool ChatUiStateValue::isUntitled() const { return state().isUntitled(); }
bool ChatUiStateValue::isTitlePending() const { return state().isTitlePending(); }
bool ChatUiStateValue::isComposerIdle() const { return state().isComposerIdle(); }

}  // namespace vorla::app::chat
