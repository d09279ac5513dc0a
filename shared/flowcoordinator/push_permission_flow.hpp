#pragma once
// Whether the push-notification permission prompt is to be shown. The push notification
// coordinator presents it and finishes it; the prompt's screen observes the state.

#include <boost/describe.hpp>

#include "platform/core/values.hpp"
#include "shared/lumar/flowcoordinator/flow_coordinator.hpp"

namespace vorla::flowcoordinator {

enum class PushPermissionFlowStep { IDLE, PROMPT };
BOOST_DESCRIBE_ENUM(PushPermissionFlowStep, IDLE, PROMPT)

struct PushPermissionFlowState {
  PushPermissionFlowStep currentStep = PushPermissionFlowStep::IDLE;

  PushPermissionFlowState withStep(PushPermissionFlowStep step) const { return {step}; }
  bool operator==(const PushPermissionFlowState&) const = default;
};
BOOST_DESCRIBE_STRUCT(PushPermissionFlowState, (), (currentStep))

class PushPermissionFlowCoordinator
    : public lumar::FlowCoordinator<PushPermissionFlowState, PushPermissionFlowStep> {
 public:
  PushPermissionFlowCoordinator() : FlowCoordinator(PushPermissionFlowState{}) {}

  // Stores IDLE, then PROMPT, so that a prompt already showing is requested anew. An observer
  // whose deliveries are conflated may see only the PROMPT.
  void present() {
    setCurrentState(PushPermissionFlowState{PushPermissionFlowStep::IDLE});
    moveTo(PushPermissionFlowStep::PROMPT);
  }
  // Stores IDLE, whatever the step.
  void finish() { setCurrentState(PushPermissionFlowState{PushPermissionFlowStep::IDLE}); }
};

}  // namespace vorla::flowcoordinator
