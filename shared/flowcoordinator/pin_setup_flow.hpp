#pragma once
// The PIN setup screens: an introduction, the new PIN, its confirmation, the save and, for a
// changed or reset PIN, a final confirmation. The PIN work itself is the PIN setup view
// model's; it reports each outcome here. Each run carries a random invocation id and ends with
// a result kept in the state until the run's owner clears it.

#include <boost/describe.hpp>

#include <optional>
#include <string>

#include "platform/core/values.hpp"
#include "shared/flowcoordinator/flow_back_result.hpp"
#include "shared/lumar/flowcoordinator/flow_coordinator.hpp"
#include "shared/lumar/flowcoordinator/flow_history.hpp"

namespace vorla::flowcoordinator {

enum class PinSetupStep {
  IDLE,     // no setup shown
  INTRO,    // what the PIN is for
  CREATE,   // the new PIN is entered
  CONFIRM,  // entered again
  SAVING,   // being saved: back is blocked
  DONE,     // the final confirmation of a changed or reset PIN
};
BOOST_DESCRIBE_ENUM(PinSetupStep, IDLE, INTRO, CREATE, CONFIRM, SAVING, DONE)

// Why the caller runs the setup.
enum class PinSetupMode { NEW_ACCOUNT, FIRST_ON_TRUSTED, CHANGE, AFTER_RESET };
BOOST_DESCRIBE_ENUM(PinSetupMode, NEW_ACCOUNT, FIRST_ON_TRUSTED, CHANGE, AFTER_RESET)

// Whether a run of this mode ends on the DONE screen: a changed or reset PIN.
bool showsDone(PinSetupMode mode);

enum class PinSetupResult { COMPLETED, CANCELLED };
BOOST_DESCRIBE_ENUM(PinSetupResult, COMPLETED, CANCELLED)

struct PinSetupFlowState {
  PinSetupStep currentStep = PinSetupStep::IDLE;
  std::optional<PinSetupMode> mode;
  std::optional<std::string> invocation;  // the current run
  std::optional<PinSetupResult> result;   // set once the run ended
  lumar::FlowHistory<PinSetupStep> navigation;  // the run's back history; empty outside a run

  // At `step`, keeping the run and its result. SAVING and DONE stand alone (nothing to go back
  // to), IDLE has no history, the entry steps move the history there.
  PinSetupFlowState withStep(PinSetupStep step) const;

  bool operator==(const PinSetupFlowState&) const = default;
};
BOOST_DESCRIBE_STRUCT(PinSetupFlowState, (), (currentStep, mode, invocation, result, navigation))

// Every operation returns at once and is one atomic change of the state (start is two: the
// fresh run, then its first step). Step operations act only at their source step and look at
// nothing else.
class PinSetupFlowCoordinator : public lumar::FlowCoordinator<PinSetupFlowState, PinSetupStep> {
 public:
  PinSetupFlowCoordinator() : FlowCoordinator(PinSetupFlowState{}) {}

  // A run shows and has no result yet.
  bool isActive() const { return isActive(currentState()); }
  static bool isActive(const PinSetupFlowState& state) {
    return state.currentStep != PinSetupStep::IDLE && !state.result;
  }

  // A new run at INTRO and its invocation id; the active run of the same mode is rejoined
  // instead (its id, nothing changes). Any other run is replaced.
  std::string start(PinSetupMode mode);

  void onIntroAccepted();     // INTRO -> CREATE
  void onFirstPinAccepted();  // CREATE -> CONFIRM
  void onMismatch();          // CONFIRM -> a fresh CREATE (back leads to INTRO)
  void onSaving();            // CONFIRM -> SAVING
  void onSaveFailed();        // SAVING -> a fresh CREATE
  void onSaved();             // SAVING -> DONE, or COMPLETED for a mode without DONE
  void onDoneAcknowledged();  // DONE -> COMPLETED

  // BLOCKED outside an active run and while saving; otherwise NAVIGATED: DONE completes, an
  // entry step goes back to the previous visit, the first step cancels the run.
  FlowBackResult requestBack();
  // Cancels the active run, except while saving.
  void cancel();
  // Back to the initial state once the run `invocation` has its result; any other id, or a run
  // still going, changes nothing.
  void clearInvocation(const std::string& invocation);

 private:
  static PinSetupFlowState restartCreate(const PinSetupFlowState& state);
  static PinSetupFlowState finished(const PinSetupFlowState& state, PinSetupResult result);
  // At `from`, the state `next` makes of it; elsewhere nothing.
  template <class F>
  void atStep(PinSetupStep from, F next) {
    updateState([&](const PinSetupFlowState& state) { return state.currentStep == from ? next(state) : state; });
  }
};

}  // namespace vorla::flowcoordinator
