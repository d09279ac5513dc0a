/*
 * Presents one ChatUiState to QML as plain property values. The getters read through state() and
 * convert on the spot: flags and numbers pass as they are, texts become QStrings, optional texts
 * become a text or null, and structured values become maps and lists. Nothing converted is cached
 * here, so reading a list twice builds it twice. The state is held as a pointer to const, so this
 * side can only read it; changes go through ChatSharedActions.
 */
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

// Works for any container with size() and iteration, and keeps its iteration order. The cast is
// there because Qt sizes are signed while size() is unsigned.
template <class Texts>
QStringList texts(const Texts& values) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(values.size()));
  for (const auto& value : values) list.append(qs(value));
  return list;
}

// Converts each message on every call: with 200 messages, one read of `messages` makes 200
// conversions. A view should bind the list once instead of reading it again for each row.
QVariantList messageList(const sharedviewmodel::ShownMessages& messages) {
  QVariantList list;
  list.reserve(static_cast<qsizetype>(messages.size()));
  for (std::size_t i = 0; i < messages.size(); ++i) list.append(platform::toQml(messages[i]));
  return list;
}

// No review gives an invalid QVariant rather than an empty map, because an empty map is an object
// in JavaScript and would pass a plain truth test.
QVariant reviewValue(const std::optional<vorla::chat::SharedReplyReview>& review) {
  return review ? QVariant(sharedReplyReviewValue(*review)) : QVariant();
}

// What the recovery card reads of the command: {action (its described name), text (or null)}.
QVariant recoveryValue(const std::optional<vorla::chat::ChatCommandRecovery>& recovery) {
  // An absent recovery and a recovery without text stay distinct: the first has no map at all, the
  // second has a map with its action and a null text.
  if (!recovery) return {};
  return QVariantMap{{"action", platform::toQml(recovery->action)}, {"text", optionalText(recovery->text)}};
}

// Uses pendingAttachmentToQml instead of the general toQml, since ChatSharedActions reads
// attachments back with pendingAttachmentFromQml. The two have to agree on the map's form for an
// attachment to survive the round trip.
QVariantList attachmentList(const std::vector<model::PendingAttachment>& attachments) {
  QVariantList list;
  list.reserve(static_cast<qsizetype>(attachments.size()));
  for (const auto& attachment : attachments) list.append(pendingAttachmentToQml(attachment));
  return list;
}

}  // namespace

// Created on the first call and never deleted, so the reference stays valid even while other
// statics are destroyed at exit. C++ makes the initialisation of a local static thread-safe, and
// each call returns the same object.
const ChatUiState& ChatUiStateValue::initialState() {
  static const auto* const initial = new ChatUiState();
  return *initial;
}

// Shares ownership of the state, so it outlives its replacement elsewhere for as long as this
// value holds it.
ChatUiStateValue::ChatUiStateValue(std::shared_ptr<const ChatUiState> state) : state_(std::move(state)) {}

// A QVariant instead of a QString lets QML tell "no conversation" (null) from an empty text. The
// other optional texts below follow the same pattern.
QVariant ChatUiStateValue::conversationId() const { return optionalText(state().rest().conversationId); }
QVariant ChatUiStateValue::targetMessageId() const { return optionalText(state().rest().targetMessageId); }
QVariantList ChatUiStateValue::messages() const { return messageList(state().rest().messages); }
QVariant ChatUiStateValue::recoverableMessageId() const { return optionalText(state().rest().recoverableMessageId); }
QVariant ChatUiStateValue::responseAnchorMessageId() const {
  return optionalText(state().rest().responseAnchorMessageId);
}
// For display only. ChatSharedActions::reviewSharedReply takes the review from the view model's
// current state, which may be newer than the one shown from here.
QVariant ChatUiStateValue::sharedReview() const { return reviewValue(state().rest().sharedReview); }
QVariant ChatUiStateValue::commandRecovery() const { return recoveryValue(state().rest().commandRecovery); }
bool ChatUiStateValue::isRecoveringCommand() const { return state().rest().isRecoveringCommand; }
bool ChatUiStateValue::commandRecoveryFailed() const { return state().rest().commandRecoveryFailed; }
bool ChatUiStateValue::threadsNeedAttention() const { return state().rest().threadsNeedAttention; }
// toQml returns a QVariant and toList() unwraps it. toList() gives an empty list for anything that
// is not one, so QML can rely on having a list with a length. The same holds for the other lists
// converted this way.
QVariantList ChatUiStateValue::threadBarStatuses() const {
  return platform::toQml(state().rest().threadBarStatuses).toList();
}
bool ChatUiStateValue::isReviewSubmitting() const { return state().rest().isReviewSubmitting; }
QVariant ChatUiStateValue::reviewError() const { return optionalText(state().rest().reviewError); }
QVariant ChatUiStateValue::sendFailure() const { return optionalText(state().rest().sendFailure); }
// The draft's text, cursor, mentions, suggestions and selected capabilities sit directly in the
// state, not in rest(). A field moved between the two needs its getter changed here.
QString ChatUiStateValue::inputText() const { return qs(state().inputText); }
QVariantList ChatUiStateValue::toolCapabilities() const {
  return platform::toQml(state().rest().toolCapabilities).toList();
}
QVariantList ChatUiStateValue::selectedCapabilities() const { return platform::toQml(state().selectedCapabilities).toList(); }
QVariantList ChatUiStateValue::mentionSuggestions() const { return platform::toQml(state().mentionSuggestions).toList(); }
QVariantList ChatUiStateValue::pendingAttachments() const { return attachmentList(state().rest().pendingAttachments); }
bool ChatUiStateValue::focusComposer() const { return state().rest().focusComposer; }
bool ChatUiStateValue::isResponding() const { return state().rest().isResponding; }
bool ChatUiStateValue::isReplyToOtherMember() const { return state().rest().isReplyToOtherMember; }
QString ChatUiStateValue::conversationName() const { return qs(state().rest().conversationName); }
bool ChatUiStateValue::canEditTitle() const { return state().rest().canEditTitle; }
bool ChatUiStateValue::isGeneratingTitle() const { return state().rest().isGeneratingTitle; }
bool ChatUiStateValue::isListedTitleComing() const { return state().rest().isListedTitleComing; }
bool ChatUiStateValue::isNewChat() const { return state().rest().isNewChat; }
bool ChatUiStateValue::isSharedConversation() const { return state().rest().isSharedConversation; }
QVariant ChatUiStateValue::focusedNote() const { return platform::toQml(state().rest().focusedNote); }
// The loading and history flags are passed on one by one, with no precedence between them. A view
// that shows only one condition has to choose the order itself.
bool ChatUiStateValue::isLoadingMore() const { return state().rest().isLoadingMore; }
bool ChatUiStateValue::hasMoreHistory() const { return state().rest().hasMoreHistory; }
bool ChatUiStateValue::isSyncing() const { return state().rest().isSyncing; }
bool ChatUiStateValue::isLoadingInitialHistory() const { return state().rest().isLoadingInitialHistory; }
bool ChatUiStateValue::historyLoadFailed() const { return state().rest().historyLoadFailed; }
bool ChatUiStateValue::isHistoryOffline() const { return state().rest().isHistoryOffline; }
bool ChatUiStateValue::isShowingKeptHistory() const { return state().rest().isShowingKeptHistory; }
bool ChatUiStateValue::isModelLoading() const { return state().rest().isModelLoading; }
bool ChatUiStateValue::isModelMissing() const { return state().rest().isModelMissing; }
bool ChatUiStateValue::showModelGate() const { return state().rest().showModelGate; }
double ChatUiStateValue::gateDownloadFraction() const { return state().rest().gateDownloadFraction; }
bool ChatUiStateValue::isGateDownloading() const { return state().rest().isGateDownloading; }
// The ids come in the order of the state's container; nothing is sorted here.
QStringList ChatUiStateValue::enabledToolIds() const { return texts(state().rest().enabledToolIds); }
bool ChatUiStateValue::automaticToolSelection() const { return state().rest().automaticToolSelection; }
// Counts within inputText of the same state. Pairing it with a text from another state could put
// the cursor past the end.
int ChatUiStateValue::inputCursor() const { return state().inputCursor; }
QVariantList ChatUiStateValue::draftMentions() const { return platform::toQml(state().draftMentions).toList(); }
QVariant ChatUiStateValue::draftSlot() const { return platform::toQml(state().rest().draftSlot); }
bool ChatUiStateValue::toolsSupported() const { return state().rest().toolsSupported; }
QStringList ChatUiStateValue::openResponseReviewIds() const { return texts(state().rest().openResponseReviewIds); }
QVariant ChatUiStateValue::responseReportContext() const {
  return platform::toQml(state().rest().responseReportContext);
}
QVariant ChatUiStateValue::secureChain() const { return platform::toQml(state().rest().secureChain); }
bool ChatUiStateValue::thinkingEnabled() const { return state().rest().thinkingEnabled; }
bool ChatUiStateValue::thinkingRequired() const { return state().rest().thinkingRequired; }
bool ChatUiStateValue::showInferenceStats() const { return state().rest().showInferenceStats; }
QString ChatUiStateValue::modelName() const { return qs(state().rest().modelName); }
QVariantList ChatUiStateValue::modelOptions() const { return platform::toQml(state().rest().modelOptions).toList(); }
// ChatRowRules reads a usage by the keys usedTokens and maxTokens and takes a missing key as 0. A
// usage handed on to it has to keep those names, or the ring would show nothing used.
QVariant ChatUiStateValue::contextUsage() const { return platform::toQml(state().rest().contextUsage); }
bool ChatUiStateValue::isCompacting() const { return state().rest().isCompacting; }
bool ChatUiStateValue::canCompact() const { return state().rest().canCompact; }
QVariant ChatUiStateValue::inferenceStatsLabel() const { return optionalText(state().rest().inferenceStatsLabel); }
QVariant ChatUiStateValue::audienceNotice() const { return platform::toQml(state().rest().audienceNotice); }
bool ChatUiStateValue::isMovingToFamily() const { return state().rest().isMovingToFamily; }
int ChatUiStateValue::movableNotes() const { return state().rest().movableNotes; }
QVariant ChatUiStateValue::agentConversation() const { return platform::toQml(state().rest().agentConversation); }
// Does not look at previewUpgradeDismissed, so a view that hides a dismissed offer has to read
// both.
QVariant ChatUiStateValue::previewUpgradeModelId() const { return optionalText(state().rest().previewUpgradeModelId); }
bool ChatUiStateValue::previewUpgradeDismissed() const { return state().rest().previewUpgradeDismissed; }
// From here on the answers come from ChatUiState's own functions instead of stored fields. Keeping
// the conditions there gives C++ and QML the same answer, so a changed rule belongs in ChatUiState
// and not in these getters.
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
