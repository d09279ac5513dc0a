#pragma once
// The send path: what the composer holds becomes one outgoing message, shown at once as an
// echo row; the conversation is created when the chat is new, shown and connected, and the
// message handed to the chat repository. A failure puts the composer back or marks the row and
// says so in plain words.
//
// `sendMessage` and `submit` run on the caller's thread and never block; each message gets its
// own `deliver` task in the view model's scope. Every state change is one update of the state
// stream; the shown generation decides whether a send may still touch the screen.

#include <boost/describe.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/chat/conversation/conversation_repo.hpp"
#include "shared/chat/timing/runner_chat_timing.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/inference/hosted_model_catalog_repo.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"
#include "shared/sharedviewmodel/chat/composer_drafts.hpp"
#include "shared/sharedviewmodel/chat/shown_chat.hpp"
#include "shared/sharedviewmodel/chat/turn_warmup.hpp"
#include "shared/sharedviewmodel/notes/note_chats.hpp"

namespace vorla::sharedviewmodel {

struct OutgoingMessage {
  std::string text;
  std::vector<model::PendingAttachment> attachments;
  std::vector<std::string> capabilityIds;
  std::vector<model::DraftToolMention> mentions;

  bool operator==(const OutgoingMessage&) const = default;
};
BOOST_DESCRIBE_STRUCT(OutgoingMessage, (), (text, attachments, capabilityIds, mentions))

// One message on its way.
struct Send {
  ChatUiState state;  // at the moment of sending: what a failure restores
  OutgoingMessage outgoing;
  std::string conversationId;
  bool startsNewConversation = false;
  std::string turnId;
  std::optional<std::string> sentId;
  std::optional<flowcoordinator::NoteKey> aboutNote;
  std::vector<std::string> noteIds;
  std::optional<model::AnsweredNotePart> answering;
  std::string messageId;  // of the echo row
  bool fromComposer = true;
  std::int32_t epoch = 0;
  // Whose drafts the composer showed: where the message goes back should it fail elsewhere.
  std::optional<chat::DraftOwner> draftOwner;

  bool operator==(const Send&) const = default;
};
BOOST_DESCRIBE_STRUCT(Send, (),
                      (state, outgoing, conversationId, startsNewConversation, turnId, sentId, aboutNote, noteIds,
                       answering, messageId, fromComposer, epoch, draftOwner))

class ChatSend {
 public:
  using NowMillis = std::function<std::int64_t()>;

  static constexpr const char* NOT_SENT = "Message was not sent. Please try again.";
  static constexpr const char* IN_DOUBT = "Message delivery could not be confirmed.";
  static constexpr const char* NO_IMAGES =
      "This model does not support images. Select an image-capable model or remove the image.";
  static constexpr const char* ID_CHANGED = "Conversation id changed during creation";
  static constexpr const char* SENDER = "You";
  // The action of the notice of a message that failed in a chat no longer shown.
  static constexpr const char* OPEN_CHAT = "Open chat";

  // The notice of a message that failed after the person left its chat: which chat, and whether
  // its text waits there as the chat's draft.
  static std::string notSentIn(const ChatUiState& sentFrom, bool startsNewConversation, bool keptAsDraft);

  // Everything it is built from, by name.
  struct Collaborators {
    platform::Scope scope{std::shared_ptr<platform::Job>()};
    std::shared_ptr<chat::IChatRepo> chatRepo;
    std::shared_ptr<chat::IConversationRepo> conversationRepo;
    std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow;
    // May be null.
    std::shared_ptr<NoteChats> noteChats;
    std::shared_ptr<ShownChat> shownChat;
    std::shared_ptr<TurnWarmup> turnWarmup;
    std::shared_ptr<inference::IModelCatalogRepo> modelRepo;
    // Where a message that failed after the person left its chat goes back to. May be null.
    std::shared_ptr<ComposerDrafts> drafts;
    // Whether the person sees the chat now (it is shown, in a window that is open). Empty: always.
    std::function<bool()> onScreen;
    // Borrowed: outlives the object.
    model::ToastManager* toasts = nullptr;
    // Empty: the system clock.
    NowMillis nowMillis;
    // Receives the line of a failed send.
    chat::RunnerChatTiming::Sink logSink = chat::RunnerChatTiming::warningSink();
    // Called when a send failed on the network: what says the connection is secure asks the host
    // again rather than go on from an earlier answer. May be empty.
    std::function<void()> networkFailed;
    // Called when a send has had no answer for ANSWER_WAIT (it still waits for its own limit):
    // what says the connection is secure asks the host at once. May be empty.
    std::function<void()> unanswered;
  };

  // How long a send waits for the services' answer before the host is asked whether it is there.
  static constexpr std::chrono::milliseconds ANSWER_WAIT{3'000};

  explicit ChatSend(Collaborators collaborators);

  // Sends what the composer holds, or does nothing.
  void sendMessage();
  // Return in the composer while the conversation's reply is being made (the person's own or
  // another member's): nothing is sent, the draft stays, and the send failure says why, as the
  // host's refusal of a send does. Nothing while no reply runs or nothing is typed.
  void refuseWhileReplying();
  // Appends the echo row, clears the composer for a composer send, and starts `deliver`.
  void submit(const ChatUiState& state, const OutgoingMessage& outgoing,
              const flowcoordinator::ChatAnswerRequestPtr& answer);
  // Blocks; never throws except on cancellation (and failures that are not ordinary). `way` names
  // the send among those on their way (0: none, it cannot be stopped).
  void deliver(const Send& send, AskedReply& asked, std::uint64_t way = 0);

  // What a stop did to the sends of the shown chat that were on their way.
  struct Stopped {
    // A send of the shown chat was on its way.
    bool any = false;
    // One had been handed to the repository: the reply it starts is the repository's to stop.
    bool handedOver = false;
  };
  // Stops the sends of the shown chat on their way, at once: each echo row leaves and the composer
  // gets its message back. One not yet handed to the repository never goes out; one handed over
  // says nothing should it fail, and should it land after all its reply is stopped and it shows
  // as sent, its message leaving the composer unless the person changed it since.
  Stopped stopOnTheWay();
  // Blocks; the conversation to send to, created first when the send starts one.
  std::string sendTarget(const Send& send);
  // Blocks; makes the chat show and connect the target.
  void showSendTarget(const std::string& conversationId, const Send& send);

  platform::StateStream<std::set<std::string>> sentMessageIds() const { return sentMessageIds_.asStateStream(); }
  // The reply follower drops the ids the repository returned.
  platform::MutableStateStream<std::set<std::string>>& sentMessageIdsMutable() { return sentMessageIds_; }

  // The echo row of `outgoing` sent at `sentAt`.
  static model::ChatMessage echoRow(const std::string& messageId, const OutgoingMessage& outgoing,
                                    std::int64_t sentAt);

 private:
  void handleFailure(const Send& send, const std::exception_ptr& failure, bool handedOver,
                     chat::RunnerChatTiming::SendStep step);
  // A message that did not go out, failed after the person left its chat: back to that chat's
  // draft, and a notice naming the chat that opens it.
  void giveBackElsewhere(const Send& send);
  // Takes the send off the screen as if it had never gone: the composer gets it back when empty.
  // One `handedOver` is looked for in the conversation's rows, should it reach it all the same.
  void showWithdrawn(const Send& send, bool stillResponding, bool handedOver);
  // Marks the send handed over unless it was withdrawn; false: it was withdrawn.
  bool handOver(std::uint64_t way);
  // The send's message was sent again as the same turn since it was stopped.
  bool sentAgain(std::uint64_t way);
  void leaveWay(std::uint64_t way);
  // The turn of a send stopped after its hand-over whose very message the composer sends again
  // to the same conversation, once; none for any other.
  std::optional<std::string> fromComposerAgain(const std::string& conversationId, const OutgoingMessage& outgoing,
                                               std::int32_t epoch, bool fromComposer);
  // Blocks; removes the conversation made for a first message that was withdrawn.
  void removeUnused(const std::string& conversationId);

  // A send from submit until its hand-over to the repository has returned.
  struct OnTheWay {
    Send send;
    bool handedOver = false;
    // Stopped: taken off the screen, before or after its hand-over.
    bool withdrawn = false;
    // Stopped after its hand-over, its message was sent again as the same turn.
    bool sentAgain = false;
  };

  platform::Scope scope_;
  std::shared_ptr<chat::IChatRepo> chatRepo_;
  std::shared_ptr<chat::IConversationRepo> conversationRepo_;
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow_;
  std::shared_ptr<NoteChats> noteChats_;
  std::shared_ptr<ShownChat> shownChat_;
  std::shared_ptr<TurnWarmup> turnWarmup_;
  std::shared_ptr<inference::IModelCatalogRepo> modelRepo_;
  std::shared_ptr<ComposerDrafts> drafts_;
  std::function<bool()> onScreen_;
  model::ToastManager& toasts_;
  NowMillis nowMillis_;
  chat::RunnerChatTiming::Sink logSink_;
  std::function<void()> networkFailed_;
  std::function<void()> unanswered_;
  platform::MutableStateStream<std::set<std::string>> sentMessageIds_{{}};
  std::mutex wayMutex_;
  std::map<std::uint64_t, OnTheWay> onTheWay_;
  std::uint64_t lastWay_ = 0;
};

}  // namespace vorla::sharedviewmodel
