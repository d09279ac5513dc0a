#pragma once
// The shared view model behind the chat screen, the composer, the quick chat and the home chat
// card: it owns the one chat screen state, splits its work among components that share that
// state, and keeps the state in step with the repositories through followers in its scope.
// Every surface observes `uiState` and forwards each user action as one call.
//
// The scope is a supervisor job on the Default pool: followers wait there, never on the main
// thread; the user interface's entries return at once. Each follower handles its values one
// at a time and survives a value whose handling fails (logged by type name): an error that
// ended a follower would leave the chat without replies.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/shared_cell.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/chat/chat_draft_repo.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/chat/conversation/conversation_repo.hpp"
#include "shared/chat/feedback/response_feedback_repo.hpp"
#include "shared/connectors/connectors_repo.hpp"
#include "shared/family/agents/agent_names.hpp"
#include "shared/family/family_state.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/inference/hosted_model_catalog_repo.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/runner/client/runner_warmup_repo.hpp"
#include "shared/runner/trust/secure_chain_repo.hpp"
#include "shared/services/settings_repo.hpp"
#include "shared/sharedviewmodel/chat/chat_audience.hpp"
#include "shared/sharedviewmodel/chat/chat_composer.hpp"
#include "shared/sharedviewmodel/chat/chat_model_selection.hpp"
#include "shared/sharedviewmodel/chat/agent_origins.hpp"
#include "shared/sharedviewmodel/chat/chat_send.hpp"
#include "shared/sharedviewmodel/chat/composer_drafts.hpp"
#include "shared/sharedviewmodel/chat/history_loader.hpp"
#include "shared/sharedviewmodel/chat/open_conversation_actions.hpp"
#include "shared/sharedviewmodel/chat/reply_follower.hpp"
#include "shared/sharedviewmodel/chat/reply_recovery.hpp"
#include "shared/sharedviewmodel/chat/response_reviews.hpp"
#include "shared/sharedviewmodel/chat/returned_drafts.hpp"
#include "shared/sharedviewmodel/chat/shown_chat.hpp"
#include "shared/sharedviewmodel/chat/thread_summary.hpp"
#include "shared/sharedviewmodel/chat/turn_warmup.hpp"
#include "shared/sharedviewmodel/chat/watched_reply_telemetry.hpp"
#include "shared/sharedviewmodel/notes/note_chats.hpp"

namespace vorla::flowcoordinator {
class RootCoordinator;
}
namespace vorla::agent {
class IComposerCapabilities;
}
namespace vorla::chat {
class IAgentConversationsRepo;
class IConversationReadRepo;
}  // namespace vorla::chat

namespace vorla::sharedviewmodel {

class ChatSharedViewModel : public lumar::SharedViewModel {
 public:
  using NowMillis = std::function<std::int64_t()>;

  // Everything the view model is built from, by name. The first seven are always given; the
  // others may be null, empty or none, and each comment says what their absence turns off.
  struct Collaborators {
    std::shared_ptr<chat::IChatRepo> chatRepo;
    std::shared_ptr<chat::IConversationRepo> conversationRepo;
    std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlowCoordinator;
    std::shared_ptr<inference::IModelCatalogRepo> modelRepo;
    std::shared_ptr<services::ISettingsRepo> settingsRepo;
    std::shared_ptr<account::IAuthRepo> authRepo;
    std::shared_ptr<lumar::IAnalyticsService> analytics;
    // Null: replies cannot be rated.
    std::shared_ptr<chat::IResponseFeedbackRepo> responseFeedbackRepo;
    // Null: opening the agents does nothing.
    std::shared_ptr<flowcoordinator::RootCoordinator> rootCoordinator;
    // Null: the composer offers no tool capabilities.
    std::shared_ptr<agent::IComposerCapabilities> composerCapabilities;
    // Null: no connector decorations and no capability refresh.
    std::shared_ptr<connectors::IConnectorsRepo> connectorsRepo;
    // Null: the secure chain is never checked nor shown.
    std::shared_ptr<runner::ISecureChainRepo> secureChainRepo;
    // Null: the runner is never warmed.
    std::shared_ptr<runner::IRunnerWarmupRepo> runnerWarmer;
    // Empty: a family chat starts without asking the membership.
    std::function<bool()> familyMembership;
    // Empty: a missing membership opens nothing.
    std::function<void()> openFamilyHost;
    // None: the family access is not followed.
    std::optional<platform::StateStream<family::FamilyMembership>> familyAccess;
    // Every task of the view model runs here.
    platform::Scope scope{std::shared_ptr<platform::Job>()};
    // Empty: the system's wall clock.
    NowMillis nowMillis;
    // Null: the chat has no note features.
    std::shared_ptr<NoteChats> noteChats;
    // Null: agent origins are not followed.
    std::shared_ptr<chat::IAgentConversationsRepo> agentConversations;
    // Null: the origins carry no agent names.
    std::shared_ptr<family::IAgentNamesRepo> agentNames;
    // Null: read markers are not kept.
    std::shared_ptr<chat::IConversationReadRepo> conversationRead;
    // None: the application counts as always in the foreground.
    std::optional<platform::StateStream<bool>> appForeground;
    // Null: composer drafts are not kept.
    std::shared_ptr<chat::IChatDraftRepo> chatDrafts;
    // Null: the shared toast manager.
    model::ToastManager* toasts = nullptr;
  };

  explicit ChatSharedViewModel(Collaborators collaborators);
  // Cancels and joins the scope: its tasks use this object.
  ~ChatSharedViewModel() override;

  platform::StateStream<ChatUiState> uiState() const { return state_.asStateStream(); }

  // The composer.
  // Sends what the composer holds.
  void sendMessage();
  // Return while the conversation's reply is being made (ChatSend::refuseWhileReplying).
  void refuseWhileReplying();
  void dismissSendFailure();
  // The text changed; the cursor goes to its end.
  void setInputText(const std::string& text);
  // The user's edit of a field that showed `base` (ChatComposer::applyEdit): false when the
  // draft had gone on without the field, which must then show the draft.
  bool setInputEdit(const std::string& base, const std::string& text, std::int32_t cursor);
  void setInputCursor(std::int32_t position);
  // A capability of `toolCapabilities`, by id; an unknown id selects nothing.
  void selectCapability(const std::string& capabilityId);
  void removeCapability(const std::string& capabilityId);
  // Turns a tool on or off in the settings; the state follows the settings.
  void toggleTool(const std::string& toolId);
  void setAutomaticToolSelection(bool automatic);
  void selectModel(const std::string& modelId);
  void setThinkingEnabled(bool enabled);
  void dismissModelGate();
  // A full composer keeps its attachments and shows the limit toast instead.
  void addAttachment(const model::PendingAttachment& attachment);
  void removeAttachment(const std::string& attachmentId);
  void clearAttachments();
  void dismissPreviewUpgrade();
  void composerFocused();
  void consumeComposerFocus();

  // The audience.
  void chooseAudience(bool family);
  void chooseScope(bool shared);
  void restoreScope(bool shared);
  void confirmMoveToFamily(bool withNotes);
  void dismissAudienceNotice();

  // Switching.
  // A family chat first asks the membership: none opens the family host instead.
  void startNewChat(bool family);
  // A new private chat holding `attachments`, the composer focused; an empty list starts nothing.
  void startNewChatWithAttachments(std::vector<model::PendingAttachment> attachments);
  void openThread(const std::string& conversationId);
  void openAgents();
  void consumeTargetMessage();
  void clearNoteFocus();

  // The open conversation.
  void deleteConversation();
  void renameConversation(const std::string& name, std::function<void(bool stored)> done = {});
  void regenerateTitle();
  void loadMore();
  void retryHistory();
  void stopGeneration();
  void retryReply(const std::string& messageId);
  void recoverCommand(const chat::ChatCommandRecovery& recovery);
  void reviewSharedReply(const chat::SharedReplyReview& review, chat::SharedReplyAction action);
  void rateResponse(const std::string& messageId, model::HumanRatingValue value);
  void prepareResponseReport(const std::string& messageId);
  void consumeResponseReportContext();
  void reportFailedReply(const std::string& messageId);
  void openResponseReview(const std::string& messageId);
  void compact();
  // Refreshes the connectors' capabilities unless a reply runs.
  void onChatVisible();
  std::string conversationTranscript() const;

  // The attested host.
  void checkSecureChain(bool force);
  // Absent without a secure-chain repository.
  std::optional<std::string> secureChainReportUri() const;

  // Blocking, cancelled with the caller; a load that fails otherwise gives absent.
  std::optional<platform::Bytes> loadAttachmentImage(const std::string& attachmentId, bool thumbnail);
  std::optional<platform::Bytes> loadAttachmentDocument(const std::string& attachmentId);

  // `state` with the composer emptied: text, cursor, selections, suggestions, attachments and
  // mentions; every other field kept.
  static ChatUiState withClearedComposer(ChatUiState state);

  // The connectors that decorate tool activity: the catalogue page's, then the connected ones.
  std::vector<model::dto::Connector> connectorMetadata() const;
  // Sends the answer a note screen asked for once the chat shows what the flow asks for and
  // nothing blocks sending; otherwise leaves the request pending.
  void sendRequestedAnswer();
  // Shows a fresh new chat for `flowState`; blocks while the reply in progress is interrupted.
  void resetToNewChat(const flowcoordinator::ChatFlowState& flowState);

  // Shared objects and components, for the parts built around them.
  const std::shared_ptr<ShownChat>& shownChat() const { return shownChat_; }
  std::optional<std::string> displayedConversationId() const { return shownChat_->displayedConversationId.value(); }
  void setDisplayedConversationId(std::optional<std::string> id) { shownChat_->displayedConversationId.set(std::move(id)); }
  std::string draftConversationId() const { return turnWarmup_->draftConversationId(); }
  void setDraftConversationId(std::string id) { turnWarmup_->setDraftConversationId(std::move(id)); }
  std::atomic<std::int32_t>& epoch() const { return shownChat_->epoch; }
  platform::StateStream<std::set<std::string>> sentIds() const { return chatSend_->sentMessageIds(); }
  platform::StateStream<std::int32_t> historyRetries() const { return historyLoader_->historyRetries(); }
  // The last flow state whose display finished; null before the first.
  std::shared_ptr<const flowcoordinator::ChatFlowState> handledFlowState() const { return handledFlowState_.load(); }
  ChatModelSelection& modelSelection() const { return *modelSelection_; }
  ResponseReviews& responseReviews() const { return *responseReviews_; }
  ComposerDrafts& drafts() const { return *drafts_; }
  ChatAudience& audience() const { return *audience_; }
  TurnWarmup& turnWarmup() const { return *turnWarmup_; }
  ChatComposer& composer() const { return *composer_; }
  ChatSend& chatSend() const { return *chatSend_; }
  WatchedReplyTelemetry& telemetry() const { return *telemetry_; }
  HistoryLoader& historyLoader() const { return *historyLoader_; }
  ReplyRecovery& replyRecovery() const { return *replyRecovery_; }
  SharedReplyReviews& sharedReplyReviews() const { return *sharedReplyReviews_; }
  OpenConversationActions& openConversationActions() const { return *openConversationActions_; }
  ThreadSummary& threadSummary() const { return *threadSummary_; }
  ReturnedDrafts& returnedDrafts() const { return *returnedDrafts_; }
  AgentOrigins& agentOrigins() const { return *agentOrigins_; }
  bool focusComposerOnReset() const { return focusComposerOnReset_.load(); }
  // Taken (and cleared) by the next new-chat reset.
  bool takeFocusComposerOnReset() { return focusComposerOnReset_.exchange(false); }
  std::vector<model::PendingAttachment> takePendingNewChatAttachments();

 private:
  // A new chat is asked for: its reset focuses the composer, and knows what the composer held
  // at the request.
  void askForNewChatReset();
  // One task in the scope per follower; defined in chat_view_model_follow.hpp.
  template <class T, class F>
  void follow(const char* name, platform::Flow<T> flow, F handler);
  // The followers, in launch order.
  void launchMentionFollower();
  void launchToolCapabilityFollower();
  void launchConnectorDecorationFollower();
  void launchAnswerRequestFollower();
  void launchFocusedNoteFollower();
  void launchFamilyAccessFollower();
  void launchReturnedDraftFollower();
  void launchThreadBarFollower();
  void launchReadMarkerFollower();
  void launchHistoryRetryFollower();
  void launchDisplayFollower();
  void launchTitleFollower();
  void launchReplyAndStatusFollowers();
  // The display follower's two cases.
  void showFlowState(const flowcoordinator::ChatFlowState& flowState);
  void showConversation(const flowcoordinator::ChatFlowState& flowState);
  void startNewChatNow(bool family);

  // Collaborators.
  std::shared_ptr<chat::IChatRepo> chatRepo_;
  std::shared_ptr<chat::IConversationRepo> conversationRepo_;
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlowCoordinator_;
  std::shared_ptr<inference::IModelCatalogRepo> modelRepo_;
  std::shared_ptr<services::ISettingsRepo> settingsRepo_;
  std::shared_ptr<account::IAuthRepo> authRepo_;
  std::shared_ptr<chat::IResponseFeedbackRepo> responseFeedbackRepo_;
  std::shared_ptr<flowcoordinator::RootCoordinator> rootCoordinator_;
  std::shared_ptr<agent::IComposerCapabilities> composerCapabilities_;
  std::shared_ptr<connectors::IConnectorsRepo> connectorsRepo_;
  std::shared_ptr<runner::ISecureChainRepo> secureChainRepo_;
  std::shared_ptr<runner::IRunnerWarmupRepo> runnerWarmer_;
  std::function<bool()> familyMembership_;
  std::function<void()> openFamilyHost_;
  std::optional<platform::StateStream<family::FamilyMembership>> familyAccess_;
  platform::Scope scope_;
  NowMillis nowMillis_;
  std::shared_ptr<NoteChats> noteChats_;
  std::shared_ptr<chat::IAgentConversationsRepo> agentConversations_;
  std::shared_ptr<family::IAgentNamesRepo> agentNames_;
  std::shared_ptr<chat::IConversationReadRepo> conversationRead_;
  std::optional<platform::StateStream<bool>> appForeground_;
  std::shared_ptr<chat::IChatDraftRepo> chatDrafts_;
  model::ToastManager& toasts_;

  // Fields.
  std::shared_ptr<ShownChat> shownChat_;
  platform::MutableStateStream<ChatUiState> state_;
  std::shared_ptr<ChatModelSelection> modelSelection_;
  std::shared_ptr<ResponseReviews> responseReviews_;
  std::shared_ptr<ComposerDrafts> drafts_;
  std::shared_ptr<ChatAudience> audience_;
  std::shared_ptr<TurnWarmup> turnWarmup_;
  std::shared_ptr<ChatComposer> composer_;
  std::shared_ptr<ChatSend> chatSend_;
  std::shared_ptr<WatchedReplyTelemetry> telemetry_;
  std::shared_ptr<HistoryLoader> historyLoader_;
  std::shared_ptr<ReplyRecovery> replyRecovery_;
  std::shared_ptr<SharedReplyReviews> sharedReplyReviews_;
  std::shared_ptr<OpenConversationActions> openConversationActions_;
  std::shared_ptr<ThreadSummary> threadSummary_;
  std::shared_ptr<ReturnedDrafts> returnedDrafts_;
  std::shared_ptr<AgentOrigins> agentOrigins_;
  std::unique_ptr<ReplyFollower> replyFollower_;
  platform::SharedCell<const std::vector<model::PendingAttachment>> pendingNewChatAttachments_;
  platform::SharedCell<const model::ToolCapability> pendingMentionCapability_;
  // The composer's text when a new chat was last asked for, until its reset takes it.
  platform::SharedCell<const std::string> draftAtNewChatRequest_;
  platform::SharedCell<const flowcoordinator::ChatFlowState> handledFlowState_;
  std::atomic<bool> focusComposerOnReset_{false};
};

}  // namespace vorla::sharedviewmodel
