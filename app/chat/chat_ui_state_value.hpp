/*
 * Hands QML a read-only snapshot of the chat without copying the state. ChatViewModel wraps its
 * current state pointer in a new value each time its uiState property is read, and QML then reads
 * fields from that value. The value has no signals of its own, so a binding refreshes when the
 * view model emits uiStateChanged and a new value is fetched. Holding a value keeps its state
 * object alive and unchanged, because the view model overwrites its object in place only while it
 * is the sole owner.
 */
#pragma once
// The chat screen's state as QML reads it: a value over one shared, immutable ChatUiState whose
// properties are the state's fields by their names, in the state's order, then its derived
// members; each is converted when it is read, so a view pays for the fields it reads, not for
// the whole state. Texts are strings, optional texts a string or null, records and closed
// families maps (platform::toQml), lists arrays; the shared reply review is
// sharedReplyReviewValue's map, the command recovery {action, text} (the action's name, the
// text or null) and pending attachments pendingAttachmentToQml's. `messages`
// converts every message on each read: the message list takes its rows from C++, not from it.
//
// QML: viewModel.uiState.isResponding, viewModel.uiState.conversationId, ...

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace vorla::app::chat {

// A field reaches QML through two matching entries, a Q_PROPERTY line and the getter that its READ
// names, so adding, renaming or removing one means touching both. No property has a WRITE: a view
// changes the chat through the view model's actions, and the result arrives as a later state.
class ChatUiStateValue {
  // A gadget rather than a QObject, so that the value can be copied and passed in a QVariant; the
  // price is that its properties cannot have NOTIFY signals.
  Q_GADGET
  QML_VALUE_TYPE(chatUiState)
  Q_PROPERTY(QVariant conversationId READ conversationId)
  Q_PROPERTY(QVariant targetMessageId READ targetMessageId)
  Q_PROPERTY(QVariantList messages READ messages)
  Q_PROPERTY(QVariant recoverableMessageId READ recoverableMessageId)
  Q_PROPERTY(QVariant responseAnchorMessageId READ responseAnchorMessageId)
  Q_PROPERTY(QVariant sharedReview READ sharedReview)
  Q_PROPERTY(QVariant commandRecovery READ commandRecovery)
  Q_PROPERTY(bool isRecoveringCommand READ isRecoveringCommand)
  Q_PROPERTY(bool commandRecoveryFailed READ commandRecoveryFailed)
  Q_PROPERTY(bool threadsNeedAttention READ threadsNeedAttention)
  Q_PROPERTY(QVariantList threadBarStatuses READ threadBarStatuses)
  Q_PROPERTY(bool isReviewSubmitting READ isReviewSubmitting)
  Q_PROPERTY(QVariant reviewError READ reviewError)
  Q_PROPERTY(QVariant sendFailure READ sendFailure)
  Q_PROPERTY(QString inputText READ inputText)
  Q_PROPERTY(QVariantList toolCapabilities READ toolCapabilities)
  Q_PROPERTY(QVariantList selectedCapabilities READ selectedCapabilities)
  Q_PROPERTY(QVariantList mentionSuggestions READ mentionSuggestions)
  Q_PROPERTY(QVariantList pendingAttachments READ pendingAttachments)
  Q_PROPERTY(bool focusComposer READ focusComposer)
  Q_PROPERTY(bool isResponding READ isResponding)
  Q_PROPERTY(bool isReplyToOtherMember READ isReplyToOtherMember)
  Q_PROPERTY(QString conversationName READ conversationName)
  Q_PROPERTY(bool canEditTitle READ canEditTitle)
  Q_PROPERTY(bool isGeneratingTitle READ isGeneratingTitle)
  Q_PROPERTY(bool isListedTitleComing READ isListedTitleComing)
  Q_PROPERTY(bool isNewChat READ isNewChat)
  Q_PROPERTY(bool isSharedConversation READ isSharedConversation)
  Q_PROPERTY(QVariant focusedNote READ focusedNote)
  Q_PROPERTY(bool isLoadingMore READ isLoadingMore)
  Q_PROPERTY(bool hasMoreHistory READ hasMoreHistory)
  Q_PROPERTY(bool isSyncing READ isSyncing)
  Q_PROPERTY(bool isLoadingInitialHistory READ isLoadingInitialHistory)
  Q_PROPERTY(bool historyLoadFailed READ historyLoadFailed)
  Q_PROPERTY(bool isHistoryOffline READ isHistoryOffline)
  Q_PROPERTY(bool isShowingKeptHistory READ isShowingKeptHistory)
  Q_PROPERTY(bool isModelLoading READ isModelLoading)
  Q_PROPERTY(bool isModelMissing READ isModelMissing)
  Q_PROPERTY(bool showModelGate READ showModelGate)
  Q_PROPERTY(double gateDownloadFraction READ gateDownloadFraction)
  Q_PROPERTY(bool isGateDownloading READ isGateDownloading)
  Q_PROPERTY(QStringList enabledToolIds READ enabledToolIds)
  Q_PROPERTY(bool automaticToolSelection READ automaticToolSelection)
  Q_PROPERTY(int inputCursor READ inputCursor)
  Q_PROPERTY(QVariantList draftMentions READ draftMentions)
  Q_PROPERTY(QVariant draftSlot READ draftSlot)
  Q_PROPERTY(bool toolsSupported READ toolsSupported)
  Q_PROPERTY(QStringList openResponseReviewIds READ openResponseReviewIds)
  Q_PROPERTY(QVariant responseReportContext READ responseReportContext)
  Q_PROPERTY(QVariant secureChain READ secureChain)
  Q_PROPERTY(bool thinkingEnabled READ thinkingEnabled)
  Q_PROPERTY(bool thinkingRequired READ thinkingRequired)
  Q_PROPERTY(bool showInferenceStats READ showInferenceStats)
  Q_PROPERTY(QString modelName READ modelName)
  Q_PROPERTY(QVariantList modelOptions READ modelOptions)
  Q_PROPERTY(QVariant contextUsage READ contextUsage)
  Q_PROPERTY(bool isCompacting READ isCompacting)
  Q_PROPERTY(bool canCompact READ canCompact)
  Q_PROPERTY(QVariant inferenceStatsLabel READ inferenceStatsLabel)
  Q_PROPERTY(QVariant audienceNotice READ audienceNotice)
  Q_PROPERTY(bool isMovingToFamily READ isMovingToFamily)
  Q_PROPERTY(int movableNotes READ movableNotes)
  Q_PROPERTY(QVariant agentConversation READ agentConversation)
  Q_PROPERTY(QVariant previewUpgradeModelId READ previewUpgradeModelId)
  Q_PROPERTY(bool previewUpgradeDismissed READ previewUpgradeDismissed)
  Q_PROPERTY(bool blocksSend READ blocksSend)
  Q_PROPERTY(bool canChooseScope READ canChooseScope)
  Q_PROPERTY(bool canChooseAudience READ canChooseAudience)
  Q_PROPERTY(bool showsAudience READ showsAudience)
  Q_PROPERTY(bool canStopReply READ canStopReply)
  Q_PROPERTY(bool isReadOnly READ isReadOnly)
  Q_PROPERTY(bool isUntitled READ isUntitled)
  Q_PROPERTY(bool isTitlePending READ isTitlePending)
  Q_PROPERTY(bool isComposerIdle READ isComposerIdle)

 public:
  // The initial state (ChatUiState{}).
  ChatUiStateValue() = default;
  // Shares ownership and copies nothing; a null pointer is accepted and reads as the initial
  // state. The extra owner matters to ChatViewModel::apply: with one value held the use count is
  // 2, so the next state goes into a fresh copy, whereas at 1 it is written into the existing
  // object.
  explicit ChatUiStateValue(std::shared_ptr<const sharedviewmodel::ChatUiState> state);

  // The reference does not keep the state alive or fixed. Once this value is gone the view model
  // may overwrite the same object with the next state, so keep the value for as long as the
  // reference is used.
  const sharedviewmodel::ChatUiState& state() const { return state_ ? *state_ : initialState(); }
  // The very same state object.
  bool operator==(const ChatUiStateValue& other) const { return state_ == other.state_; }

  QVariant conversationId() const;
  QVariant targetMessageId() const;
  // Read it once into a local variable before looping: with 50 messages, indexing this property in
  // each of 50 passes converts 2500 messages instead of 50.
  QVariantList messages() const;
  QVariant recoverableMessageId() const;
  QVariant responseAnchorMessageId() const;
  QVariant sharedReview() const;
  QVariant commandRecovery() const;
  bool isRecoveringCommand() const;
  bool commandRecoveryFailed() const;
  bool threadsNeedAttention() const;
  QVariantList threadBarStatuses() const;
  bool isReviewSubmitting() const;
  QVariant reviewError() const;
  QVariant sendFailure() const;
  // A draft field, like inputCursor, draftMentions, selectedCapabilities and mentionSuggestions: a
  // change to these alone emits draftChanged and not uiStateChanged, so a binding through uiState
  // keeps its old value until the rest of the state changes too.
  QString inputText() const;
  QVariantList toolCapabilities() const;
  QVariantList selectedCapabilities() const;
  QVariantList mentionSuggestions() const;
  // Its length at the time of the call is what attachFilePaths counts against the limit: with 2
  // pending, the reader starts from 2. Files dropped on the home feed that start a new chat count
  // from 0.
  QVariantList pendingAttachments() const;
  // Also how an awaited new chat is recognised: apply emits newChatShown only for a state that has
  // both this and isNewChat set and does not share its rest with the one shown.
  bool focusComposer() const;
  bool isResponding() const;
  // The view model's hasStop is the negation of this, and hasStopChanged fires when it flips.
  // While it is true, onStop returns an empty function and stop() does nothing.
  bool isReplyToOtherMember() const;
  QString conversationName() const;
  bool canEditTitle() const;
  bool isGeneratingTitle() const;
  bool isListedTitleComing() const;
  // Decides whether a new id counts as a switch. From a new chat with a null id to conversation
  // "a" the composer keeps its focus; from "a" to "b" both isInputFocused and pendingFocus are
  // cleared.
  bool isNewChat() const;
  bool isSharedConversation() const;
  QVariant focusedNote() const;
  bool isLoadingMore() const;
  bool hasMoreHistory() const;
  bool isSyncing() const;
  // Only the change from false to true takes the focus from the composer; later states that still
  // have it true leave the focus where the person has put it since.
  bool isLoadingInitialHistory() const;
  bool historyLoadFailed() const;
  bool isHistoryOffline() const;
  bool isShowingKeptHistory() const;
  bool isModelLoading() const;
  bool isModelMissing() const;
  bool showModelGate() const;
  double gateDownloadFraction() const;
  bool isGateDownloading() const;
  QStringList enabledToolIds() const;
  bool automaticToolSelection() const;
  int inputCursor() const;
  QVariantList draftMentions() const;
  QVariant draftSlot() const;
  bool toolsSupported() const;
  QStringList openResponseReviewIds() const;
  QVariant responseReportContext() const;
  QVariant secureChain() const;
  bool thinkingEnabled() const;
  bool thinkingRequired() const;
  bool showInferenceStats() const;
  QString modelName() const;
  QVariantList modelOptions() const;
  QVariant contextUsage() const;
  bool isCompacting() const;
  bool canCompact() const;
  QVariant inferenceStatsLabel() const;
  QVariant audienceNotice() const;
  bool isMovingToFamily() const;
  int movableNotes() const;
  QVariant agentConversation() const;
  QVariant previewUpgradeModelId() const;
  bool previewUpgradeDismissed() const;
  bool blocksSend() const;
  // Together with a null focusedNote, this lets files dropped on the home feed join the current
  // composer; if either condition fails, the files go into a new chat.
  bool canChooseScope() const;
  bool canChooseAudience() const;
  bool showsAudience() const;
  // Checked by stopReplyOnEscape: when false, the call returns false and Escape is left to close
  // the card.
  bool canStopReply() const;
  bool isReadOnly() const;
  bool isUntitled() const;
  bool isTitlePending() const;
  bool isComposerIdle() const;

 private:
  // Reached only when state_ is null. It returns a reference, so the object behind it has to
  // outlive the values that read it.
  static const sharedviewmodel::ChatUiState& initialState();

  // Null for the initial state.
  std::shared_ptr<const sharedviewmodel::ChatUiState> state_;
};

}  // namespace vorla::app::chat

// Moved as its pointer: a QVariant holds it in place.
Q_DECLARE_TYPEINFO(vorla::app::chat::ChatUiStateValue, Q_RELOCATABLE_TYPE);
