#pragma once
// Turns a connection lost while a journaled command was in flight into the receipt of that same
// command: the journal entry is read again before every attempt and resent under its own
// command id, after growing waits, for as long as the conversation keeps its owner.

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/chat/runner/runner_chat_execution.hpp"
#include "shared/runner/receipts.hpp"

namespace vorla::chat {

class CommandRedelivery {
 public:
  using Block = std::function<runner::RunnerCommandReceipt()>;

  // The waits before each resend after a lost first delivery: 500, 2,000 and 5,000 ms.
  static const std::vector<std::chrono::milliseconds>& REDELIVERY_DELAYS();

  // `requireOwner` throws once the conversation's session is closed or changed owner.
  CommandRedelivery(std::shared_ptr<IRunnerChatExecution> execution, std::function<void()> requireOwner);

  // Blocking. Runs `block`; when it loses the connection, the journaled command is redelivered
  // after REDELIVERY_DELAYS. Every other failure passes on unchanged.
  runner::RunnerCommandReceipt deliveringThroughLostConnection(const std::string& conversationId,
                                                               const Block& block) const;

  // Blocking. Before each attempt: wait (nothing for a wait of 0 or less), check the owner, read
  // the journal (nothing pending ends the attempts) and resend that entry's command id. A lost
  // connection goes on with the next wait; afterwards the last lost-connection failure (starting
  // from `failure`) is rethrown as the very object, else IllegalStateError "No pending command".
  runner::RunnerCommandReceipt redeliver(const std::string& conversationId,
                                         const std::vector<std::chrono::milliseconds>& waits,
                                         std::exception_ptr failure) const;

  // A runner failure of the unavailable group: the connection was lost, never a cancellation.
  static bool isLostConnection(const std::exception_ptr& error);

 private:
  std::shared_ptr<IRunnerChatExecution> execution_;
  std::function<void()> requireOwner_;
};

}  // namespace vorla::chat
