#pragma once
// What becomes of one open conversation's journaled, unconfirmed command: a message or retry
// journaled within the last hour is delivered again by itself, anything else is offered to the
// user to resend or drop, and after a failure that leaves the conversation's state unknown a
// refresh is offered.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/state_stream.hpp"
#include "shared/chat/chat_records.hpp"
#include "shared/chat/runner/command_redelivery.hpp"
#include "shared/chat/runner/conversation_projection.hpp"
#include "shared/chat/runner/conversation_reads.hpp"
#include "shared/chat/runner/kept_history.hpp"
#include "shared/chat/runner/reply_observer.hpp"
#include "shared/chat/runner/runner_chat_execution.hpp"
#include "shared/chat/runner/session_ownership.hpp"
#include "shared/runner/pending_commands.hpp"

namespace vorla::chat {

class PendingCommands {
 public:
  // How old a journaled message or retry may be to be delivered again without asking.
  static constexpr std::int64_t REDELIVERABLE_AGE_MS = 3'600'000;

  struct Collaborators {
    std::shared_ptr<IRunnerChatExecution> execution;
    std::shared_ptr<const CommandRedelivery> commandRedelivery;
    std::shared_ptr<OwnRootWrites> ownRootWrites;
    std::shared_ptr<const SessionOwnership> ownership;
    std::shared_ptr<ConversationProjection> projection;
    std::shared_ptr<ConversationReads> reads;
    std::shared_ptr<ReplyObserver> replyObserver;
    // The repository's state: true while a send or a delivery is in progress.
    platform::MutableStateStream<bool> sending;
    // Milliseconds since the epoch.
    std::function<std::int64_t()> nowMillis;
    // Fresh command ids of REFRESH offers; a random UUID when unset.
    std::function<std::string()> newCommandId = nullptr;
  };

  explicit PendingCommands(Collaborators collaborators);

  // Blocking operations on the open conversation (IllegalArgumentError "Required value was
  // null." without one).
  // Offers the journaled command, or clears an earlier offer when none is journaled.
  void restorePendingCommand();
  // True when the journaled command is to be delivered without asking; else offers it.
  bool offerPendingCommand();
  bool redeliversItself(const std::string& conversationId);
  // Delivers the journaled command again; a failure offers it anew (or hands a message that
  // left the journal back to the composer) and returns normally.
  void deliverPending();
  // `refreshOnly`: the runner had confirmed the command; only a refresh is offered.
  void recoverAfterFailure(bool refreshOnly);
  // The failure to throw for the recovery `recovery` that failed with `failure`.
  std::exception_ptr failedRecovery(const ChatCommandRecovery& recovery, bool delivered, std::exception_ptr failure);

  // IllegalStateError "Check failed." for another conversation's entry, "Unexpected pending
  // command" for a create.
  ChatCommandRecovery recoveryOf(const runner::RunnerPendingCommand& entry) const;
  // A SUBMIT or RETRY journaled between 0 and 3,600,000 ms ago.
  bool isRedeliverable(const runner::RunnerPendingCommand& entry) const;

 private:
  std::string conversation() const;
  void refreshAfterDelivery();
  void offerRefresh();

  Collaborators c_;
};

}  // namespace vorla::chat
