/*
 * Builds the chat screen's components around one shared state, then launches followers that carry
 * repository and settings changes into that state. Control runs in a loop: a user action calls a
 * component or starts a task in the scope, a repository or the settings change, and a follower
 * writes the result where the screen observes it. Components come before followers, because the
 * follower handlers call them. Attachment loads are the exception: they run on the caller's thread
 * and return their bytes directly. Many lambdas hold `this`, so the scope has to end before the
 * members do.
 */
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"

#include <utility>

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "shared/sharedviewmodel/chat/inference_stats_text.hpp"
#include "shared/sharedviewmodel/chat_view_model_follow.hpp"

namespace vorla::sharedviewmodel {

namespace {


// The clock used when the collaborators bring none: milliseconds since the Unix epoch. It is wall
// time, which can step backwards when the system clock is adjusted, so the difference of two
// readings may be negative.
std::int64_t systemMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order here:
// `shownChat_` must stay declared above `state_`, which is made from it. Most fields of `k` are
// moved from by the time the body runs, so the body reads the members, never `k`.
ChatSharedViewModel::ChatSharedViewModel(Collaborators k)
    : lumar::SharedViewModel("chat", k.analytics, screenClassOf<ChatSharedViewModel>()),
      chatRepo_(std::move(k.chatRepo)),
      conversationRepo_(std::move(k.conversationRepo)),
      chatFlowCoordinator_(std::move(k.chatFlowCoordinator)),
      modelRepo_(std::move(k.modelRepo)),
      settingsRepo_(std::move(k.settingsRepo)),
      authRepo_(std::move(k.authRepo)),
      responseFeedbackRepo_(std::move(k.responseFeedbackRepo)),
      rootCoordinator_(std::move(k.rootCoordinator)),
      composerCapabilities_(std::move(k.composerCapabilities)),
      connectorsRepo_(std::move(k.connectorsRepo)),
      secureChainRepo_(std::move(k.secureChainRepo)),
      runnerWarmer_(std::move(k.runnerWarmer)),
      familyMembership_(std::move(k.familyMembership)),
      openFamilyHost_(std::move(k.openFamilyHost)),
      familyAccess_(std::move(k.familyAccess)),
      scope_(std::move(k.scope)),
      nowMillis_(k.nowMillis ? std::move(k.nowMillis) : NowMillis(systemMillis)),
      noteChats_(std::move(k.noteChats)),
      agentConversations_(std::move(k.agentConversations)),
      agentNames_(std::move(k.agentNames)),
      conversationRead_(std::move(k.conversationRead)),
      appForeground_(std::move(k.appForeground)),
      chatDrafts_(std::move(k.chatDrafts)),
      toasts_(k.toasts ? *k.toasts : model::ToastManager::shared()),
      shownChat_(std::make_shared<ShownChat>()),
      state_(shownChat_->state) {
  // The components, in their order.
  modelSelection_ = std::make_shared<ChatModelSelection>(modelRepo_, settingsRepo_, toasts_, scope_, state_);
  responseReviews_ = std::make_shared<ResponseReviews>(responseFeedbackRepo_, scope_, shownChat_, toasts_);
  // A local copy lets the lambda below own the repository through its shared pointer instead of
  // reaching it through `this`.
  auto repo = chatRepo_;
  drafts_ = std::make_shared<ComposerDrafts>(
      chatDrafts_, [repo](const std::string& id) { return repo->offersCapability(id); }, scope_, state_);
  // Needs `drafts_`, so it comes after it; the history loader in turn takes `audience_`. A
  // component moved above one it receives would be handed a null pointer.
  audience_ = std::make_shared<ChatAudience>(ChatAudience::Collaborators{.scope = scope_,
                                                                         .chatFlow = chatFlowCoordinator_,
                                                                         .noteChats = noteChats_,
                                                                         .familyMembership = familyMembership_,
                                                                         .openFamilyHost = openFamilyHost_,
                                                                         .chatRepo = chatRepo_,
                                                                         .conversationRepo = conversationRepo_,
                                                                         .drafts = drafts_,
                                                                         .state = state_,
                                                                         .toasts = &toasts_});
  turnWarmup_ = std::make_shared<TurnWarmup>(chatRepo_, scope_, nowMillis_, state_);
  composer_ = std::make_shared<ChatComposer>(chatRepo_, turnWarmup_, state_);
  // Built after `turnWarmup_` and `drafts_`, which it receives, and before the reply follower and
  // the reply recovery, which both take its sent message ids. Its callbacks capture shared
  // pointers and streams by copy, so they do not depend on `this`.
  chatSend_ = std::make_shared<ChatSend>(ChatSend::Collaborators{.scope = scope_,
                                                                 .chatRepo = chatRepo_,
                                                                 .conversationRepo = conversationRepo_,
                                                                 .chatFlow = chatFlowCoordinator_,
                                                                 .noteChats = noteChats_,
                                                                 .shownChat = shownChat_,
                                                                 .turnWarmup = turnWarmup_,
                                                                 .modelRepo = modelRepo_,
                                                                 .drafts = drafts_,
                                                                 .onScreen =
                                                                     [flow = chatFlowCoordinator_,
                                                                      foreground = appForeground_] {
                                                                       // On screen means the chat is shown and the
                                                                       // application is in front. Without a foreground
                                                                       // stream the second half counts as true: shown with
                                                                       // no stream gives true, shown with a stream holding
                                                                       // false gives false.
                                                                       return flow->isShown().value() &&
                                                                              (!foreground || foreground->value());
                                                                     },
                                                                 .toasts = &toasts_,
                                                                 .networkFailed =
                                                                     [chain = secureChainRepo_] {
                                                                       if (chain) chain->check(true);
                                                                     },
                                                                 .unanswered =
                                                                     [chain = secureChainRepo_] {
                                                                       if (chain) chain->callUnanswered();
                                                                     }});
  telemetry_ = std::make_shared<WatchedReplyTelemetry>(chatRepo_, this->analytics());
  // The follower gets the mutable form of the sent ids, whereas the reply recovery below gets the
  // plain one; both come from `chatSend_`. The metadata is passed as a function, so it is read at
  // the time of use and not frozen at construction.
  replyFollower_ = std::make_unique<ReplyFollower>(
      shownChat_, chatSend_->sentMessageIdsMutable(), telemetry_, [this] { return connectorMetadata(); },
      [repo = chatRepo_] { return repo->isReplyActive(); });
  historyLoader_ = std::make_shared<HistoryLoader>(chatRepo_, conversationRepo_, audience_, drafts_,
                                                   [this] { return connectorMetadata(); }, shownChat_);
  replyRecovery_ = std::make_shared<ReplyRecovery>(chatRepo_, scope_, chatSend_->sentMessageIds(), shownChat_, toasts_);
  sharedReplyReviews_ = std::make_shared<SharedReplyReviews>(chatRepo_, scope_, shownChat_);
  openConversationActions_ = std::make_shared<OpenConversationActions>(chatRepo_, conversationRepo_,
                                                                       chatFlowCoordinator_, scope_, shownChat_, toasts_);
  threadSummary_ = std::make_shared<ThreadSummary>(state_);
  returnedDrafts_ = std::make_shared<ReturnedDrafts>(chatRepo_, state_, toasts_);
  agentOrigins_ = std::make_shared<AgentOrigins>(agentNames_, scope_, this->analytics(), state_);

  // Drafts and agent origins start ahead of the followers below, each only when its repository was
  // given.
  if (chatDrafts_) drafts_->follow();
  if (agentConversations_) agentOrigins_->followAgentOrigins(agentConversations_);

  // The followers in their order, the pending fields set where the first three end.
  launchMentionFollower();
  if (composerCapabilities_) launchToolCapabilityFollower();
  if (connectorsRepo_) launchConnectorDecorationFollower();
  // Both fields are set before the display follower is launched. Followers run on other threads,
  // so a store placed after that launch could wipe a request made in the meantime.
  pendingNewChatAttachments_.store(std::make_shared<const std::vector<model::PendingAttachment>>());
  focusComposerOnReset_.store(false);
  launchAnswerRequestFollower();
  if (noteChats_) launchFocusedNoteFollower();
  if (familyAccess_) launchFamilyAccessFollower();
  launchReturnedDraftFollower();
  launchThreadBarFollower();
  if (conversationRead_) launchReadMarkerFollower();
  launchHistoryRetryFollower();
  launchDisplayFollower();
  launchTitleFollower();
  launchReplyAndStatusFollowers();
  // A first fill on the constructing thread; later refreshes come from the download, active model
  // and inventory followers.
  modelSelection_->refresh();
}

// Cancelling comes first, since joining followers that are still waiting for values could block
// without end. Members are destroyed after this body, so once the join returns no task of the
// scope can touch a destroyed one.
ChatSharedViewModel::~ChatSharedViewModel() {
  scope_.cancel();
  scope_.join();
}

// Launches one follower per source. Each state handler edits the current state that `update`
// passes in and sets just its own fields, so followers running side by side do not undo each
// other's values; building a state from an earlier reading would break that.
void ChatSharedViewModel::launchReplyAndStatusFollowers() {
  follow("Reply follower", chatRepo_->displayState(),
         [this](const chat::ChatDisplayState& display) { replyFollower_->observe(display); });
  // The label is worked out again when either source changes. An absent label is written too,
  // which removes the previous text.
  follow("Statistics follower",
         platform::combine(chatRepo_->lastInferenceStats().asFlow(), chatRepo_->lastHostedMetrics().asFlow(),
                           [](const auto& stats, const auto& metrics) { return inferenceStatsLabel(stats, metrics); }),
         [this](const std::optional<std::string>& label) {
           state_.update([&](ChatUiState s) {
             s.editRest().inferenceStatsLabel = label;
             return s;
           });
         });
  // Starts a follower that copies one boolean stream into the field named by a member pointer. The
  // handler outlives this local helper, so it captures `this` and `field` by value; capturing by
  // reference would leave it dangling once the method returns.
  auto copyInto = [this](const char* name, platform::StateStream<bool> source, bool ChatUiRest::*field) {
    follow(name, source.asFlow(), [this, field](bool value) {
      state_.update([&](ChatUiState s) {
        s.editRest().*field = value;
        return s;
      });
    });
  };
  copyInto("Loading-more follower", chatRepo_->isLoadingMore(), &ChatUiRest::isLoadingMore);
  copyInto("History follower", chatRepo_->hasMoreHistory(), &ChatUiRest::hasMoreHistory);
  copyInto("Syncing follower", chatRepo_->isSyncing(), &ChatUiRest::isSyncing);
  follow("Context follower", chatRepo_->contextUsage().asFlow(), [this](const chat::ContextUsage& usage) {
    state_.update([&](ChatUiState s) {
      s.editRest().contextUsage = usage;
      return s;
    });
  });
  copyInto("Compactable follower", chatRepo_->canCompact(), &ChatUiRest::canCompact);
  copyInto("Compacting follower", chatRepo_->isCompacting(), &ChatUiRest::isCompacting);
  // The value serves as a signal and is ignored: `refresh` takes no argument and works out the
  // selection itself.
  follow("Download follower", modelRepo_->downloadState().asFlow(),
         [this](const inference::DownloadState&) { modelSelection_->refresh(); });
  follow("Active model follower", modelRepo_->activeVariant().asFlow(),
         [this](const std::optional<inference::ModelVariant>&) { modelSelection_->refresh(); });
  // The downloading variant is combined in so that its change triggers a refresh as well. The
  // revision is returned merely because the combination must yield something; the handler ignores
  // it.
  follow("Inventory follower",
         platform::combine(modelRepo_->inventoryRevision().asFlow(), modelRepo_->downloadingVariant().asFlow(),
                           [](std::int64_t revision, const std::optional<inference::ModelVariant>&) { return revision; }),
         [this](std::int64_t) { modelSelection_->refresh(); });
  follow("Capability follower", modelRepo_->activeCapabilities().asFlow(),
         [this](const platform::OrderedSet<inference::ModelCapability>& capabilities) {
           bool tools = capabilities.contains(inference::ModelCapability::STRUCTURED_TOOL_CALLING);
           state_.update([&](ChatUiState s) {
             s.editRest().toolsSupported = tools;
             return s;
           });
         });
  using Variant = std::optional<inference::ModelVariant>;
  // The pair is (required, enabled), in that order. A variant that always reasons overrides the
  // setting: with the setting off it gives (true, true), while another variant, or none, gives
  // (false, false). With the setting on, an ordinary variant gives (false, true).
  follow("Thinking follower",
         platform::combine(settingsRepo_->observe(), modelRepo_->activeVariant().asFlow(),
                           [](const model::VorlaSettings& settings, const Variant& variant) {
                             bool required = variant && variant->alwaysReasons;
                             return std::pair<bool, bool>{required, required || settings.thinkingEnabled};
                           }),
         [this](const std::pair<bool, bool>& thinking) {
           state_.update([&](ChatUiState s) {
             s.editRest().thinkingRequired = thinking.first;
             s.editRest().thinkingEnabled = thinking.second;
             return s;
           });
         });
  follow("Settings follower",
         platform::combine(settingsRepo_->observe(), authRepo_->state().asFlow(),
                           [](const model::VorlaSettings& settings, const account::AuthState& auth) {
                             return ChatCapabilityInputs{settings, auth};
                           }),
         [this](const ChatCapabilityInputs& inputs) {
           state_.update([&](ChatUiState s) {
             // Copying into a `std::set` sorts the ids, so the state does not keep the order the
             // settings hold them in.
             s.editRest().enabledToolIds =
                 std::set<std::string>(inputs.settings.enabledToolIds.begin(), inputs.settings.enabledToolIds.end());
             s.editRest().automaticToolSelection = inputs.settings.automaticToolSelection;
             s.editRest().showInferenceStats = inputs.settings.showInferenceStats;
             return s;
           });
         });
  // Without the repository no follower runs and the field keeps its initial value.
  if (secureChainRepo_) {
    follow("Secure chain follower", secureChainRepo_->state().asFlow(), [this](const runner::SecureChainState& chain) {
      state_.update([&](ChatUiState s) {
        s.editRest().secureChain = chain;
        return s;
      });
    });
  }
}

void ChatSharedViewModel::sendMessage() { chatSend_->sendMessage(); }
void ChatSharedViewModel::refuseWhileReplying() { chatSend_->refuseWhileReplying(); }

// Writes the settings and leaves the screen state alone; the settings follower brings the change
// back. With a, b and c enabled, toggling b stores a, c; toggling it again inserts a, c and then
// b.
void ChatSharedViewModel::toggleTool(const std::string& toolId) {
  scope_.launch([this, toolId] {
    auto enabled = settingsRepo_->get().enabledToolIds;
    platform::OrderedSet<std::string> next;
    // Read from `enabled`, because `next` never holds the id after the loop: testing `next` would
    // switch the tool on each time and never off.
    bool wasOn = enabled.contains(toolId);
    for (const auto& id : enabled) {
      if (id != toolId) next.insert(id);
    }
    if (!wasOn) next.insert(toolId);
    settingsRepo_->setEnabledToolIds(next);
  });
}

void ChatSharedViewModel::setAutomaticToolSelection(bool automatic) {
  scope_.launch([this, automatic] { settingsRepo_->setAutomaticToolSelection(automatic); });
}

void ChatSharedViewModel::onChatVisible() {
  // Decided at the moment of the call, before the task is launched.
  if (state_.value().rest().isResponding || !connectorsRepo_) return;
  scope_.launch([this] { connectorsRepo_->refreshCapabilities(); });
}

void ChatSharedViewModel::compact() {
  // The result is dropped on purpose; the screen learns of the progress through the compacting and
  // compactable followers.
  scope_.launch([this] { (void)chatRepo_->compact(); });
}

// A private chat, or a family chat without a membership function, starts on the caller's thread.
// Otherwise the membership is read in a task, with three outcomes: true starts the family chat,
// false opens the host if there is one, and a failed read starts the chat as well. Cancellation
// leaves the task with nothing started.
void ChatSharedViewModel::startNewChat(bool family) {
  if (family && familyMembership_) {
    scope_.launch([this] {
      std::optional<bool> member;
      try {
        member = familyMembership_();
      } catch (...) {
        // A failing membership read counts as no answer, as when reading it elsewhere.
        platform::rethrowIfCancelled();
      }
      // True only for a value that is present and false. After a failed read `member` is empty,
      // the comparison gives false and the chat starts; `!member` would test for presence instead.
      if (member == false) {
        if (openFamilyHost_) openFamilyHost_();
        return;
      }
      startNewChatNow(true);
    });
    // The task now decides; falling through would start a second chat without waiting for the
    // answer.
    return;
  }
  startNewChatNow(family);
}

// Keeps the text as it stands at the request, so text typed before the reset can be told apart
// from it. An empty composer stores an empty string, which differs from the null cell that means
// no request is waiting.
void ChatSharedViewModel::askForNewChatReset() {
  draftAtNewChatRequest_.store(std::make_shared<const std::string>(state_.value().inputText));
  focusComposerOnReset_.store(true);
}

void ChatSharedViewModel::startNewChatNow(bool family) {
  // Has to precede the flow change: that change can wake the display follower on another thread,
  // and a reset running at once would miss the draft and the focus request.
  askForNewChatReset();
  chatFlowCoordinator_->startNewChat(family, std::nullopt, false);
}

std::optional<platform::Bytes> ChatSharedViewModel::loadAttachmentImage(const std::string& attachmentId,
                                                                        bool thumbnail) {
  try {
    return chatRepo_->loadAttachmentImage(attachmentId, thumbnail);
  } catch (...) {
    // Nothing is shown: the attachment simply stays without its bytes.
    platform::rethrowIfCancelled();
    // Reached for failures other than cancellation, which the call above rethrows so that the
    // caller's own task ends. The caller cannot tell from the empty result why the load failed.
    return std::nullopt;
  }
}

std::optional<platform::Bytes> ChatSharedViewModel::loadAttachmentDocument(const std::string& attachmentId) {
  try {
    return chatRepo_->loadAttachmentDocument(attachmentId);
  } catch (...) {
    // Must stay inside the handler, where the current exception can still be rethrown; without it
    // a cancelled load would look like a document that failed to load.
    platform::rethrowIfCancelled();
    return std::nullopt;
  }
}

// Works on its own copy and touches no member, so it can be applied inside a state update together
// with other edits.
ChatUiState ChatSharedViewModel::withClearedComposer(ChatUiState state) {
  state.inputText.clear();
  // Goes with the cleared text: a cursor left at 5 would point past the end of an empty string.
  state.inputCursor = 0;
  state.selectedCapabilities.clear();
  state.mentionSuggestions.clear();
  state.editRest().pendingAttachments.clear();
  state.draftMentions.clear();
  return state;
}

std::vector<model::dto::Connector> ChatSharedViewModel::connectorMetadata() const {
  if (!connectorsRepo_) return {};
  // One snapshot serves both lists, so they belong to the same moment even if the repository
  // changes meanwhile.
  auto connectors = connectorsRepo_->state().value();
  auto metadata = connectors.catalog.connectors;
  // Duplicates stay: a catalogue of A, B with B connected gives A, B, B. Code that looks up a
  // connector by id can therefore meet the catalogue's entry first.
  metadata.insert(metadata.end(), connectors.connectors.begin(), connectors.connectors.end());
  return metadata;
}

std::vector<model::PendingAttachment> ChatSharedViewModel::takePendingNewChatAttachments() {
  // Taking and emptying are one atomic step: two resets cannot both receive the same attachments,
  // and a list stored just afterwards waits for the next call. A null cell counts as an empty
  // list.
  auto taken = pendingNewChatAttachments_.exchange(std::make_shared<const std::vector<model::PendingAttachment>>());
  return taken ? *taken : std::vector<model::PendingAttachment>{};
}

}  // namespace vorla::sharedviewmodel
