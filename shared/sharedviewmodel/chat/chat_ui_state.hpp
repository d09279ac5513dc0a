#pragma once
// The one value the chat screen, the composer, the quick chat and the home chat card render.
// Components change it only by copying the current value with some fields assigned (the rest's
// through editRest()), inside one update of the state stream. Derived members read it anew.

#include <atomic>
#include <boost/describe.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/head_tail_vector.hpp"
#include "shared/account/auth/auth_state.hpp"
#include "shared/chat/chat_records.hpp"
#include "shared/chat/context_usage.hpp"
#include "shared/chat/drafts/chat_drafts.hpp"
#include "shared/inference/catalogue/model_records.hpp"
#include "shared/model/agent_tool/draft_tool_mention.hpp"
#include "shared/model/agent_tool/tool_capability.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/model/feedback.hpp"
#include "shared/model/vorla_settings.hpp"
#include "shared/runner/trust/secure_chain_repo.hpp"

namespace vorla::sharedviewmodel {

// The two inputs the settings follower combines before it copies the tool settings.
struct ChatCapabilityInputs {
  model::VorlaSettings settings;
  account::AuthState authState;

  bool operator==(const ChatCapabilityInputs&) const = default;
};
BOOST_DESCRIBE_STRUCT(ChatCapabilityInputs, (), (settings, authState))

// A conversation a linked outside agent started; the chat is then read-only.
struct AgentConversation {
  std::string linkId;
  std::optional<std::string> agentName;
  std::string iconName;

  bool operator==(const AgentConversation&) const = default;
};
BOOST_DESCRIBE_STRUCT(AgentConversation, (), (linkId, agentName, iconName))

enum class AudienceNotice { MOVE_TO_FAMILY, FAMILY_IS_FINAL, MOVE_NOTE_TO_FAMILY, FAMILY_NOTE_IS_FINAL };
BOOST_DESCRIBE_ENUM(AudienceNotice, MOVE_TO_FAMILY, FAMILY_IS_FINAL, MOVE_NOTE_TO_FAMILY, FAMILY_NOTE_IS_FINAL)
const std::vector<AudienceNotice>& allAudienceNotices();
// The entry of that name, or none.
std::optional<AudienceNotice> audienceNoticeNamed(std::string_view name);

// The note a chat is about.
struct FocusedNote {
  std::string spaceId;
  std::string objectId;
  std::string text;
  bool isFamily = false;

  bool operator==(const FocusedNote&) const = default;
};
BOOST_DESCRIBE_STRUCT(FocusedNote, (), (spaceId, objectId, text, isFamily))

// One entry of the model picker.
struct ChatModelOption {
  std::string id;
  std::string label;
  bool isActive = false;
  bool isInstalled = false;
  std::optional<std::string> effortLabel;
  std::optional<inference::ModelBrand> brand;

  bool operator==(const ChatModelOption&) const = default;
};
BOOST_DESCRIBE_STRUCT(ChatModelOption, (), (id, label, isActive, isInstalled, effortLabel, brand))

// One entry of the bar of other open chats.
struct ThreadBarStatus {
  std::string conversationId;
  std::string title;
  bool isReplying = false;

  bool operator==(const ThreadBarStatus&) const = default;
};
BOOST_DESCRIBE_STRUCT(ThreadBarStatus, (), (conversationId, title, isReplying))

// The rows the chat shows: the settled rows as one list shared between states, then the
// streaming reply's preview, so a streamed update copies and compares the preview alone.
using ShownMessages = platform::HeadTailVector<model::ChatMessage>;

// The composer took a message back that did not go out while it held `before`, and then held
// `after`: a field that still shows `before` edits the person's own text, not the message.
struct GivenBackText {
  std::string before;
  std::string after;

  bool operator==(const GivenBackText&) const = default;
};
BOOST_DESCRIBE_STRUCT(GivenBackText, (), (before, after))

// Everything of the chat's state but the composer's draft. A state holds it through a shared
// pointer: copying a state shares it, and it is copied only when a state sharing it is changed
// (ChatUiState::editRest), so states that differ in their draft alone share one and compare it
// as one pointer.
struct ChatUiRest {
  std::optional<std::string> conversationId;
  std::optional<std::string> targetMessageId;
  ShownMessages messages;
  std::optional<std::string> recoverableMessageId;
  std::optional<std::string> responseAnchorMessageId;
  std::optional<chat::SharedReplyReview> sharedReview;
  std::optional<chat::ChatCommandRecovery> commandRecovery;
  bool isRecoveringCommand = false;
  bool commandRecoveryFailed = false;
  bool threadsNeedAttention = false;
  std::vector<ThreadBarStatus> threadBarStatuses;
  bool isReviewSubmitting = false;
  std::optional<std::string> reviewError;
  std::optional<std::string> sendFailure;
  std::vector<model::ToolCapability> toolCapabilities;
  std::vector<model::PendingAttachment> pendingAttachments;
  bool focusComposer = false;
  bool isResponding = false;
  bool isReplyToOtherMember = false;
  // How many times the person stopped a message on its way in this chat: each one is told once.
  std::int32_t stoppedSends = 0;
  // How many of those reached the conversation all the same (their answer came after the stop):
  // the message shows as sent, and each one is told once.
  std::int32_t sentAfterStop = 0;
  // The rows of those shown as sent so far: two followers that both see such a row tell it once.
  std::set<std::string> sentAfterStopIds;
  // The last message given back to the composer (see GivenBackText).
  std::optional<GivenBackText> givenBack;
  // How many messages that did not go out went back to their chat's draft while another showed.
  std::int32_t draftsGivenBack = 0;
  std::string conversationName;
  bool canEditTitle = false;
  bool isGeneratingTitle = false;
  bool isListedTitleComing = false;
  bool isNewChat = false;
  bool isSharedConversation = false;
  std::optional<FocusedNote> focusedNote;
  bool isLoadingMore = false;
  bool hasMoreHistory = false;
  bool isSyncing = false;
  bool isLoadingInitialHistory = false;
  bool historyLoadFailed = false;
  bool isHistoryOffline = false;
  bool isShowingKeptHistory = false;
  bool isModelLoading = false;
  bool isModelMissing = false;
  bool showModelGate = false;
  float gateDownloadFraction = 0.0F;
  bool isGateDownloading = false;
  std::set<std::string> enabledToolIds;
  bool automaticToolSelection = true;
  std::optional<chat::ChatDraftSlot> draftSlot;
  bool toolsSupported = true;
  std::vector<std::string> openResponseReviewIds;
  std::optional<model::ResponseReportContext> responseReportContext;
  runner::SecureChainState secureChain;
  bool thinkingEnabled = false;
  bool thinkingRequired = false;
  bool showInferenceStats = false;
  std::string modelName;
  std::vector<ChatModelOption> modelOptions;
  chat::ContextUsage contextUsage;
  bool isCompacting = false;
  bool canCompact = false;
  std::optional<std::string> inferenceStatsLabel;
  std::optional<AudienceNotice> audienceNotice;
  bool isMovingToFamily = false;
  std::int32_t movableNotes = 0;
  std::optional<AgentConversation> agentConversation;
  // The model a preview build offers in place of the active one, and whether the user
  // declined it.
  std::optional<std::string> previewUpgradeModelId;
  bool previewUpgradeDismissed = false;

  bool operator==(const ChatUiRest&) const = default;
};

// The draft's fields (what a keystroke changes) are members; the rest is read with rest() and
// changed with editRest().
struct ChatUiState {
  std::string inputText;
  std::vector<model::ToolCapability> selectedCapabilities;
  std::vector<model::ToolCapability> mentionSuggestions;
  std::int32_t inputCursor = 0;
  std::vector<model::DraftToolMention> draftMentions;

  const ChatUiRest& rest() const { return rest_ ? *rest_ : emptyRest(); }
  // The rest for writing: this state's own copy, made when it was shared with another state. A
  // reference to it is valid until the state is copied or assigned.
  ChatUiRest& editRest() {
    if (!rest_ || rest_.use_count() != 1) {
      rest_ = rest_ ? std::make_shared<ChatUiRest>(*rest_) : std::make_shared<ChatUiRest>();
    } else {
      // Another state's last reads of it happen before this state writes it.
      std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *rest_;
  }
  // Whether the two states hold one rest (then equal), without comparing their fields.
  bool sharesRest(const ChatUiState& other) const { return rest_ == other.rest_; }
  // Takes the other state's rest as it is, shared.
  void shareRest(const ChatUiState& other) { rest_ = other.rest_; }

  bool operator==(const ChatUiState& other) const {
    return inputText == other.inputText && selectedCapabilities == other.selectedCapabilities &&
           mentionSuggestions == other.mentionSuggestions && inputCursor == other.inputCursor &&
           draftMentions == other.draftMentions && (sharesRest(other) || rest() == other.rest());
  }

  bool blocksSend() const;
  bool canChooseScope() const;
  bool canChooseAudience() const;
  bool showsAudience() const;
  bool canStopReply() const;
  bool isReadOnly() const;
  bool isUntitled() const;
  bool isTitlePending() const;
  bool isComposerIdle() const;

  // "ChatUiState(conversationId=null, ...)"; a present review or recovery prints redacted.
  std::string toText() const;
  std::size_t hash() const;

 private:
  static const ChatUiRest& emptyRest();

  // Null stands for the empty rest (a new or moved-from state).
  std::shared_ptr<ChatUiRest> rest_;
};

// The id of the newest reply whose recovery the chat offers, or none.
std::optional<std::string> recoverableReplyId(const ShownMessages& messages);

}  // namespace vorla::sharedviewmodel

template <>
struct std::hash<vorla::sharedviewmodel::ChatUiState> {
  std::size_t operator()(const vorla::sharedviewmodel::ChatUiState& state) const { return state.hash(); }
};
