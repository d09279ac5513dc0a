#pragma once
// The values through which the chat repositories tell the chat screen what to show, and the
// screen answers: one conversation's display state, a failed send, the shown revision, kept
// history, a command to recover, a reply waiting for its author's review, and which personal
// data such a reply used. Records that carry the user's text or a reply under review print
// only "(REDACTED)".

#include <boost/describe.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/errors.hpp"
#include "platform/core/shared_vector.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/model/content_block.hpp"
#include "shared/runner/attachments.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::chat {

// Which personal data a reply used, from its tool uses.
struct PersonalUse {
  static constexpr std::string_view LOCATION_TOOL = "get_location";
  // The hosted runner's own tools: neither an app nor the location.
  static const std::set<std::string, std::less<>>& RUNNER_TOOLS();

  std::vector<std::string> apps;
  bool unnamedApp = false;
  bool location = false;
  bool locationUnavailable = false;

  static PersonalUse of(const std::vector<model::ContentBlock>& blocks);

  // Lists no app and sets no flag: the reply may be shared without review.
  bool isNone() const { return apps.empty() && !unnamedApp && !location && !locationUnavailable; }
  bool operator==(const PersonalUse&) const = default;
};
BOOST_DESCRIBE_STRUCT(PersonalUse, (), (apps, unnamedApp, location, locationUnavailable))

enum class ChatCommandAction { SEND, ACCEPT, DENY, CANCEL, REFRESH, RETRY };
BOOST_DESCRIBE_ENUM(ChatCommandAction, SEND, ACCEPT, DENY, CANCEL, REFRESH, RETRY)
const std::vector<ChatCommandAction>& allChatCommandActions();

enum class SharedReplyAction { ACCEPT, DENY, CANCEL };
BOOST_DESCRIBE_ENUM(SharedReplyAction, ACCEPT, DENY, CANCEL)
const std::vector<SharedReplyAction>& allSharedReplyActions();

// A command whose delivery could not be confirmed, offered to the user. Prints redacted.
struct ChatCommandRecovery {
  using IsSecret = void;

  std::string conversationId;
  std::string commandId;
  ChatCommandAction action = ChatCommandAction::SEND;
  std::optional<std::string> text;
  std::optional<std::string> turnId;

  bool operator==(const ChatCommandRecovery&) const = default;
};

// A reply of a family conversation that the turn's author reviews before it is shared. The
// personal-use summary is computed from the blocks when the review is built; it takes no part
// in equality. Change a review through `copy`, so the summary follows the blocks.
class SharedReplyReview {
 public:
  using IsSecret = void;

  std::string conversationId;
  std::string turnId;
  std::string authorId;
  std::int64_t revision = 0;
  std::optional<std::string> text;
  std::optional<std::string> sha256;
  std::vector<model::ContentBlock> contentBlocks;
  bool sharing = false;
  bool contentExcluded = false;

  SharedReplyReview(std::string conversationId, std::string turnId, std::string authorId, std::int64_t revision,
                    std::optional<std::string> text, std::optional<std::string> sha256,
                    std::vector<model::ContentBlock> contentBlocks, bool sharing, bool contentExcluded);

  template <class Change>
  SharedReplyReview copy(Change&& change) const {
    SharedReplyReview next = *this;
    change(next);
    next.personal_ = PersonalUse::of(next.contentBlocks);
    return next;
  }

  const PersonalUse& personal() const { return personal_; }
  bool canApprove() const { return contentExcluded || (text.has_value() && sha256.has_value()); }
  bool canAccept() const { return !contentExcluded && text.has_value() && sha256.has_value(); }

  bool operator==(const SharedReplyReview& other) const;

 private:
  PersonalUse personal_;
};

struct ShownRevision {
  std::string conversationId;
  std::int64_t revision = 0;

  bool operator==(const ShownRevision&) const = default;
};
BOOST_DESCRIBE_STRUCT(ShownRevision, (), (conversationId, revision))

namespace unread_history {

// Only ever built with a non-empty list.
struct Kept {
  std::vector<model::ChatMessage> messages;
  bool operator==(const Kept&) const = default;
};
BOOST_DESCRIBE_STRUCT(Kept, (), (messages))

struct Offline {
  bool operator==(const Offline&) const = default;
};
BOOST_DESCRIBE_STRUCT(Offline, (), ())

struct Failed {
  bool operator==(const Failed&) const = default;
};
BOOST_DESCRIBE_STRUCT(Failed, (), ())

}  // namespace unread_history

using UnreadHistory = std::variant<unread_history::Kept, unread_history::Offline, unread_history::Failed>;

// A conversation's rows as the chat screen gets them: a list made from the one before holds the
// very same row objects wherever a row did not change, so copying a list or comparing two looks
// at pointers first.
using ChatRows = platform::SharedVector<model::ChatMessage>;

// What the chat screen shows for one conversation. The default value is the empty state.
struct ChatDisplayState {
  std::optional<std::string> conversationId;
  // Shared between the states that show the same rows: a state that moves only the streaming
  // reply on keeps the very same list.
  ChatRows messages;
  std::optional<model::StreamState> streamState;
  std::optional<SharedReplyReview> sharedReview;
  std::optional<ChatCommandRecovery> commandRecovery;
  std::optional<std::string> familyId;
  std::optional<std::string> returnedDraft;
  bool isReplyToOtherMember = false;

  bool isShared() const { return familyId.has_value(); }

  bool operator==(const ChatDisplayState&) const = default;
  std::string toText() const;
};

// The optional facts of a failed send; every one defaults to false or absent.
struct ChatSendFields {
  bool hostChanged = false;
  bool notConnected = false;
  std::optional<runner::RunnerClientFailure> listGate;
  std::optional<runner::RunnerClientFailure> releaseGate;
  bool hostBusy = false;
  bool replyRunning = false;
  std::optional<runner::RunnerAttachmentProblem> attachmentProblem;
  // The network stopped it (a transport failure), not a refusal of the other side.
  bool network = false;
};

// The failure of a send: its message is always "Message delivery could not be confirmed".
class ChatSendException : public platform::Error {
 public:
  using Fields = ChatSendFields;

  static constexpr std::string_view MESSAGE = "Message delivery could not be confirmed";

  explicit ChatSendException(bool canRetryAsNew, Fields fields = Fields(), std::exception_ptr cause = nullptr);

  bool canRetryAsNew() const { return canRetryAsNew_; }
  bool hostChanged() const { return fields_.hostChanged; }
  bool notConnected() const { return fields_.notConnected; }
  const std::optional<runner::RunnerClientFailure>& listGate() const { return fields_.listGate; }
  const std::optional<runner::RunnerClientFailure>& releaseGate() const { return fields_.releaseGate; }
  bool hostBusy() const { return fields_.hostBusy; }
  bool replyRunning() const { return fields_.replyRunning; }
  const std::optional<runner::RunnerAttachmentProblem>& attachmentProblem() const { return fields_.attachmentProblem; }
  bool stoppedByNetwork() const { return fields_.network; }

 private:
  bool canRetryAsNew_;
  Fields fields_;
};

}  // namespace vorla::chat

template <>
struct std::hash<vorla::chat::ShownRevision> {
  std::size_t operator()(const vorla::chat::ShownRevision& value) const noexcept;
};
template <>
struct std::hash<vorla::chat::PersonalUse> {
  std::size_t operator()(const vorla::chat::PersonalUse& value) const noexcept;
};
template <>
struct std::hash<vorla::chat::ChatCommandRecovery> {
  std::size_t operator()(const vorla::chat::ChatCommandRecovery& value) const noexcept;
};
