/*
 * Checks how a flow moves between its steps and how child flows are entered and finished. The
 * coordinator tests use two states, one that derives its step from a FlowHistory and one that
 * stores it in a field; both supply currentStep and withStep(), which FlowCoordinator works
 * through. The ChildFlowHost tests call enter(), which adds an entry and returns a handle, and
 * then complete() on that handle, which removes the entry and passes the result to the callback.
 * Handles finish from the newest entry backwards, and reset() makes the outstanding ones useless.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/async/dispatcher.hpp"
#include "shared/lumar/flowcoordinator/child_flow_host.hpp"
#include "shared/lumar/flowcoordinator/flow_coordinator.hpp"
#include "shared/lumar/flowcoordinator/flow_history.hpp"
#include "shared/lumar/flowcoordinator/flow_navigation.hpp"

namespace lumar::flow_coordinator_test {
namespace {

enum class SignInStep { EMAIL, CODE, DONE };

// A flow state that records its steps in a history, as the real flows do.
struct SignInState {
  FlowHistory<SignInStep> history;
  std::string email;

  // An empty history reads as EMAIL, so there is a current step even before the first push.
  SignInStep currentStep() const { return history.current() ? history.current()->step : SignInStep::EMAIL; }
  // moveTo() on the history decides whether to cut back or append; the email is carried over
  // unchanged.
  SignInState withStep(SignInStep step) const { return {history.moveTo(step), email}; }
  // Compares the history with its visit ids and revision, so two states with the same steps can
  // still differ.
  bool operator==(const SignInState&) const = default;
};

class SignInFlowCoordinator : public FlowCoordinator<SignInState, SignInStep> {
 public:
  // Starts with EMAIL as a real visit, so that moving to CODE and back finds it in the history.
  SignInFlowCoordinator() : FlowCoordinator(SignInState{FlowHistory<SignInStep>{}.push(SignInStep::EMAIL), ""}) {}
};

TEST(FlowCoordinator, MoveToChangesTheStateOnlyForAnotherStep) {
  SignInFlowCoordinator coordinator;
  // Deliveries queue here until drain() runs them on the test thread, so seen needs no lock.
  auto main = std::make_shared<platform::ManualDispatcher>();
  std::vector<SignInStep> seen;
  auto subscription = coordinator.state().subscribe(main, [&](const SignInState& s) { seen.push_back(s.currentStep()); });
  // Delivers the value the stream holds at subscription, which is the first EMAIL in seen.
  main->drain();

  coordinator.moveTo(SignInStep::EMAIL);  // already current: no new value
  main->drain();
  EXPECT_EQ(seen, (std::vector<SignInStep>{SignInStep::EMAIL}));

  coordinator.moveTo(SignInStep::CODE);
  // Drained after each move so that CODE is delivered before DONE replaces it.
  main->drain();
  coordinator.moveTo(SignInStep::DONE);
  main->drain();
  EXPECT_EQ(seen, (std::vector<SignInStep>{SignInStep::EMAIL, SignInStep::CODE, SignInStep::DONE}));
  EXPECT_EQ(coordinator.currentState().history.steps(),
            (std::vector<SignInStep>{SignInStep::EMAIL, SignInStep::CODE, SignInStep::DONE}));

  // Moving back cuts the history.
  coordinator.moveTo(SignInStep::CODE);
  main->drain();
  EXPECT_EQ(coordinator.currentState().history.steps(), (std::vector<SignInStep>{SignInStep::EMAIL, SignInStep::CODE}));
  EXPECT_EQ(seen.back(), SignInStep::CODE);
}

TEST(FlowCoordinator, CurrentStateAndReset) {
  SignInFlowCoordinator coordinator;
  // Kept as a whole value: reset() has to bring back this very history, revision included, and not
  // a new one with equal steps.
  const SignInState initial = coordinator.currentState();

  SignInState edited = initial;
  edited.email = "a@example.com";
  coordinator.setCurrentState(edited);
  EXPECT_EQ(coordinator.state().value(), edited);

  coordinator.moveTo(SignInStep::CODE);
  coordinator.reset();
  EXPECT_EQ(coordinator.currentState(), initial);

  // A state given to reset() applies to this call only. The next reset without one returns to the
  // initial state, not to edited.
  coordinator.reset(edited);
  EXPECT_EQ(coordinator.currentState(), edited);
  coordinator.reset(std::nullopt);
  EXPECT_EQ(coordinator.currentState(), initial);
}

// A state whose step is a field, as the application's flow records keep it.
struct CounterState {
  // A plain field where SignInState has a method; the coordinator accepts either form.
  int currentStep = 0;
  long long increments = 0;

  CounterState withStep(int step) const { return {step, increments}; }
  bool operator==(const CounterState&) const = default;
};

class CounterCoordinator : public FlowCoordinator<CounterState, int> {
 public:
  CounterCoordinator() : FlowCoordinator(CounterState{}) {}
  void increment() {
    // The change is made inside the function passed to updateState(), on the state it is handed.
    // Reading currentState() and setting it afterwards would lose increments made by other threads
    // in between.
    updateState([](CounterState state) {
      ++state.increments;
      return state;
    });
  }
};

TEST(FlowCoordinatorThreads, UpdateStateLosesNoChange) {
  CounterCoordinator coordinator;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) {
        coordinator.increment();
        // Ten moves for each thread, at i = 0, 100 and so on to 900. withStep() copies increments,
        // so a move built on an outdated state would lower the total.
        if (i % 100 == 0) coordinator.moveTo(t);  // interleaved moves keep their own read-modify-write too
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(coordinator.currentState().increments, 8 * 1000);
}

TEST(ChildFlowHost, OnlyTheNewestChildFinishes) {
  ChildFlowHost<std::string> host;
  std::vector<std::string> results;
  auto a = host.enter<int>("A", [&](const int& r) { results.push_back("A" + std::to_string(r)); });
  auto b = host.enter<int>("B", [&](const int& r) { results.push_back("B" + std::to_string(r)); });
  ASSERT_EQ(host.entries().value().size(), 2u);
  EXPECT_EQ(host.entries().value()[0]->id, a.id());
  EXPECT_EQ(host.entries().value()[1]->kind, "B");

  // B was entered later and is still active. The refusal does not use the handle up: a finishes
  // with 4 once B is gone.
  EXPECT_FALSE(a.complete(1));  // not the newest
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(b.complete(2));
  EXPECT_FALSE(b.complete(3));  // only once
  EXPECT_TRUE(a.complete(4));
  EXPECT_EQ(results, (std::vector<std::string>{"B2", "A4"}));
  EXPECT_TRUE(host.entries().value().empty());

  // The kind can be entered again once its invocation has finished.
  auto again = host.enter<int>("A", [&](const int&) { results.push_back("again"); });
  // The kind is the same, but the new invocation has an id of its own.
  EXPECT_NE(again.id(), a.id());
  EXPECT_TRUE(again.complete(0));
  EXPECT_EQ(results.back(), "again");
}

TEST(ChildFlowHost, OnResultRunsAfterTheEntryIsGone) {
  ChildFlowHost<int> host;
  // A value the host cannot give here, so a callback that never ran would show. Had it run before
  // the removal, it would have seen 1.
  std::size_t entriesSeen = 99;
  auto handle = host.enter<std::string>(1, [&](const std::string&) { entriesSeen = host.entries().value().size(); });
  EXPECT_TRUE(handle.complete("done"));
  EXPECT_EQ(entriesSeen, 0u);
}

TEST(ChildFlowHost, EnterFailures) {
  int counter = 0;
  // The draws at counter 0 and 1 give "same-id", later ones "other".
  ChildFlowHost<std::string> host([&] { return counter++ < 2 ? std::string("same-id") : std::string("other"); });
  auto first = host.enter<int>("A", [](const int&) {});
  auto entriesBefore = host.entries().value();

  try {
    host.enter<int>("A", [](const int&) {});
    FAIL() << "entering an active kind must fail";
  } catch (const platform::IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "This flow already has an active invocation");
  }
  // A refused enter leaves the entries as they were.
  EXPECT_EQ(host.entries().value(), entriesBefore);

  // The generator repeats the active id (its second draw; the failed enter above drew one too).
  counter = 1;
  try {
    host.enter<int>("B", [](const int&) {});
    FAIL() << "a repeated id must fail";
  } catch (const platform::IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "Invocation identities must be unique");
  }
  EXPECT_EQ(host.entries().value(), entriesBefore);
  EXPECT_EQ(host.enter<int>("B", [](const int&) {}).id(), "other");
}

TEST(ChildFlowHost, KindIsCheckedBeforeTheId) {
  // The second enter breaks both rules, with an active kind and a repeated id. The message tells
  // which check comes first.
  ChildFlowHost<std::string> host([] { return std::string("fixed"); });
  auto first = host.enter<int>("A", [](const int&) {});
  EXPECT_THROW(
      {
        try {
          host.enter<int>("A", [](const int&) {});
        } catch (const platform::IllegalStateError& e) {
          EXPECT_STREQ(e.what(), "This flow already has an active invocation");
          // Thrown on so that EXPECT_THROW around the block sees it as well.
          throw;
        }
      },
      platform::IllegalStateError);
}

TEST(ChildFlowHost, ResetDropsEveryOutstandingHandle) {
  ChildFlowHost<std::string> host;
  int calls = 0;
  auto a = host.enter<int>("A", [&](const int&) { ++calls; });
  auto b = host.enter<int>("B", [&](const int&) { ++calls; });
  host.reset();
  EXPECT_TRUE(host.entries().value().empty());
  // b is tried first: as the newest handle it could have finished, so only the reset explains the
  // refusal.
  EXPECT_FALSE(b.complete(1));
  EXPECT_FALSE(a.complete(1));
  EXPECT_EQ(calls, 0);
}

TEST(ChildFlowHost, EntriesAreComparedByIdentity) {
  // Same id and kind, yet another invocation: its handle does not finish the first.
  ChildFlowHost<std::string> host([] { return std::string("id"); });
  auto first = host.enter<int>("A", [](const int&) {});
  // Needed before A can be entered again, since an active kind is refused.
  host.reset();
  int secondCalls = 0;
  auto second = host.enter<int>("A", [&](const int&) { ++secondCalls; });
  // The new entry has equal id and kind, so comparing values would let the old handle finish it.
  EXPECT_FALSE(first.complete(1));
  EXPECT_EQ(host.entries().value().size(), 1u);
  EXPECT_TRUE(second.complete(1));
  EXPECT_EQ(secondCalls, 1);
}

TEST(ChildFlowHost, ConcurrentEntersOfDistinctKindsAllLand) {
  ChildFlowHost<int> host;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // The kinds never collide: thread 2 uses 2000 to 2049. No enter is refused, and 8 * 50 = 400
      // entries must remain; fewer would mean that one thread overwrote another's addition.
      for (int i = 0; i < 50; ++i) host.enter<int>(t * 1000 + i, [](const int&) {});
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(host.entries().value().size(), 400u);
}

TEST(FlowNavigationState, ValueRecord) {
  FlowNavigationState<std::string> state{{"home", "detail"}, true, false};
  EXPECT_EQ(state, (FlowNavigationState<std::string>{{"home", "detail"}, true, false}));
  EXPECT_EQ(platform::toText(state),
            "FlowNavigationState(destinations=[home, detail], isBackBlocked=true, isDismissalBlocked=false)");
  // Enum values print their bare name, without the type.
  EXPECT_EQ(platform::toText(FlowBackResult::CONFIRM_CANCELLATION), "CONFIRM_CANCELLATION");
}

}  // namespace
}  // namespace lumar::flow_coordinator_test
