#pragma once
// Linking an outside agent to the account: the user types a link code or arrives with one from
// an agent link, the code is looked up, the user approves, the agent is linked. Every run is an
// invocation with its own random id; the view model passes it back with each event, and
// events of a run that is no longer current change nothing.

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/values.hpp"
#include "shared/flowcoordinator/flow_back_result.hpp"
#include "shared/lumar/flowcoordinator/flow_coordinator.hpp"
#include "shared/lumar/flowcoordinator/flow_history.hpp"

namespace vorla::flowcoordinator {

enum class AgentLinkStep {
  IDLE,             // no flow
  CONFIRM_STARTED,  // started with a code from outside, before it is looked up
  ENTER_CODE,       // the user types a code
  APPROVE,          // the looked-up agent waits for the user's approval
  LINKED,           // done
};
BOOST_DESCRIBE_ENUM(AgentLinkStep, IDLE, CONFIRM_STARTED, ENTER_CODE, APPROVE, LINKED)

struct AgentLinkFlowState {
  AgentLinkStep currentStep = AgentLinkStep::IDLE;
  std::optional<std::string> invocation;  // the current run
  bool isBackBlocked = false;
  lumar::FlowHistory<AgentLinkStep> navigation;

  // The steps of the history's visits, in order.
  std::vector<AgentLinkStep> path() const { return navigation.steps(); }
  // At `step` with the history the step calls for: IDLE empties it, LINKED stands alone, a step
  // after CONFIRM_STARTED replaces it, anything else moves the history there.
  AgentLinkFlowState withStep(AgentLinkStep step) const;

  bool operator==(const AgentLinkFlowState&) const = default;
};
BOOST_DESCRIBE_STRUCT(AgentLinkFlowState, (), (currentStep, invocation, isBackBlocked, navigation))

// Operations run on the caller's thread; each reads the state and stores the next in one
// atomic change. The coordinator starts no work of its own.
class AgentLinkFlowCoordinator : public lumar::FlowCoordinator<AgentLinkFlowState, AgentLinkStep> {
 public:
  AgentLinkFlowCoordinator() : FlowCoordinator(AgentLinkFlowState{}) {}

  // A new run at ENTER_CODE; its id. At ENTER_CODE with a run already, that run's id and no change.
  std::string start() { return begin(AgentLinkStep::ENTER_CODE); }
  // The same, at CONFIRM_STARTED.
  std::string startFromLink() { return begin(AgentLinkStep::CONFIRM_STARTED); }

  // The events of the run; each acts only when `invocation` is the current run at the step it expects.
  void onLinkedCodeRefused(const std::string& invocation);
  void onLookedUp(const std::string& invocation);
  void onLinked(const std::string& invocation);
  void setBackBlocked(const std::string& invocation, bool blocked);

  // AT_ROOT when no flow runs, BLOCKED while back is blocked, else NAVIGATED: back to the
  // previous visit, or the flow ends (from LINKED or a single visit).
  FlowBackResult requestBack();
  // Ends the flow when `invocation` is the current run, whatever the step.
  void finish(const std::string& invocation);
  // Ends the flow, whatever the run.
  void cancel();
  bool isActive() const { return currentState().currentStep != AgentLinkStep::IDLE; }

 private:
  std::string begin(AgentLinkStep step);
};

}  // namespace vorla::flowcoordinator
