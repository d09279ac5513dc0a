// The chat view model's display and switching: the followers that make the chat show what the
// chat flow asks for (a fresh new chat or a selected conversation), keep the shown title and
// read marker current, leave a family chat the account can no longer read, and act on the
// mention and answer requests of other screens.
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"

#include <memory>
#include <tuple>
#include <utility>

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "shared/chat/conversation/conversation_read_repo.hpp"
#include "shared/lumar/log.hpp"
#include "shared/model/uuid.hpp"
#include "shared/sharedviewmodel/chat_view_model_follow.hpp"

namespace vorla::sharedviewmodel {

namespace {

using flowcoordinator::ChatFlowState;
using flowcoordinator::ChatFlowStep;

// All three conditions must hold. A flow at NEW_CHAT with revision 1 is a request for a new chat,
// not the first state, and is shown.
bool isInitial(const ChatFlowState& state) {
  return state.currentStep == ChatFlowStep::NEW_CHAT && !state.conversationId && state.newChatRevision == 0;
}

// Without a focused note the answer is false, so a request tied to a note never matches an empty
// focus.
bool sameNote(const flowcoordinator::NoteKey& note, const std::optional<flowcoordinator::NoteKey>& focus) {
  return focus && focus->spaceId == note.spaceId && focus->objectId == note.objectId;
}

// What a new chat keeps of the chat before it: the thread bar, the tools, the model and the
// runner's status; everything about the conversation and the composer starts afresh.
ChatUiState newChatBase(const ChatUiState& current) {
  // Starts from a default state, so whatever is not copied below falls back to its default at
  // every new chat. A new field that must outlive the switch has to be added to this list.
  ChatUiState base;
  base.editRest().threadsNeedAttention = current.rest().threadsNeedAttention;
  base.editRest().threadBarStatuses = current.rest().threadBarStatuses;
  base.editRest().toolCapabilities = current.rest().toolCapabilities;
  base.editRest().focusedNote = current.rest().focusedNote;
  base.editRest().isModelLoading = current.rest().isModelLoading;
  base.editRest().isModelMissing = current.rest().isModelMissing;
  base.editRest().showModelGate = current.rest().showModelGate;
  base.editRest().gateDownloadFraction = current.rest().gateDownloadFraction;
  base.editRest().isGateDownloading = current.rest().isGateDownloading;
  base.editRest().enabledToolIds = current.rest().enabledToolIds;
  base.editRest().automaticToolSelection = current.rest().automaticToolSelection;
  base.editRest().toolsSupported = current.rest().toolsSupported;
  base.editRest().secureChain = current.rest().secureChain;
  base.editRest().thinkingEnabled = current.rest().thinkingEnabled;
  base.editRest().thinkingRequired = current.rest().thinkingRequired;
  base.editRest().showInferenceStats = current.rest().showInferenceStats;
  base.editRest().modelName = current.rest().modelName;
  base.editRest().modelOptions = current.rest().modelOptions;
  base.editRest().contextUsage = current.rest().contextUsage;
  base.editRest().isCompacting = current.rest().isCompacting;
  base.editRest().canCompact = current.rest().canCompact;
  base.editRest().inferenceStatsLabel = current.rest().inferenceStatsLabel;
  return base;
}

}  // namespace

void ChatSharedViewModel::launchMentionFollower() {
  follow("Mention follower", chatFlowCoordinator_->requestedMention().asFlow(),
         [this](const flowcoordinator::ChatMentionRequestPtr& request) {
           // Consuming claims the request: if the coordinator answers false, this handler leaves
           // it alone. An empty value, which says that nothing is requested, is skipped.
           if (!request || !chatFlowCoordinator_->consumeMentionRequest(request)) return;
           // From the feed bar the capability goes into the composer as it is now, and no new chat
           // is started. In the other case the selection has to wait for the reset.
           if (chatFlowCoordinator_->isFeedBar()) {
             chatFlowCoordinator_->hide();
             composer_->selectCapability(request->capability, true);
             state_.update([](ChatUiState s) {
               s.editRest().focusComposer = true;
               return s;
             });
             return;
           }
           // Stored before the new chat is asked for. The reset runs later in the display follower
           // and takes the capability from here; stored afterwards, it could miss that reset and
           // turn up in a later one.
           pendingMentionCapability_.store(std::make_shared<const model::ToolCapability>(request->capability));
           askForNewChatReset();
           chatFlowCoordinator_->startNewChat(false, std::nullopt, false);
         });
}

void ChatSharedViewModel::launchAnswerRequestFollower() {
  // Reduced to the two values that can hold back an answer, with repeats dropped, so typing in the
  // composer does not wake the follower at each key.
  auto sending = platform::distinct(platform::map(state_.asStateStream().asFlow(), [](const ChatUiState& s) {
    return std::pair<bool, bool>{s.blocksSend(), s.rest().isResponding};
  }));
  // The value carries nothing and only wakes the follower. Repeats must pass here: with a
  // `distinct` on this constant, nothing after the first change would get through.
  auto conditions = platform::combine(std::move(sending), chatRepo_->isCompacting().asFlow(),
                                      [](const std::pair<bool, bool>&, bool) { return true; });
  follow("Answer follower",
         platform::combine(chatFlowCoordinator_->requestedAnswer().asFlow(), std::move(conditions),
                           [](const flowcoordinator::ChatAnswerRequestPtr&, bool) { return true; }),
         [this](bool) { sendRequestedAnswer(); });
}

// Runs from the answer follower and at the end of showFlowState. Everything is read afresh, and
// each guard before the consume leaves the request where it is, so a later wake can try again.
void ChatSharedViewModel::sendRequestedAnswer() {
  auto request = chatFlowCoordinator_->requestedAnswer().value();
  if (!request) return;
  if (!sameNote(request->note, chatFlowCoordinator_->noteFocus().value())) return;
  auto handled = handledFlowState_.load();
  // The flow may already point to another chat that the display follower has not shown yet. Until
  // the state it last handled equals the current one, the answer would go out with the previous
  // chat's state, so it waits.
  if (!handled || *handled != chatFlowCoordinator_->state().value()) return;
  auto state = state_.value();
  if (state.blocksSend() || state.rest().isResponding) return;
  if (chatRepo_->isCompacting().value()) return;
  // Consumed only after every guard has passed, since a request taken earlier would be lost when a
  // guard holds it back. A false answer ends the attempt without sending.
  if (!chatFlowCoordinator_->consumeAnswerRequest(request)) return;
  // Submits with the same snapshot the guards looked at, not with a newer state.
  chatSend_->submit(state, OutgoingMessage{request->text, {}, {}, {}}, request);
}

void ChatSharedViewModel::launchFamilyAccessFollower() {
  using Shown = std::pair<std::optional<std::string>, ChatFlowState>;
  using Family = std::pair<std::optional<std::string>, std::optional<std::string>>;
  auto shown = platform::combine(shownChat_->displayedConversationId.asStateStream().asFlow(),
                                 chatFlowCoordinator_->state().asFlow(),
                                 [](const std::optional<std::string>& displayed, const ChatFlowState& flow) {
                                   return Shown{displayed, flow};
                                 });
  // Only the conversation and its family matter here, so other changes of the display do not run
  // the test below again.
  auto family = platform::distinct(platform::map(chatRepo_->displayState(), [](const chat::ChatDisplayState& d) {
    return Family{d.conversationId, d.familyId};
  }));
  auto access = platform::combine(std::move(family), familyAccess_->asFlow(),
                                  [](const Family& f, const family::FamilyMembership& m) { return std::pair{f, m}; });
  // Gives the id of the chat to close, or none. With "c1" displayed, the flow chatting in "c1",
  // the repository showing "c1" of family "f1" and a membership of "f1" no longer held, the result
  // is "c1".
  auto toClose = platform::combine(
      std::move(shown), std::move(access),
      [](const Shown& s, const std::pair<Family, family::FamilyMembership>& a) -> std::optional<std::string> {
        const auto& [displayed, flow] = s;
        const auto& [display, membership] = a;
        const auto& [displayId, familyId] = display;
        // During a switch the repository may still show the chat before. Its family must not
        // decide about the one now displayed, so the ids have to agree here, and with the flow on
        // the next line.
        if (!displayed || displayed != displayId) return std::nullopt;
        if (flow.currentStep != ChatFlowStep::CHATTING || flow.conversationId != displayed) return std::nullopt;
        if (!familyId) return std::nullopt;
        // A membership not read yet (a start while the services are still out of reach, the
        // account not yet unlocked) is no proof the family chat became unreadable.
        if (membership.accountId.empty()) return std::nullopt;
        // Only a membership of this very family that is not held closes the chat. One that names
        // another family closes nothing.
        if (membership.familyId == familyId && !membership.held) return std::nullopt;
        return displayed;
      });
  // Repeats are dropped, so a chat is closed once for each time it becomes unreadable. The none
  // values in between let the same id through again later.
  follow("Family access follower", platform::distinct(std::move(toClose)),
         [this](const std::optional<std::string>& conversationId) {
           if (conversationId) openConversationActions_->closeUnreadableFamilyChat(*conversationId);
         });
}

void ChatSharedViewModel::launchReadMarkerFollower() {
  // Without a foreground source the app counts as being in the foreground, and the marker depends
  // only on whether the chat is shown.
  auto foreground = appForeground_ ? appForeground_->asFlow() : platform::flowOf<bool>({true});
  auto visible = platform::combine(chatFlowCoordinator_->isShown().asFlow(), std::move(foreground),
                                   [](bool shown, bool inForeground) { return shown && inForeground; });
  auto seen = platform::combine(chatRepo_->shownRevision(), std::move(visible),
                                [](const std::optional<chat::ShownRevision>& revision, bool isVisible) {
                                  // While the chat is out of sight the value is none. On its
                                  // return the revision therefore differs from the last value and
                                  // is marked, even if it arrived while nobody was looking.
                                  return isVisible ? revision : std::nullopt;
                                });
  follow("Read marker follower", platform::distinct(std::move(seen)),
         [this](const std::optional<chat::ShownRevision>& revision) {
           if (revision) conversationRead_->markSeen(revision->conversationId, revision->revision);
         });
}

void ChatSharedViewModel::launchHistoryRetryFollower() {
  follow("History retry follower", chatRepo_->canReadHistory(), [this](bool readable) {
    if (readable) historyLoader_->retryHistory();
  });
}

void ChatSharedViewModel::launchDisplayFollower() {
  // A history retry changes no flow state; it sends the current one through again, so that the
  // display follower shows it anew.
  auto requests = platform::combine(chatFlowCoordinator_->state().asFlow(), historyRetries().asFlow(),
                                    [](const ChatFlowState& flow, std::int32_t) { return flow; });
  // Until the flow leaves its first state nothing is shown; from then on every value counts.
  auto started = std::make_shared<bool>(false);
  // Showing a chat can take a while. Flow states that arrive meanwhile are conflated, so only the
  // newest is shown next. The flag sits behind a shared pointer because the handler is a const
  // lambda and may be copied.
  follow("Display follower", platform::conflate(std::move(requests)), [this, started](const ChatFlowState& flow) {
    if (!*started && isInitial(flow)) return;
    *started = true;
    showFlowState(flow);
  });
}

void ChatSharedViewModel::showFlowState(const ChatFlowState& flowState) {
  if (flowState.currentStep == ChatFlowStep::NEW_CHAT) {
    resetToNewChat(flowState);
  } else {
    // A conversation step without an id shows nothing and is not recorded as handled, so a
    // requested answer keeps waiting.
    if (!flowState.conversationId) return;
    showConversation(flowState);
  }
  modelSelection_->refresh();
  // Recorded only once the chat is shown, and before the answer is tried: sendRequestedAnswer
  // compares this value with the flow's state and would turn back at the old one.
  handledFlowState_.store(std::make_shared<const ChatFlowState>(flowState));
  sendRequestedAnswer();
}

void ChatSharedViewModel::resetToNewChat(const ChatFlowState& flowState) {
  shownChat_->epoch.fetch_add(1);
  // From here on the title follower finds no displayed chat, so a change in the conversation list
  // cannot put the old name on the new chat.
  shownChat_->displayedConversationId.set(std::nullopt);
  try {
    chatRepo_->interruptGeneration(model::GenerationFinishReason::CONVERSATION_SWITCH);
  } catch (...) {
    // The new chat shows all the same: a reply that would not stop must not keep the chat on
    // the conversation the user left.
    platform::rethrowIfCancelled();
    // Only failures other than cancellation get this far. The log names the exception's type and
    // leaves out its message.
    lumar::logWarning("ChatSharedViewModel",
                      "Interrupting the reply failed: " + platform::shortTypeName(std::current_exception()));
  }
  chatRepo_->disconnect();
  turnWarmup_->setDraftConversationId(model::randomUuid(model::defaultRandomSource()));
  // What was left for this new chat is taken in one go, so exactly one reset uses it.
  auto attachments = takePendingNewChatAttachments();
  auto carried = audience_->takeCarriedText();
  bool focus = takeFocusComposerOnReset();
  auto mention = pendingMentionCapability_.exchange(nullptr);
  auto noteFocus = chatFlowCoordinator_->noteFocus().value();
  // The slot is made of the shared flag and the focused note, so a new chat about a note has
  // another draft slot than a plain one. Without a focus both ids are none.
  chat::ChatDraftSlot slot{chat::ChatDraftSlot::NewChat{
      flowState.isSharedDraft, noteFocus ? std::optional(noteFocus->spaceId) : std::nullopt,
      noteFocus ? std::optional(noteFocus->objectId) : std::nullopt}};
  // Null means that no text was recorded at the request, while an empty string means the composer
  // was empty then. The test below needs that difference.
  auto requested = draftAtNewChatRequest_.exchange(nullptr);
  drafts_->transition([&](ComposerDrafts::Switch& change, const ChatUiState& current) {
    auto base = newChatBase(current);
    base.editRest().pendingAttachments = attachments;
    base.editRest().focusComposer = focus;
    base.editRest().isNewChat = true;
    base.editRest().isSharedConversation = flowState.isSharedDraft;
    // Asked for with an empty composer, and typed into before the new chat came (a person who
    // clicks the composer and types at once): what was typed is for the new chat, and goes with it.
    std::optional<std::string> seed = carried;
    // Carried text goes first. Without it, a composer that was empty at the request and now reads
    // "hi" seeds the new chat with "hi"; had it held "draft" at the request, what it reads now
    // would not become the seed.
    if ((!seed || seed->empty()) && requested && requested->empty() && !current.inputText.empty()) {
      seed = current.inputText;
    }
    return change.moveTo(current, std::move(base), slot, seed);
  });
  // Comes after the transition, which starts the composer afresh; a capability chosen before it
  // would belong to the chat being left.
  if (mention) composer_->selectCapability(*mention, true);
}

// The flow state must carry a conversation id, which showFlowState checks before calling.
void ChatSharedViewModel::showConversation(const ChatFlowState& flowState) {
  const auto& conversationId = *flowState.conversationId;
  // Stays empty when the list has no row for the conversation yet. The title follower fills in the
  // name once the row arrives.
  std::string title;
  for (const auto& row : conversationRepo_->conversations().value()) {
    if (row.id == conversationId) {
      title = row.name;
      break;
    }
  }
  // A chat already on screen is only brought up to date, without reading its history again. If its
  // first history is still loading, the code goes on to the loader, which is how a retry gets a
  // new attempt.
  if (shownChat_->displayedConversationId.value() == conversationId && !state_.value().rest().isLoadingInitialHistory) {
    chat::ChatDraftSlot slot{chat::ChatDraftSlot::Conversation{conversationId}};
    drafts_->transition([&](ComposerDrafts::Switch& change, const ChatUiState& current) {
      // Edits a copy of the current state, so the messages and everything else not named here stay
      // on screen.
      auto next = current;
      next.editRest().conversationId = conversationId;
      next.editRest().targetMessageId = flowState.targetMessageId;
      next.editRest().conversationName = title;
      next.editRest().canEditTitle = true;
      next.editRest().isNewChat = false;
      if (current.rest().draftSlot != slot) {
        // The new chat's first message created this conversation: its draft is done with.
        change.record(std::nullopt, current.rest().draftSlot, slot);
        next.editRest().draftSlot = slot;
      }
      return next;
    });
    return;
  }
  historyLoader_->loadConversation(conversationId, title, flowState.targetMessageId);
}

void ChatSharedViewModel::launchTitleFollower() {
  follow("Title follower", conversationRepo_->conversations().asFlow(),
         [this](const std::vector<model::ChatListItem>& rows) {
           // Read at each change of the list, not once at the start, so the follower keeps up with
           // whichever chat is displayed. With none displayed, a new chat for instance, the title
           // is left alone.
           auto displayed = shownChat_->displayedConversationId.value();
           if (!displayed) return;
           for (const auto& row : rows) {
             if (row.id != *displayed) continue;
             state_.update([&](ChatUiState s) {
               s.editRest().conversationName = row.name;
               s.editRest().canEditTitle = true;
               return s;
             });
             return;
           }
         });
}

void ChatSharedViewModel::startNewChatWithAttachments(std::vector<model::PendingAttachment> attachments) {
  // An empty list is no reason for a new chat: the current one stays and nothing is stored.
  if (attachments.empty()) return;
  // Stored before the request for the same reason as a mention: the reset picks them up. A second
  // call before that reset replaces the first list instead of adding to it.
  pendingNewChatAttachments_.store(std::make_shared<const std::vector<model::PendingAttachment>>(std::move(attachments)));
  askForNewChatReset();
  chatFlowCoordinator_->startNewChat(false, std::nullopt, false);
}

}  // namespace vorla::sharedviewmodel
