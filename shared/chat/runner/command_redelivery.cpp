/*
 * Gets a runner command through a lost connection by retrying the conversation's pending command
 * after growing waits. deliveringThroughLostConnection runs the caller's block once and hands over
 * to redeliver only if the connection was lost; other failures reach the caller at once.
 */
#include "shared/chat/runner/command_redelivery.hpp"

#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::chat {

// One try follows each wait, so at most three tries with 7.5 seconds of waiting in total.
const std::vector<std::chrono::milliseconds>& CommandRedelivery::REDELIVERY_DELAYS() {
  static const std::vector<std::chrono::milliseconds> delays{std::chrono::milliseconds(500),
                                                             std::chrono::milliseconds(2000),
                                                             std::chrono::milliseconds(5000)};
  return delays;
}

CommandRedelivery::CommandRedelivery(std::shared_ptr<IRunnerChatExecution> execution,
                                     std::function<void()> requireOwner)
    : execution_(std::move(execution)), requireOwner_(std::move(requireOwner)) {}

// Rethrows the error to learn its type. A null pointer or another exception type counts as not
// lost.
bool CommandRedelivery::isLostConnection(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const runner::RunnerClientException& e) {
    return runner::isUnavailable(e.failure());
  } catch (...) {
    return false;
  }
}

runner::RunnerCommandReceipt CommandRedelivery::deliveringThroughLostConnection(const std::string& conversationId,
                                                                                const Block& block) const {
  std::exception_ptr lost;
  try {
    return block();
  } catch (const runner::RunnerClientException&) {
    if (!isLostConnection(std::current_exception())) throw;
    lost = std::current_exception();
  }
  return redeliver(conversationId, REDELIVERY_DELAYS(), lost);
}

runner::RunnerCommandReceipt CommandRedelivery::redeliver(const std::string& conversationId,
                                                          const std::vector<std::chrono::milliseconds>& waits,
                                                          std::exception_ptr failure) const {
  auto last = std::move(failure);
  for (const auto wait : waits) {
    if (wait > std::chrono::milliseconds::zero()) platform::delay(wait);
    // Checked after each wait, since ownership may have changed meanwhile. It stands outside the
    // try, so its exception ends the redelivery.
    requireOwner_();
    const auto pending = execution_->pendingCommand(conversationId);
    // Nothing is left to retry, so the loop ends and the last lost connection is reported.
    if (!pending) break;
    try {
      return execution_->retryPending(conversationId, pending->commandId);
    } catch (const runner::RunnerClientException&) {
      if (!isLostConnection(std::current_exception())) throw;
      last = std::current_exception();
    }
  }
  if (last) std::rethrow_exception(last);
  // Reached only when no failure was passed in and no retry lost the connection.
  throw platform::IllegalStateError("No pending command");
}

}  // namespace vorla::chat
