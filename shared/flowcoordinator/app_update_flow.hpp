#pragma once
// The forced update: shown when the version gate requires a newer app. One step, no history.

#include <boost/describe.hpp>

#include "platform/core/values.hpp"
#include "shared/lumar/flowcoordinator/flow_coordinator.hpp"

namespace vorla::flowcoordinator {

enum class AppUpdateFlowStep { UPDATE_REQUIRED };
BOOST_DESCRIBE_ENUM(AppUpdateFlowStep, UPDATE_REQUIRED)

struct AppUpdateFlowState {
  AppUpdateFlowStep currentStep = AppUpdateFlowStep::UPDATE_REQUIRED;

  AppUpdateFlowState withStep(AppUpdateFlowStep step) const { return {step}; }
  bool operator==(const AppUpdateFlowState&) const = default;
};
BOOST_DESCRIBE_STRUCT(AppUpdateFlowState, (), (currentStep))

class AppUpdateFlowCoordinator : public lumar::FlowCoordinator<AppUpdateFlowState, AppUpdateFlowStep> {
 public:
  AppUpdateFlowCoordinator() : FlowCoordinator(AppUpdateFlowState{}) {}

  // Stores the state at UPDATE_REQUIRED; it equals the current one, so observers see nothing new.
  void present() { setCurrentState(AppUpdateFlowState{AppUpdateFlowStep::UPDATE_REQUIRED}); }
};

}  // namespace vorla::flowcoordinator
