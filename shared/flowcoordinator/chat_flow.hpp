#pragma once
// Which conversation the chat shows, or that it shows a new chat not created yet, with the
// one-shot requests other screens hand to the chat (mention a capability, answer part of a
// note, bring a message into view) and whether the chat is shown at all. When the signed-in
// account's access changes, the chat drops back to a fresh new chat by itself.

#include <boost/describe.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/values.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/lumar/flowcoordinator/flow_coordinator.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/model/account_access.hpp"
#include "shared/model/agent_tool/tool_capability.hpp"

namespace vorla::flowcoordinator {

enum class ChatFlowStep {
  NEW_CHAT,  // a new chat whose conversation does not exist yet
  CHATTING,  // an existing conversation is open
};
BOOST_DESCRIBE_ENUM(ChatFlowStep, NEW_CHAT, CHATTING)

struct ChatFlowState {
  ChatFlowStep currentStep = ChatFlowStep::NEW_CHAT;
  std::optional<std::string> conversationId;
  std::optional<std::string> targetMessageId;  // to bring into view once
  // Raised by every new-chat start, so two starts in a row give unequal states.
  std::int64_t newChatRevision = 0;
  bool isSharedDraft = false;
  std::optional<NoteKey> note;  // the note a new chat is about

  ChatFlowState withStep(ChatFlowStep step) const {
    ChatFlowState next = *this;
    next.currentStep = step;
    return next;
  }
  bool operator==(const ChatFlowState&) const = default;
};
BOOST_DESCRIBE_STRUCT(ChatFlowState, (),
                      (currentStep, conversationId, targetMessageId, newChatRevision, isSharedDraft, note))

// A request to insert a capability as a mention in the composer. Requests are told apart by
// identity: each is its own object, held as a shared pointer to const.
struct ChatMentionRequest {
  model::ToolCapability capability;
};
BOOST_DESCRIBE_STRUCT(ChatMentionRequest, (), (capability))

// A request, from the notes screens, to answer one part of a note. Told apart by identity.
struct ChatAnswerRequest {
  NoteKey note;
  std::string partId;
  std::string text;
};
BOOST_DESCRIBE_STRUCT(ChatAnswerRequest, (), (note, partId, text))

using ChatMentionRequestPtr = std::shared_ptr<const ChatMentionRequest>;
using ChatAnswerRequestPtr = std::shared_ptr<const ChatAnswerRequest>;
using AccountAccessStatePtr = std::shared_ptr<const model::AccountAccessState>;

// Decides, value by value, when a change of the account's access resets the chat: whenever
// the remembered ready access is replaced by another object (another ready space, even one
// equal in value, or revoked or unavailable access). Ready access after none resets nothing.
class ChatAccessWatch {
 public:
  // Remembers `initial` when it is ready.
  explicit ChatAccessWatch(const AccountAccessStatePtr& initial);
  // Whether `next` resets the chat; then remembers it when it is ready, else nothing.
  bool observe(const AccountAccessStatePtr& next);

 private:
  AccountAccessStatePtr rememberedReady_;
};

class ChatFlowCoordinator : public lumar::FlowCoordinator<ChatFlowState, ChatFlowStep> {
 public:
  // With an access stream, a collector in a child of `scope` resets the chat whenever the
  // remembered ready access is replaced by another object (another ready space, revoked or
  // unavailable); the first ready access resets nothing. The collector stops with `scope` or
  // when the coordinator is destroyed.
  ChatFlowCoordinator(std::optional<platform::StateStream<AccountAccessStatePtr>> accountAccess,
                      const platform::Scope& scope);

  platform::StateStream<ChatMentionRequestPtr> requestedMention() const { return requestedMention_.asStateStream(); }
  platform::StateStream<ChatAnswerRequestPtr> requestedAnswer() const { return requestedAnswer_.asStateStream(); }
  // The note the chat is about.
  platform::StateStream<std::optional<NoteKey>> noteFocus() const { return noteFocus_.asStateStream(); }
  platform::StateStream<bool> isShown() const { return isShown_.asStateStream(); }

  // A new chat (revision + 1) about `note`; `show`, when given, sets whether it is shown.
  void startNewChat(bool shared, const std::optional<NoteKey>& note, std::optional<bool> show);
  // Opens a conversation; the note goes into the focus only, never into the state.
  void selectConversation(const std::string& conversationId, const std::optional<std::string>& targetMessageId,
                          const std::optional<NoteKey>& note, std::optional<bool> show);
  // The new chat got its conversation (whatever the step); the target message is kept.
  void onConversationCreated(const std::string& conversationId);
  void consumeTargetMessage();
  void clearNoteFocus() { setNoteFocus(std::nullopt); }

  // A new request object on every call.
  void requestMentionCapability(const model::ToolCapability& capability);
  // Clears the pending mention only while it is still that very object; true when it did.
  bool consumeMentionRequest(const ChatMentionRequestPtr& request);
  void requestAnswer(ChatAnswerRequestPtr request) { requestedAnswer_.set(std::move(request)); }
  // Sets the request only while none is pending, in one atomic step; true when it did.
  bool requestAnswerUnlessPending(ChatAnswerRequestPtr request) {
    return request && requestedAnswer_.compareAndSet(nullptr, std::move(request));
  }
  // Clears the pending answer only while it is still that very object; true when it did.
  bool consumeAnswerRequest(const ChatAnswerRequestPtr& request);

  void show() { isShown_.set(true); }
  void hide() { isShown_.set(false); }

  // A new chat with no conversation, no note and no note in focus.
  bool isFeedBar() const;

 private:
  // The focus takes `note`; a pending answer survives only when it is about that note.
  void setNoteFocus(const std::optional<NoteKey>& note);
  void followAccess(const platform::StateStream<AccountAccessStatePtr>& accountAccess);

  platform::MutableStateStream<ChatMentionRequestPtr> requestedMention_{nullptr};
  platform::MutableStateStream<ChatAnswerRequestPtr> requestedAnswer_{nullptr};
  platform::MutableStateStream<std::optional<NoteKey>> noteFocus_{std::nullopt};
  platform::MutableStateStream<bool> isShown_{false};
  // Declared last: destroyed (cancelled and joined) first, while the collector can still use
  // the streams.
  lumar::OwnedCoroutineScope collectorScope_;
};

}  // namespace vorla::flowcoordinator
