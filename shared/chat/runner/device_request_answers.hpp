#pragma once
// Answers the runner's requests for what only this device knows (its location) while a reply
// of the user's own turn is generated: each request once, in a task of its own, so that a slow
// lookup never holds up the shown reply.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/chat/runner/runner_chat_execution.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/runner/client/runner_device_tools.hpp"
#include "shared/runner/receipts.hpp"
#include "shared/space/history_access.hpp"

namespace vorla::chat {

class DeviceRequestAnswers {
 public:
  // How many request identifiers are remembered as taken up.
  static constexpr std::size_t kRemembered = 16;

  // `deviceTools` is null when this device offers no tools; then nothing is answered. The
  // answering tasks run in `scope`, which must end before this object does.
  DeviceRequestAnswers(std::shared_ptr<runner::RunnerDeviceTools> deviceTools, space::ConversationHistoryAccess access,
                       std::shared_ptr<IRunnerChatExecution> execution, platform::Scope scope,
                       std::shared_ptr<::lumar::IErrorReportingService> errorReporting);

  // Returns at once: takes up the reading's device request when it is for the user's own
  // running turn and not taken up yet, and starts the task that answers it.
  void answerDeviceRequest(const runner::RunnerProgress& progress);

  // Blocking: sends one answer; a location the runner refuses as "invalid_request" is sent once
  // more without the location.
  void sendDeviceAnswer(const std::string& conversationId, const std::string& turnId, const std::string& requestId,
                        const std::optional<model::GeographicLocation>& location);

  // The identifiers of the requests taken up, oldest first.
  platform::StateStream<std::vector<std::string>> answered() const { return answered_.asStateStream(); }

 private:
  void answer(const std::string& conversationId, const std::string& turnId, const runner::RunnerDeviceRequest& request);

  std::shared_ptr<runner::RunnerDeviceTools> deviceTools_;
  space::ConversationHistoryAccess access_;
  std::shared_ptr<IRunnerChatExecution> execution_;
  platform::Scope scope_;
  std::shared_ptr<::lumar::IErrorReportingService> errorReporting_;
  platform::MutableStateStream<std::vector<std::string>> answered_{{}};
};

}  // namespace vorla::chat
