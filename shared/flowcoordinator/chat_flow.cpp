/*
 * Keeps the chat's step state beside separate streams for the note focus, the visibility and the
 * pending requests. Starting a chat or selecting a conversation sets visibility, then focus, then
 * state, and changing the focus drops a pending answer about another note. An access collector
 * passes each value through ChatAccessWatch and, on a reset, clears the mention and starts a
 * hidden new chat. Requests are consumed by pointer identity, so a stale consumer cannot clear a
 * newer request.
 */
#include "shared/flowcoordinator/chat_flow.hpp"

#include <variant>

#include "platform/async/flow.hpp"

namespace vorla::flowcoordinator {

namespace {

bool isSpaceReady(const AccountAccessStatePtr& access) {
  return access && std::holds_alternative<model::account_access::SpaceReady>(*access);
}

}  // namespace

ChatAccessWatch::ChatAccessWatch(const AccountAccessStatePtr& initial)
    : rememberedReady_(isSpaceReady(initial) ? initial : nullptr) {}

// With A remembered: A again gives false, B gives true, revoked access then gives true and forgets
// B, and a later ready C gives false because nothing was remembered.
bool ChatAccessWatch::observe(const AccountAccessStatePtr& next) {
  // By identity: a new object equal in value is another ready space.
  const bool resets = rememberedReady_ && next != rememberedReady_;
  rememberedReady_ = isSpaceReady(next) ? next : nullptr;
  return resets;
}

ChatFlowCoordinator::ChatFlowCoordinator(std::optional<platform::StateStream<AccountAccessStatePtr>> accountAccess,
                                         const platform::Scope& scope)
    : FlowCoordinator(ChatFlowState{}), collectorScope_(scope) {
  if (accountAccess) followAccess(*accountAccess);
}

void ChatFlowCoordinator::followAccess(const platform::StateStream<AccountAccessStatePtr>& accountAccess) {
  // The watch is seeded here, before the task runs, so a change of access between construction and
  // the collector's first value still counts as a reset.
  collectorScope_.scope().launch([this, accountAccess, watch = ChatAccessWatch(accountAccess.value())]() mutable {
    platform::collect(accountAccess.asFlow(), [&](const AccountAccessStatePtr& access) {
      if (!watch.observe(access)) return;
      // startNewChat does not touch the mention, so it is cleared here; a pending answer goes
      // through the empty note focus set there.
      requestedMention_.set(nullptr);
      startNewChat(false, std::nullopt, false);
    });
  });
}

void ChatFlowCoordinator::setNoteFocus(const std::optional<NoteKey>& note) {
  noteFocus_.set(note);
  requestedAnswer_.update([&](const ChatAnswerRequestPtr& pending) -> ChatAnswerRequestPtr {
    if (pending && note && pending->note == *note) return pending;
    return nullptr;
  });
}

void ChatFlowCoordinator::startNewChat(bool shared, const std::optional<NoteKey>& note, std::optional<bool> show) {
  if (show) isShown_.set(*show);
  setNoteFocus(note);
  // Written last, so whoever reacts to the new state finds visibility and focus already set.
  updateState([&](const ChatFlowState& state) {
    return ChatFlowState{ChatFlowStep::NEW_CHAT, std::nullopt, std::nullopt, state.newChatRevision + 1, shared, note};
  });
}

void ChatFlowCoordinator::selectConversation(const std::string& conversationId,
                                             const std::optional<std::string>& targetMessageId,
                                             const std::optional<NoteKey>& note, std::optional<bool> show) {
  if (show) isShown_.set(*show);
  setNoteFocus(note);
  // The revision is carried over, not reset, so the next new chat still gets a higher number than
  // the one before.
  updateState([&](const ChatFlowState& state) {
    return ChatFlowState{ChatFlowStep::CHATTING, conversationId, targetMessageId, state.newChatRevision,
                         state.isSharedDraft, std::nullopt};
  });
}

// The focus is left alone: a chat started about a note loses the note from its state here but
// keeps it in noteFocus.
void ChatFlowCoordinator::onConversationCreated(const std::string& conversationId) {
  updateState([&](const ChatFlowState& state) {
    return ChatFlowState{ChatFlowStep::CHATTING, conversationId, state.targetMessageId, state.newChatRevision,
                         state.isSharedDraft, std::nullopt};
  });
}

void ChatFlowCoordinator::consumeTargetMessage() {
  updateState([](ChatFlowState state) {
    state.targetMessageId = std::nullopt;
    return state;
  });
}

void ChatFlowCoordinator::requestMentionCapability(const model::ToolCapability& capability) {
  requestedMention_.set(std::make_shared<const ChatMentionRequest>(ChatMentionRequest{capability}));
}

bool ChatFlowCoordinator::consumeMentionRequest(const ChatMentionRequestPtr& request) {
  // Without the null check, a null request would match an empty slot and count as consumed. If R1
  // was replaced by R2, consuming R1 gives false and R2 stays pending.
  return request && requestedMention_.compareAndSet(request, nullptr);
}

bool ChatFlowCoordinator::consumeAnswerRequest(const ChatAnswerRequestPtr& request) {
  return request && requestedAnswer_.compareAndSet(request, nullptr);
}

bool ChatFlowCoordinator::isFeedBar() const {
  const ChatFlowState state = currentState();
  // Both notes are checked because clearNoteFocus empties only the focus; a new chat started about
  // a note keeps it in its state.
  return state.currentStep == ChatFlowStep::NEW_CHAT && !state.conversationId && !state.note &&
         !noteFocus_.value();
}

}  // namespace vorla::flowcoordinator
