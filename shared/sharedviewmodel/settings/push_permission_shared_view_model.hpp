#pragma once
// The one-time question whether the application may send notifications: takes the user's
// answer, hands it to the push coordinator exactly once, shows that it is being handled, and
// rests again whenever the permission flow is back at IDLE.

#include <boost/describe.hpp>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/async/job.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/flowcoordinator/coordinator/push_notification_coordinator.hpp"
#include "shared/flowcoordinator/push_permission_flow.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"

namespace vorla::sharedviewmodel {

struct PushPermissionUiState {
  bool isRequesting = false;  // an answer was accepted and the flow is not back at IDLE yet

  bool operator==(const PushPermissionUiState&) const = default;
};
BOOST_DESCRIBE_STRUCT(PushPermissionUiState, (), (isRequesting))

class PushPermissionSharedViewModel final : public lumar::FlowSharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "pushPermission";
  static constexpr const char* TAG = "PushPermissionSharedViewModel";

  // Two scopes of its own on the background pool: the flow observer's and the answers'.
  PushPermissionSharedViewModel(std::shared_ptr<flowcoordinator::IPushNotificationCoordinator> pushCoordinator,
                                std::shared_ptr<flowcoordinator::PushPermissionFlowCoordinator> flowCoordinator,
                                std::shared_ptr<lumar::IAnalyticsService> analytics);
  ~PushPermissionSharedViewModel() override;

  platform::StateStream<PushPermissionUiState> uiState() const { return state_.asStateStream(); }

  void enableNotifications() { respond(true); }
  void skipNotifications() { respond(false); }
  // Cancels the answers being handled (the observer keeps running) and rests.
  void reset() override;

 private:
  // Ignored while an answer is being handled; the guard is isRequesting alone.
  void respond(bool enableNotifications);

  std::shared_ptr<flowcoordinator::IPushNotificationCoordinator> pushCoordinator_;
  std::shared_ptr<flowcoordinator::PushPermissionFlowCoordinator> flowCoordinator_;
  platform::MutableStateStream<PushPermissionUiState> state_{PushPermissionUiState{}};
  std::mutex answersMutex_;
  std::vector<std::shared_ptr<platform::Job>> answers_;
  // Declared last: closed first, while the tasks can still use the members above.
  lumar::OwnedCoroutineScope answerScope_;
  lumar::OwnedCoroutineScope observerScope_;
};

}  // namespace vorla::sharedviewmodel

template <>
struct std::hash<vorla::sharedviewmodel::PushPermissionUiState> {
  std::size_t operator()(const vorla::sharedviewmodel::PushPermissionUiState& state) const noexcept {
    return std::hash<bool>()(state.isRequesting);
  }
};
