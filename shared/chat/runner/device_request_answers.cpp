/*
 * Answers a running turn's request for a device tool in the background, so the caller that
 * delivers progress does not wait. A request's id is recorded before the work starts, which keeps
 * repeated readings from answering it again while the id is remembered.
 */
#include "shared/chat/runner/device_request_answers.hpp"

#include <algorithm>
#include <exception>

#include "platform/core/errors.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::chat {

DeviceRequestAnswers::DeviceRequestAnswers(std::shared_ptr<runner::RunnerDeviceTools> deviceTools,
                                           space::ConversationHistoryAccess access,
                                           std::shared_ptr<IRunnerChatExecution> execution, platform::Scope scope,
                                           std::shared_ptr<::lumar::IErrorReportingService> errorReporting)
    : deviceTools_(std::move(deviceTools)),
      access_(std::move(access)),
      execution_(std::move(execution)),
      scope_(std::move(scope)),
      errorReporting_(std::move(errorReporting)) {}

void DeviceRequestAnswers::answerDeviceRequest(const runner::RunnerProgress& progress) {
  if (!progress.deviceRequest || !deviceTools_) return;
  // Only the account that wrote the turn answers, and only while the reply is still being
  // generated.
  if (progress.turn.authorId != access_.accountId || progress.turn.status != runner::RunnerTurnStatus::GENERATING)
    return;
  const runner::RunnerDeviceRequest request = *progress.deviceRequest;

  // Taken up by the first reading that carries it; a request stays answered while it is among
  // the last few taken up.
  for (;;) {
    // If two readings race with the same request, one wins the compare-and-set; the other reads
    // the list again, finds the id and returns.
    const std::vector<std::string> current = answered_.value();
    if (std::find(current.begin(), current.end(), request.id) != current.end()) return;
    std::vector<std::string> next = current;
    next.push_back(request.id);
    // Drops the oldest ids first. An id pushed out counts as new if a reading carries it again.
    if (next.size() > kRemembered) next.erase(next.begin(), next.end() - kRemembered);
    if (answered_.compareAndSet(current, std::move(next))) break;
  }

  // The task captures `this`, so this object must outlive it; the ids and the request are copied
  // because `progress` is only borrowed.
  scope_.launch([this, conversationId = progress.conversationId, turnId = progress.turn.id, request] {
    answer(conversationId, turnId, request);
  });
}

void DeviceRequestAnswers::answer(const std::string& conversationId, const std::string& turnId,
                                  const runner::RunnerDeviceRequest& request) {
  try {
    const auto location = deviceTools_->answer(request.tool);
    sendDeviceAnswer(conversationId, turnId, request.id, location);
  } catch (const platform::CancellationError&) {
    // Passed on so that cancellation reaches the scope and is not reported as an error.
    throw;
  } catch (const runner::RunnerClientException&) {
    // The runner refused or could not take the answer: the reply goes on without it.
  } catch (const std::exception&) {
    if (errorReporting_) errorReporting_->captureException(std::current_exception());
  }
}

void DeviceRequestAnswers::sendDeviceAnswer(const std::string& conversationId, const std::string& turnId,
                                            const std::string& requestId,
                                            const std::optional<model::GeographicLocation>& location) {
  try {
    execution_->answerDeviceRequest(conversationId, turnId, requestId, location);
  } catch (const runner::RunnerClientException& error) {
    // Only a refused location earns a second try, this time without one. Any other failure, or a
    // failing second try, goes to `answer`, which does not retry.
    if (!location || error.code() != std::optional<std::string>("invalid_request")) throw;
    execution_->answerDeviceRequest(conversationId, turnId, requestId, std::nullopt);
  }
}

}  // namespace vorla::chat
