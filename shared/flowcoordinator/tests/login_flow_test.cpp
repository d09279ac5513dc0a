/*
 * Drives the sign-in coordinator through its steps and checks the whole state after each move:
 * step, visit history, session and setup ids, linked code and result. History entries carry ids,
 * which lets the tests tell a return to an earlier visit from a new visit to the same step. Back
 * requests, the back handler and the hook before completion are then tested, including handlers
 * that throw or call back into the coordinator. Two tests use a second thread, because a hook or
 * handler must be able to run while other calls change the flow.
 */
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/flowcoordinator/tests/test_support.hpp"

namespace vorla::flowcoordinator::login_flow_test {
namespace {

using Step = LoginFlowStep;
using Steps = std::vector<LoginFlowStep>;
using testing::Gate;

// at() throws on a missing visit, which fails the test instead of reading past the end.
std::string visitId(const LoginFlowState& state, std::size_t index) { return state.navigation.visits.at(index).id; }

TEST(LoginFlow, ANewCoordinatorIsIdleWithItsOwnSession) {
  LoginFlowCoordinator first;
  LoginFlowCoordinator second;
  const LoginFlowState state = first.currentState();
  EXPECT_EQ(state.currentStep, Step::IDLE);
  EXPECT_TRUE(state.history().empty());
  EXPECT_EQ(state.sessionId.size(), 36u);
  // The setup id starts out equal to the session id. They part when a running setup is presented
  // under a new session, as a later test shows.
  EXPECT_EQ(state.setupId, state.sessionId);
  EXPECT_FALSE(state.origin || state.email || state.deepLinkedCode || state.result);
  EXPECT_NE(second.currentState().sessionId, state.sessionId);
}

TEST(LoginFlow, TheFirstRunPathFromTheAddressToTheAccountSetup) {
  LoginFlowCoordinator flow;
  flow.start(LoginFlowOrigin::ONBOARDING, "s1");
  LoginFlowState state = flow.currentState();
  EXPECT_EQ(state.currentStep, Step::EMAIL_ENTRY);
  EXPECT_EQ(state.history(), Steps{Step::EMAIL_ENTRY});
  EXPECT_EQ(state.sessionId, "s1");
  EXPECT_EQ(state.setupId, "s1");
  EXPECT_EQ(state.origin, LoginFlowOrigin::ONBOARDING);
  EXPECT_FALSE(state.email || state.deepLinkedCode || state.result);
  // Kept to prove later that back() returns to this very visit.
  const std::string emailVisit = visitId(state, 0);

  flow.onOtpSent("a@b.co");
  const LoginFlowState sent = flow.currentState();
  EXPECT_EQ(sent.history(), (Steps{Step::EMAIL_ENTRY, Step::OTP_VERIFICATION}));
  EXPECT_EQ(sent.email, "a@b.co");

  // A resend to another address changes the address only.
  flow.onOtpSent("c@d.co");
  LoginFlowState resent = flow.currentState();
  EXPECT_EQ(resent.email, "c@d.co");
  // Putting the old address back and comparing whole states proves that nothing else moved,
  // including the visit ids: the resend did not stack a second code step.
  resent.email = sent.email;
  EXPECT_EQ(resent, sent);

  flow.back();
  state = flow.currentState();
  EXPECT_EQ(state.history(), Steps{Step::EMAIL_ENTRY});
  // The same id means the code step was popped and the first e-mail visit uncovered, not that a
  // new one was opened.
  EXPECT_EQ(visitId(state, 0), emailVisit);
  EXPECT_FALSE(state.deepLinkedCode);

  flow.onOtpSent("a@b.co");
  flow.onOtpVerified(true);
  // Verification replaces the history instead of adding to it, so back cannot lead to a code that
  // was already used.
  EXPECT_EQ(flow.currentState().history(), Steps{Step::PREFERRED_NAME});
  flow.onPreferredNameCompleted();
  const LoginFlowState setup = flow.currentState();
  EXPECT_EQ(setup.history(), Steps{Step::ACCOUNT_SETUP});
  // A repeated completion at the setup step must be a no-op; the whole state, ids included, stays
  // equal.
  flow.onPreferredNameCompleted();
  EXPECT_EQ(flow.currentState(), setup);

  // A PIN step replaces the setup screen; PIN steps after each other stack and pop.
  flow.moveTo(Step::PIN_SETUP);
  EXPECT_EQ(flow.currentState().history(), Steps{Step::PIN_SETUP});
  const std::string pinVisit = visitId(flow.currentState(), 0);
  flow.moveTo(Step::PIN_ENTRY);
  EXPECT_EQ(flow.currentState().history(), (Steps{Step::PIN_SETUP, Step::PIN_ENTRY}));
  // Moving to a step that is already in the history pops down to it. From PIN_SETUP, PIN_ENTRY
  // this leaves the one PIN_SETUP visit with its old id, not a third entry.
  flow.moveTo(Step::PIN_SETUP);
  EXPECT_EQ(flow.currentState().history(), Steps{Step::PIN_SETUP});
  EXPECT_EQ(visitId(flow.currentState(), 0), pinVisit);

  // Resuming starts a fresh run: both ids become "b" and the address from the earlier run is gone.
  flow.resumeAccountSetup(LoginFlowOrigin::BACKGROUND, "b", 1);
  state = flow.currentState();
  EXPECT_EQ(state.history(), Steps{Step::ACCOUNT_SETUP});
  EXPECT_EQ(state.currentStep, Step::ACCOUNT_SETUP);
  EXPECT_EQ(state.sessionId, "b");
  EXPECT_EQ(state.setupId, "b");
  EXPECT_EQ(state.priorFailedRuns, 1);
  EXPECT_EQ(state.origin, LoginFlowOrigin::BACKGROUND);
  EXPECT_FALSE(state.email);
}

TEST(LoginFlow, ALinkedCodeSitsOnTheEmailStepAndBackDropsIt) {
  LoginFlowCoordinator flow;
  // No e-mail screen was shown, yet the history gets one beneath the code, so that back has a step
  // to return to.
  flow.startAuthVerification(LoginFlowOrigin::EXTERNAL_LINK, "a@b.co", "123456", "s2");
  const LoginFlowState linked = flow.currentState();
  EXPECT_EQ(linked.history(), (Steps{Step::EMAIL_ENTRY, Step::OTP_VERIFICATION}));
  EXPECT_EQ(linked.deepLinkedCode, "123456");
  EXPECT_EQ(linked.email, "a@b.co");
  EXPECT_EQ(linked.sessionId, "s2");

  // A second link while at the code: the e-mail visit stays, the code visit is new.
  flow.receiveAuthVerification("x@y.co", "654321");
  const LoginFlowState relinked = flow.currentState();
  EXPECT_EQ(relinked.history(), linked.history());
  EXPECT_EQ(visitId(relinked, 0), visitId(linked, 0));
  // A new visit id marks the code step as a different visit even though the step is the same. The
  // session stays "s2", since a link received during a run does not start another.
  EXPECT_NE(visitId(relinked, 1), visitId(linked, 1));
  EXPECT_EQ(relinked.deepLinkedCode, "654321");
  EXPECT_EQ(relinked.email, "x@y.co");
  EXPECT_EQ(relinked.sessionId, "s2");

  flow.clearDeepLinkedCode();
  EXPECT_FALSE(flow.currentState().deepLinkedCode);
  // Comparing the navigation as a whole shows that clearing the code neither pops nor renews a
  // visit.
  EXPECT_EQ(flow.currentState().navigation, relinked.navigation);

  // Supplies a code again, since the previous one was just cleared and back() would have nothing
  // to drop.
  flow.receiveAuthVerification("x@y.co", "111111");
  flow.back();
  const LoginFlowState back = flow.currentState();
  EXPECT_EQ(back.currentStep, Step::EMAIL_ENTRY);
  EXPECT_EQ(back.history(), Steps{Step::EMAIL_ENTRY});
  EXPECT_EQ(visitId(back, 0), visitId(linked, 0));
  EXPECT_FALSE(back.deepLinkedCode);

  // Back elsewhere changes nothing.
  flow.back();
  EXPECT_EQ(flow.currentState(), back);
}

// Every id is fixed by hand, so the text is the same on each run. Fields left unset show their
// printed defaults: result as null and resumedFromBackground as false.
TEST(LoginFlow, TheTextFormHasElevenFields) {
  LoginFlowState state;
  state.currentStep = Step::OTP_VERIFICATION;
  state.origin = LoginFlowOrigin::SETTINGS;
  state.email = "a@b.co";
  state.deepLinkedCode = "123456";
  state.isBackBlocked = true;
  state.sessionId = "s1";
  state.navigation = lumar::FlowHistory<Step>{{{Step::EMAIL_ENTRY, "v1"}, {Step::OTP_VERIFICATION, "v2"}}, "r1"};
  state.setupId = "u1";
  state.priorFailedRuns = 2;
  EXPECT_EQ(platform::toText(state),
            "LoginFlowState(currentStep=OTP_VERIFICATION, origin=SETTINGS, email=a@b.co, deepLinkedCode=123456, "
            "result=null, isBackBlocked=true, sessionId=s1, navigation=FlowHistory(visits=[FlowVisit(step=EMAIL_ENTRY, "
            "id=v1), FlowVisit(step=OTP_VERIFICATION, id=v2)], revision=r1), setupId=u1, resumedFromBackground=false, "
            "priorFailedRuns=2)");
}

TEST(LoginFlow, RequestBackDecidesByBlockAndStep) {
  struct Row {
    const char* name;
    std::function<void(LoginFlowCoordinator&)> arrange;
    FlowBackResult expected;
    std::optional<Step> stepAfter;  // none: the state is unchanged
  };
  // The block is looked at before the step: the same address step gives BLOCKED with the block set
  // and NAVIGATED to DISMISS without it. At the setup, with no handler installed, the coordinator
  // changes nothing and asks its caller to confirm.
  const std::vector<Row> rows{
      {"blocked at the address",
       [](auto& f) {
         f.start(LoginFlowOrigin::SETTINGS, "s");
         f.setBackBlocked(true);
       },
       FlowBackResult::BLOCKED, std::nullopt},
      {"blocked at the setup",
       [](auto& f) {
         f.resumeAccountSetup(LoginFlowOrigin::SETTINGS, "s", 0);
         f.setBackBlocked(true);
       },
       FlowBackResult::BLOCKED, std::nullopt},
      {"at the address", [](auto& f) { f.start(LoginFlowOrigin::SETTINGS, "s"); }, FlowBackResult::NAVIGATED,
       Step::DISMISS},
      {"at the preferred name",
       [](auto& f) {
         f.start(LoginFlowOrigin::SETTINGS, "s");
         f.onOtpSent("a@b.co");
         // The history now holds the preferred name alone, so back has no earlier step and ends
         // the flow.
         f.onOtpVerified(true);
       },
       FlowBackResult::NAVIGATED, Step::DISMISS},
      {"at the code",
       [](auto& f) { f.startAuthVerification(LoginFlowOrigin::SETTINGS, "a@b.co", "123456", "s"); },
       FlowBackResult::NAVIGATED, Step::EMAIL_ENTRY},
      {"at the setup without a handler",
       [](auto& f) { f.resumeAccountSetup(LoginFlowOrigin::SETTINGS, "s", 0); },
       FlowBackResult::CONFIRM_ACCOUNT_CANCELLATION, std::nullopt},
      {"idle without a handler", [](auto&) {}, FlowBackResult::CONFIRM_ACCOUNT_CANCELLATION, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LoginFlowCoordinator flow;
    row.arrange(flow);
    const LoginFlowState before = flow.currentState();
    EXPECT_EQ(flow.requestBack(), row.expected);
    const LoginFlowState after = flow.currentState();
    if (!row.stepAfter) {
      // An answer that does not navigate must leave every field as it was, not merely the step.
      EXPECT_EQ(after, before);
      continue;
    }
    EXPECT_EQ(after.currentStep, *row.stepAfter);
    if (*row.stepAfter == Step::DISMISS) {
      EXPECT_EQ(after.result, AccountFlowResult::CANCELLED);
      EXPECT_TRUE(after.history().empty());
      // Ending by back clears the history but keeps the session id, so the result can still be
      // matched to its run.
      EXPECT_EQ(after.sessionId, before.sessionId);
    } else {
      // Reached by the code row alone: returning to the address drops the linked code, as a direct
      // back() does.
      EXPECT_FALSE(after.deepLinkedCode);
    }
  }
}

TEST(LoginFlow, RequestBackAsksTheHandlerAndPassesItsFailure) {
  LoginFlowCoordinator flow;
  flow.resumeAccountSetup(LoginFlowOrigin::ONBOARDING, "s", 0);
  // At the setup step the handler decides, and its answer is returned unchanged; the coordinator
  // does not move by itself.
  flow.setBackHandler([] { return FlowBackResult::STALE; });
  EXPECT_EQ(flow.requestBack(), FlowBackResult::STALE);
  EXPECT_EQ(flow.currentState().currentStep, Step::ACCOUNT_SETUP);

  // This throwing handler stays installed for the next check, so a code step that consulted it
  // would throw instead of returning NAVIGATED.
  flow.setBackHandler([]() -> FlowBackResult { throw std::runtime_error("handler failed"); });
  EXPECT_THROW(flow.requestBack(), std::runtime_error);

  // The code step never reaches the handler.
  flow.startAuthVerification(LoginFlowOrigin::SETTINGS, "a@b.co", "123456", "s");
  EXPECT_EQ(flow.requestBack(), FlowBackResult::NAVIGATED);

  // An empty function removes the handler.
  flow.setBackHandler({});
  EXPECT_FALSE(flow.backHandler());
}

TEST(LoginFlowThreads, AHandlerThatCancelsTheFlowReturns) {
  LoginFlowCoordinator flow;
  flow.resumeAccountSetup(LoginFlowOrigin::ONBOARDING, "s", 0);
  // The handler calls back into the same coordinator, so requestBack must not hold a lock that
  // cancel() needs while the handler runs.
  flow.setBackHandler([&flow] {
    flow.cancel();
    return FlowBackResult::NAVIGATED;
  });
  // On a thread of its own, so that a handler stuck on a lock fails the test instead of hanging it.
  auto result = std::make_shared<std::promise<FlowBackResult>>();
  // A future obtained from a promise does not block in its destructor, unlike one from std::async,
  // so the wait below stays bounded.
  auto answer = result->get_future();
  std::thread([&flow, result] { result->set_value(flow.requestBack()); }).detach();
  // Fatal on purpose: get() on a future that is not ready would wait without limit.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(answer.get(), FlowBackResult::NAVIGATED);
  EXPECT_EQ(flow.currentState().currentStep, Step::DISMISS);
  EXPECT_EQ(flow.currentState().result, AccountFlowResult::CANCELLED);
}

TEST(LoginFlow, FinishAtTheEndChangesOnlyTheResult) {
  LoginFlowCoordinator flow;
  flow.start(LoginFlowOrigin::SETTINGS, "s");
  flow.cancel();
  LoginFlowState cancelled = flow.currentState();
  EXPECT_EQ(cancelled.currentStep, Step::DISMISS);
  EXPECT_EQ(cancelled.origin, LoginFlowOrigin::SETTINGS);

  // At DISMISS, finish() still replaces the result, here CANCELLED with READY, and touches nothing
  // else.
  flow.finish(AccountFlowResult::READY);
  LoginFlowState ready = flow.currentState();
  EXPECT_EQ(ready.result, AccountFlowResult::READY);
  cancelled.result = AccountFlowResult::READY;
  EXPECT_EQ(ready, cancelled);
}

TEST(LoginFlow, PresentingASetupRecordsWhetherItCameFromTheBackground) {
  LoginFlowCoordinator flow;
  flow.resumeAccountSetup(LoginFlowOrigin::BACKGROUND, "b", 2);
  const LoginFlowState background = flow.currentState();

  struct Row {
    LoginFlowOrigin origin;
    bool resumed;
  };
  // The rows share one coordinator, so each starts from what the last one left. After SETTINGS the
  // recorded origin is no longer BACKGROUND, yet ONBOARDING still gives true; presenting as
  // BACKGROUND again gives false.
  for (const Row& row : {Row{LoginFlowOrigin::SETTINGS, true}, Row{LoginFlowOrigin::ONBOARDING, true},
                         Row{LoginFlowOrigin::BACKGROUND, false}}) {
    SCOPED_TRACE(platform::toText(row.origin));
    flow.presentCurrentAccountSetup(row.origin, "shown");
    const LoginFlowState state = flow.currentState();
    EXPECT_EQ(state.resumedFromBackground, row.resumed);
    EXPECT_EQ(state.origin, row.origin);
    EXPECT_EQ(state.sessionId, "shown");
    // The session id becomes "shown" while the setup id stays "b": it is the same setup on a new
    // screen, so its visits and its two failed runs carry over.
    EXPECT_EQ(state.setupId, background.setupId);
    EXPECT_EQ(state.navigation, background.navigation);
    EXPECT_EQ(state.priorFailedRuns, 2);
  }
}

TEST(LoginFlow, TheHookSlotsAreReadableAndWritable) {
  LoginFlowCoordinator flow;
  EXPECT_FALSE(flow.returnToBackground());
  EXPECT_FALSE(flow.beforeReady());
  flow.setReturnToBackground([] { return true; });
  ASSERT_TRUE(flow.returnToBackground());
  // The first call reads the slot, the second runs the hook stored in it.
  EXPECT_TRUE(flow.returnToBackground()());
  flow.setReturnToBackground({});
  EXPECT_FALSE(flow.returnToBackground());
}

TEST(LoginFlow, CompleteReadyEndsTheFlowAsReady) {
  LoginFlowCoordinator flow;
  flow.resumeAccountSetup(LoginFlowOrigin::ONBOARDING, "s", 0);
  // Stays empty if the hook is never called, which the ASSERT below would catch.
  std::optional<LoginFlowState> seenByHook;
  flow.setBeforeReady([&](const LoginFlowState& state) { seenByHook = state; });
  flow.completeReady();
  EXPECT_EQ(flow.currentState().currentStep, Step::DISMISS);
  EXPECT_EQ(flow.currentState().result, AccountFlowResult::READY);
  ASSERT_TRUE(seenByHook);
  // The hook sees the state from before the end, still at ACCOUNT_SETUP, so it can act while the
  // flow is open.
  EXPECT_EQ(seenByHook->currentStep, Step::ACCOUNT_SETUP);

  // A failing hook: its failure reaches the caller and the flow stays as it was.
  flow.resumeAccountSetup(LoginFlowOrigin::ONBOARDING, "t", 0);
  const LoginFlowState before = flow.currentState();
  flow.setBeforeReady([](const LoginFlowState&) { throw std::runtime_error("onboarding refused"); });
  EXPECT_THROW(flow.completeReady(), std::runtime_error);
  EXPECT_EQ(flow.currentState(), before);
}

// What happens to the flow while completeReady waits in its hook.
TEST(LoginFlowThreads, CompleteReadyRespectsWhatHappenedDuringTheHook) {
  struct Row {
    const char* name;
    std::function<void(LoginFlowCoordinator&)> meanwhile;
    std::function<void(const LoginFlowState&)> expect;
  };
  // completeReady may end only the run it was called for. A newer run must go on without a result,
  // and a cancellation made meanwhile must stand, whereas a direct finish() at DISMISS would
  // overwrite it.
  const std::vector<Row> rows{
      {"nothing", [](auto&) {},
       [](const LoginFlowState& s) {
         EXPECT_EQ(s.currentStep, Step::DISMISS);
         EXPECT_EQ(s.result, AccountFlowResult::READY);
       }},
      {"a new run started", [](auto& f) { f.start(LoginFlowOrigin::SETTINGS, "newer"); },
       [](const LoginFlowState& s) {
         EXPECT_EQ(s.sessionId, "newer");
         EXPECT_EQ(s.currentStep, Step::EMAIL_ENTRY);
         EXPECT_FALSE(s.result);
       }},
      {"the flow was cancelled", [](auto& f) { f.cancel(); },
       [](const LoginFlowState& s) {
         EXPECT_EQ(s.currentStep, Step::DISMISS);
         EXPECT_EQ(s.result, AccountFlowResult::CANCELLED);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LoginFlowCoordinator flow;
    flow.resumeAccountSetup(LoginFlowOrigin::ONBOARDING, "s", 0);
    Gate gate;
    flow.setBeforeReady([&](const LoginFlowState&) { gate.pass(); });
    // completeReady does not return until its hook does, so it needs its own thread while the test
    // acts.
    std::thread completing([&] { flow.completeReady(); });
    const bool arrived = gate.awaitArrival();
    // Runs while the hook is held at the gate, so it also shows that the coordinator accepts other
    // calls during the hook.
    row.meanwhile(flow);
    // Must come before join(), since the completing thread cannot end while the gate is closed.
    gate.open();
    completing.join();
    EXPECT_TRUE(arrived);
    row.expect(flow.currentState());
  }
}

}  // namespace
}  // namespace vorla::flowcoordinator::login_flow_test
