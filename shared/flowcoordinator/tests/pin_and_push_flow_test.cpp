/*
 * Drives the PIN setup and push permission coordinators through their public calls and compares
 * the states they report. A PIN run begins with `start`, which returns an invocation id; step
 * calls then move it along, and it is over once its state holds a result, whatever step it shows.
 * The id ties a run to its owner, who passes it back to clear the finished state. Tables cover
 * backward moves and calls made at the wrong step, with a new coordinator for each case. The push
 * flow is smaller, switching between idle and prompt.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shared/flowcoordinator/pin_setup_flow.hpp"
#include "shared/flowcoordinator/push_permission_flow.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::flowcoordinator::pin_and_push_flow_test {
namespace {

using Step = PinSetupStep;
using Steps = std::vector<PinSetupStep>;

// A run of `mode` taken to `step` along the usual path.
std::string runTo(PinSetupFlowCoordinator& pin, PinSetupMode mode, Step step) {
  // Starting already lands on INTRO, so asking for INTRO makes no further calls.
  const std::string invocation = pin.start(mode);
  // Entry i leads from `order[i]` to `order[i + 1]`, hence four calls for five steps. Both lists
  // must stay in the same order.
  const std::vector<std::function<void()>> path{[&] { pin.onIntroAccepted(); }, [&] { pin.onFirstPinAccepted(); },
                                                [&] { pin.onSaving(); }, [&] { pin.onSaved(); }};
  const Steps order{Step::INTRO, Step::CREATE, Step::CONFIRM, Step::SAVING, Step::DONE};
  // For CONFIRM, i = 0 accepts the intro, i = 1 accepts the first PIN, and i = 2 matches and
  // stops. IDLE is not in `order`, so passing it would end in the exception `at` throws for index
  // 4. The step reached is not checked: a NEW_ACCOUNT run taken to DONE makes all four calls yet
  // stays at SAVING.
  for (std::size_t i = 0; order[i] != step; ++i) path.at(i)();
  return invocation;
}

TEST(PinSetupFlow, ModesThatEndOnTheDoneScreen) {
  EXPECT_FALSE(showsDone(PinSetupMode::NEW_ACCOUNT));
  EXPECT_FALSE(showsDone(PinSetupMode::FIRST_ON_TRUSTED));
  EXPECT_TRUE(showsDone(PinSetupMode::CHANGE));
  EXPECT_TRUE(showsDone(PinSetupMode::AFTER_RESET));
}

TEST(PinSetupFlow, TheFirstRunsNewAccountPathCompletesAtSaving) {
  PinSetupFlowCoordinator pin;
  // Saved so the end of the test can show that clearing a run gives back a state equal to the one
  // before any start.
  const PinSetupFlowState initial = pin.currentState();
  EXPECT_EQ(initial.currentStep, Step::IDLE);
  EXPECT_TRUE(initial.navigation.visits.empty());
  EXPECT_FALSE(pin.isActive());
  EXPECT_EQ(pin.requestBack(), FlowBackResult::BLOCKED);

  const std::string invocation = pin.start(PinSetupMode::NEW_ACCOUNT);
  EXPECT_TRUE(model::isInCanonicalForm(invocation));
  EXPECT_EQ(pin.currentState().currentStep, Step::INTRO);
  EXPECT_EQ(pin.currentState().navigation.steps(), Steps{Step::INTRO});
  EXPECT_TRUE(pin.isActive());

  pin.onIntroAccepted();
  pin.onFirstPinAccepted();
  EXPECT_EQ(pin.currentState().navigation.steps(), (Steps{Step::INTRO, Step::CREATE, Step::CONFIRM}));
  pin.onSaving();
  const PinSetupFlowState saving = pin.currentState();
  EXPECT_EQ(saving.currentStep, Step::SAVING);
  // Entering SAVING replaces the three earlier visits with a single one, so no PIN entry screen is
  // left in the history to return to.
  EXPECT_EQ(saving.navigation.steps(), Steps{Step::SAVING});
  // Saving cannot be left.
  EXPECT_EQ(pin.requestBack(), FlowBackResult::BLOCKED);
  pin.cancel();
  EXPECT_EQ(pin.currentState(), saving);

  pin.onSaved();
  const PinSetupFlowState completed = pin.currentState();
  EXPECT_EQ(completed.currentStep, Step::SAVING);  // no DONE for a new account
  // As the step does not change here, the result is what tells a finished save from one still
  // running.
  EXPECT_EQ(completed.result, PinSetupResult::COMPLETED);
  // The id and mode outlive completion, so the caller can match the result to the run it started.
  EXPECT_EQ(completed.invocation, invocation);
  EXPECT_EQ(completed.mode, PinSetupMode::NEW_ACCOUNT);
  EXPECT_FALSE(pin.isActive());
  EXPECT_EQ(pin.requestBack(), FlowBackResult::BLOCKED);
  // A cancel after completion does not turn COMPLETED into CANCELLED.
  pin.cancel();
  EXPECT_EQ(pin.currentState(), completed);

  // Only the run's owner clears it.
  pin.clearInvocation("x");
  EXPECT_EQ(pin.currentState(), completed);
  pin.clearInvocation(invocation);
  EXPECT_EQ(pin.currentState(), initial);
}

TEST(PinSetupFlow, AChangedPinShowsDoneAndBackThereCompletes) {
  PinSetupFlowCoordinator pin;
  const std::string invocation = pin.start(PinSetupMode::CHANGE);
  pin.onIntroAccepted();
  // The same mode while the run is active rejoins it.
  EXPECT_EQ(pin.start(PinSetupMode::CHANGE), invocation);
  // Rejoining keeps the place reached; a restart would have put the run back at INTRO.
  EXPECT_EQ(pin.currentState().currentStep, Step::CREATE);

  pin.onFirstPinAccepted();
  pin.onSaving();
  pin.onSaved();
  EXPECT_EQ(pin.currentState().currentStep, Step::DONE);
  EXPECT_EQ(pin.currentState().navigation.steps(), Steps{Step::DONE});
  // Reaching DONE is not yet completion: the result stays empty until the screen is left.
  EXPECT_FALSE(pin.currentState().result);

  // NAVIGATED means that back was handled, not that the step changed. Here the step remains DONE
  // and the result is what moves.
  EXPECT_EQ(pin.requestBack(), FlowBackResult::NAVIGATED);
  EXPECT_EQ(pin.currentState().currentStep, Step::DONE);
  EXPECT_EQ(pin.currentState().result, PinSetupResult::COMPLETED);

  // Once it has a result the run is not rejoined: the same mode starts a new one.
  const std::string next = pin.start(PinSetupMode::CHANGE);
  EXPECT_NE(next, invocation);
  EXPECT_EQ(pin.currentState().currentStep, Step::INTRO);
  EXPECT_FALSE(pin.currentState().result);
  // A stale owner clears nothing of the new run.
  pin.clearInvocation(invocation);
  EXPECT_EQ(pin.currentState().invocation, next);
}

TEST(PinSetupFlow, BackWalksTheHistoryAndCancelsAtTheFirstStep) {
  // One backward move: a new run in `mode` is taken to `from`, `before` is applied, back is
  // requested once, and the rest is what the state must then hold. An empty `result` means the run
  // is still open. Comparing the first row with the mismatch row shows the effect of `before`:
  // back from CONFIRM leads to CREATE, but after a mismatch it leads straight to INTRO.
  struct Row {
    const char* name;
    PinSetupMode mode;
    Step from;
    std::function<void(PinSetupFlowCoordinator&)> before;  // after reaching `from`
    Step to;
    Steps history;
    std::optional<PinSetupResult> result;
  };
  auto nothing = [](PinSetupFlowCoordinator&) {};
  const std::vector<Row> rows{
      {"confirm back to create", PinSetupMode::NEW_ACCOUNT, Step::CONFIRM, nothing, Step::CREATE,
       Steps{Step::INTRO, Step::CREATE}, std::nullopt},
      {"create back to intro", PinSetupMode::NEW_ACCOUNT, Step::CREATE, nothing, Step::INTRO, Steps{Step::INTRO},
       std::nullopt},
      {"intro cancels", PinSetupMode::FIRST_ON_TRUSTED, Step::INTRO, nothing, Step::INTRO, Steps{Step::INTRO},
       PinSetupResult::CANCELLED},
      {"after a mismatch back leads to intro", PinSetupMode::CHANGE, Step::CONFIRM,
       [](PinSetupFlowCoordinator& p) { p.onMismatch(); }, Step::INTRO, Steps{Step::INTRO}, std::nullopt},
      {"after a failed save back leads to intro", PinSetupMode::AFTER_RESET, Step::SAVING,
       [](PinSetupFlowCoordinator& p) { p.onSaveFailed(); }, Step::INTRO, Steps{Step::INTRO}, std::nullopt},
      {"done completes", PinSetupMode::AFTER_RESET, Step::DONE, nothing, Step::DONE, Steps{Step::DONE},
       PinSetupResult::COMPLETED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PinSetupFlowCoordinator pin;
    const std::string invocation = runTo(pin, row.mode, row.from);
    row.before(pin);
    EXPECT_EQ(pin.requestBack(), FlowBackResult::NAVIGATED);
    const PinSetupFlowState state = pin.currentState();
    EXPECT_EQ(state.currentStep, row.to);
    EXPECT_EQ(state.navigation.steps(), row.history);
    EXPECT_EQ(state.result, row.result);
    // Going back, cancelling and completing all leave the run's identity alone.
    EXPECT_EQ(state.invocation, invocation);
    EXPECT_EQ(state.mode, row.mode);
  }
}

// Tries each operation at each step other than its own: six steps times seven operations, less the
// seven matching pairs, gives 35 combinations that must change nothing.
TEST(PinSetupFlow, StepOperationsActOnlyAtTheirSourceStep) {
  using Op = std::function<void(PinSetupFlowCoordinator&)>;
  // Matched with `sources` by index, so an operation added here needs its source step at the same
  // position there.
  const std::vector<std::pair<const char*, Op>> ops{
      {"onIntroAccepted", [](auto& p) { p.onIntroAccepted(); }},
      {"onFirstPinAccepted", [](auto& p) { p.onFirstPinAccepted(); }},
      {"onMismatch", [](auto& p) { p.onMismatch(); }},
      {"onSaving", [](auto& p) { p.onSaving(); }},
      {"onSaveFailed", [](auto& p) { p.onSaveFailed(); }},
      {"onSaved", [](auto& p) { p.onSaved(); }},
      {"onDoneAcknowledged", [](auto& p) { p.onDoneAcknowledged(); }},
  };
  // The one source step of each operation, in the order above.
  const Steps sources{Step::INTRO, Step::CREATE, Step::CONFIRM, Step::CONFIRM, Step::SAVING, Step::SAVING, Step::DONE};
  for (Step at : {Step::IDLE, Step::INTRO, Step::CREATE, Step::CONFIRM, Step::SAVING, Step::DONE}) {
    for (std::size_t i = 0; i < ops.size(); ++i) {
      if (sources[i] == at) continue;
      SCOPED_TRACE(std::string(ops[i].first) + " at " + platform::toText(at));
      PinSetupFlowCoordinator pin;
      // CHANGE is used because it reaches DONE, where a NEW_ACCOUNT run would complete at SAVING.
      // IDLE needs no run at all, as it is the state of a new coordinator.
      if (at != Step::IDLE) runTo(pin, PinSetupMode::CHANGE, at);
      const PinSetupFlowState before = pin.currentState();
      ops[i].second(pin);
      // Comparing whole states also catches a changed history or result, not just a changed step.
      EXPECT_EQ(pin.currentState(), before);
    }
  }

  // They look at the step alone: a cancelled run still moves, and keeps its result.
  PinSetupFlowCoordinator pin;
  runTo(pin, PinSetupMode::NEW_ACCOUNT, Step::CREATE);
  // Cancelling sets the result and leaves the step at CREATE, which is why the next call still
  // finds its source step.
  pin.cancel();
  pin.onFirstPinAccepted();
  EXPECT_EQ(pin.currentState().currentStep, Step::CONFIRM);
  EXPECT_EQ(pin.currentState().result, PinSetupResult::CANCELLED);

  // A start in another mode replaces the active run.
  const std::string first = pin.start(PinSetupMode::CHANGE);
  // Moves the first run past INTRO, so that finding INTRO after the second start proves the run
  // began again.
  pin.onIntroAccepted();
  const std::string second = pin.start(PinSetupMode::NEW_ACCOUNT);
  EXPECT_NE(second, first);
  EXPECT_EQ(pin.currentState().currentStep, Step::INTRO);
  EXPECT_EQ(pin.currentState().mode, PinSetupMode::NEW_ACCOUNT);
}

TEST(PinSetupFlow, TextForm) {
  PinSetupFlowState state;
  state.currentStep = Step::CREATE;
  state.mode = PinSetupMode::CHANGE;
  state.invocation = "run-1";
  // The visit id and revision are written by hand to make the expected text exact; the unset
  // result prints as null.
  state.navigation = lumar::FlowHistory<Step>{{{Step::CREATE, "v"}}, "r"};
  EXPECT_EQ(platform::toText(state),
            "PinSetupFlowState(currentStep=CREATE, mode=CHANGE, invocation=run-1, result=null, "
            "navigation=FlowHistory(visits=[FlowVisit(step=CREATE, id=v)], revision=r))");
}

// ---- push permission

TEST(PushPermissionFlow, PresentAlwaysEndsAtThePromptAndFinishCloses) {
  using P = PushPermissionFlowStep;
  PushPermissionFlowCoordinator push;
  EXPECT_EQ(push.currentState().currentStep, P::IDLE);
  // Finishing with no prompt open is harmless and stays at IDLE.
  push.finish();
  EXPECT_EQ(push.currentState().currentStep, P::IDLE);

  push.present();
  EXPECT_EQ(push.currentState().currentStep, P::PROMPT);
  push.present();
  EXPECT_EQ(push.currentState().currentStep, P::PROMPT);
  push.finish();
  EXPECT_EQ(push.currentState().currentStep, P::IDLE);
  EXPECT_EQ(platform::toText(push.currentState()), "PushPermissionFlowState(currentStep=IDLE)");
  // Two separately built states with the same step are equal, unlike default onboarding states,
  // which carry visits and a revision of their own.
  EXPECT_EQ(push.currentState().withStep(P::PROMPT), PushPermissionFlowState{P::PROMPT});
}

}  // namespace
}  // namespace vorla::flowcoordinator::pin_and_push_flow_test
