/*
 * Passes the user's answer about notifications to the push coordinator and tracks it in one flag,
 * isRequesting. Both answers go through respond(), which raises the flag and starts a background
 * job. The flag falls only in reset(), called directly or by the observer when the permission flow
 * reaches IDLE.
 */
#include "shared/sharedviewmodel/settings/push_permission_shared_view_model.hpp"

#include <exception>
#include <string>
#include <utility>

#include "platform/core/errors.hpp"
#include "shared/lumar/log.hpp"

namespace vorla::sharedviewmodel {

using flowcoordinator::PushPermissionFlowState;
using flowcoordinator::PushPermissionFlowStep;

PushPermissionSharedViewModel::PushPermissionSharedViewModel(
    std::shared_ptr<flowcoordinator::IPushNotificationCoordinator> pushCoordinator,
    std::shared_ptr<flowcoordinator::PushPermissionFlowCoordinator> flowCoordinator,
    std::shared_ptr<lumar::IAnalyticsService> analytics)
    : FlowSharedViewModel(std::string(SCREEN_NAME), std::move(analytics),
                          screenClassOf<PushPermissionSharedViewModel>()),
      pushCoordinator_(std::move(pushCoordinator)),
      flowCoordinator_(std::move(flowCoordinator)) {
  observerScope_.scope().launch([this, states = flowCoordinator_->state()] {
    states.asFlow().collect([this](const PushPermissionFlowState& state) {
      if (state.currentStep == PushPermissionFlowStep::IDLE) reset();
    });
  });
}

PushPermissionSharedViewModel::~PushPermissionSharedViewModel() {
  // The observer closes first, so no flow change calls reset() while the answers are being closed.
  observerScope_.close();
  answerScope_.close();
}

void PushPermissionSharedViewModel::respond(bool enableNotifications) {
  // A reset between the guard and the record would miss the answer's task.
  std::lock_guard lock(answersMutex_);
  // The swap is the guard: of two quick taps the first turns false into true, and the second finds
  // true and leaves without a job.
  if (!state_.compareAndSet(PushPermissionUiState{false}, PushPermissionUiState{true})) return;
  auto job = answerScope_.scope().launch([coordinator = pushCoordinator_, enableNotifications] {
    try {
      coordinator->onPermissionPromptResponse(enableNotifications);
    } catch (...) {
      const auto failure = std::current_exception();
      // An answer cancelled by reset() is not logged as a failure. After a real failure
      // isRequesting stays true until the next reset().
      if (platform::isCancellation(failure)) throw;
      lumar::logError(TAG, "Permission answer failed (" + platform::shortTypeName(failure) + ")");
    }
  });
  std::erase_if(answers_, [](const std::shared_ptr<platform::Job>& answer) { return answer->isCompleted(); });
  answers_.push_back(std::move(job));
}

void PushPermissionSharedViewModel::reset() {
  std::lock_guard lock(answersMutex_);
  for (const auto& answer : answers_) answer->cancel("The permission prompt was reset");
  answers_.clear();
  state_.set(PushPermissionUiState{});
}

}  // namespace vorla::sharedviewmodel
