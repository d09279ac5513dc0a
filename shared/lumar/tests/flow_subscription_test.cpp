/*
 * Checks which callbacks subscribeToFlow() runs, in which order and on which thread. Values, a
 * possible error and the completion are posted to a main dispatcher, here a ManualDispatcher that
 * runs them only when the test drains it. That lets a test cancel or destroy the subscription
 * while a delivery is still queued. A finished or failed flow ends with one completion, and so
 * does cancel() on the main thread; cancelling from another thread or destroying the subscription
 * ends it silently.
 */
#include "shared/lumar/observation/flow_subscription.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/async.hpp"
#include "platform/core/values.hpp"

namespace lumar::flow_subscription_test {
namespace {

// Records the callbacks in the order they ran, and on which thread.
struct Recorder {
  std::shared_ptr<platform::ManualDispatcher> main = std::make_shared<platform::ManualDispatcher>();
  std::vector<std::string> calls;
  int completions = 0;
  bool offMainThread = false;

  // The callbacks capture this, so the Recorder must outlive the subscription. The tests declare
  // it first for that reason.
  template <class T>
  FlowSubscription subscribe(platform::Flow<T> flow) {
    return subscribeToFlow<T>(
        std::move(flow),
        [this](const T& value) {
          // Accumulates with |=, so one callback on the wrong thread stays visible after later
          // correct ones.
          offMainThread |= !main->isMainThread();
          calls.push_back("each " + platform::toText(value));
        },
        [this](std::exception_ptr error) {
          offMainThread |= !main->isMainThread();
          calls.push_back("error " + platform::messageOf(error).value_or("?"));
        },
        [this] {
          offMainThread |= !main->isMainThread();
          ++completions;
          calls.push_back("complete");
        },
        main);
  }

  // Runs the main thread's queue until onComplete has run (bounded).
  void drainUntilComplete() { ASSERT_TRUE(main->drainUntil([this] { return completions > 0; })); }
};

TEST(SubscribeToFlow, DeliversEveryValueInOrderThenCompletes) {
  Recorder r;
  auto subscription = r.subscribe(platform::flowOf<int>({1, 2, 3}));
  r.drainUntilComplete();
  // Another drain after the completion, to catch any callback that should not follow it.
  r.main->drain();
  EXPECT_EQ(r.calls, (std::vector<std::string>{"each 1", "each 2", "each 3", "complete"}));
  EXPECT_FALSE(r.offMainThread);
}

TEST(SubscribeToFlow, EmptyFlowCompletesOnceWithoutError) {
  Recorder r;
  auto subscription = r.subscribe(platform::emptyFlow<int>());
  r.drainUntilComplete();
  subscription.cancel();  // after the end: nothing more
  r.main->drain();
  EXPECT_EQ(r.calls, (std::vector<std::string>{"complete"}));
}

TEST(SubscribeToFlow, FailingFlowReportsTheFailureThenCompletes) {
  Recorder r;
  auto subscription = r.subscribe(platform::Flow<int>([](const platform::Flow<int>::Emit& emit) {
    // Emitted before the failure, so it has to arrive before the error does.
    emit(1);
    throw platform::IoError("connection lost");
  }));
  r.drainUntilComplete();
  r.main->drain();
  EXPECT_EQ(r.calls, (std::vector<std::string>{"each 1", "error connection lost", "complete"}));
}

TEST(SubscribeToFlow, FailingOnEachEndsTheSubscription) {
  auto main = std::make_shared<platform::ManualDispatcher>();
  std::vector<std::string> calls;
  bool completed = false;
  auto subscription = subscribeToFlow<int>(
      platform::flowOf<int>({1, 2, 3}),
      [&](const int& v) {
        calls.push_back("each " + std::to_string(v));
        // An exception from the observer takes the same path as one from the flow: value 3 is not
        // delivered, and the error is followed by the completion.
        if (v == 2) throw std::runtime_error("observer failed");
      },
      [&](std::exception_ptr e) { calls.push_back("error " + platform::messageOf(e).value_or("?")); },
      [&] {
        completed = true;
        calls.push_back("complete");
      },
      main);
  ASSERT_TRUE(main->drainUntil([&] { return completed; }));
  main->drain();
  EXPECT_EQ(calls, (std::vector<std::string>{"each 1", "each 2", "error observer failed", "complete"}));
}

TEST(SubscribeToFlow, CancelStopsDeliveriesEvenThoseAlreadyPosted) {
  Recorder r;
  platform::MutableStateStream<int> state(1);
  auto subscription = r.subscribe(state.asFlow());
  // The current value is posted; wait for it without running it.
  ASSERT_TRUE(r.main->awaitTask());
  // The value 1 is queued but has not run. Cancelling drops it, while the completion is still
  // delivered because this is the main thread.
  subscription.cancel();
  r.drainUntilComplete();
  state.set(2);
  r.main->drain();
  EXPECT_EQ(r.calls, (std::vector<std::string>{"complete"}));
  EXPECT_EQ(r.completions, 1);
}

TEST(SubscribeToFlow, StateStreamChangesArriveUntilCancel) {
  Recorder r;
  platform::MutableStateStream<int> state(1);
  // Passes the state stream itself instead of a Flow, so the value type need not be named.
  auto subscription = subscribeToFlow(
      state.asStateStream(), [&](const int& v) { r.calls.push_back("each " + std::to_string(v)); },
      [&](std::exception_ptr) { r.calls.push_back("error"); },
      [&] {
        ++r.completions;
        r.calls.push_back("complete");
      },
      r.main);
  // Waits for 1 before setting 2, since a state stream holds only its latest value and 1 could
  // otherwise be replaced unseen.
  ASSERT_TRUE(r.main->drainUntil([&] { return r.calls.size() == 1; }));
  state.set(2);
  ASSERT_TRUE(r.main->drainUntil([&] { return r.calls.size() == 2; }));
  subscription.cancel();
  r.drainUntilComplete();
  state.set(3);
  r.main->drain();
  EXPECT_EQ(r.calls, (std::vector<std::string>{"each 1", "each 2", "complete"}));
}

TEST(SubscribeToFlow, DestroyingTheSubscriptionCancelsItWithoutOnComplete) {
  Recorder r;
  platform::MutableStateStream<int> state(1);
  {
    auto subscription = r.subscribe(state.asFlow());
    ASSERT_TRUE(r.main->drainUntil([&] { return !r.calls.empty(); }));
  }
  // The stream outlives the subscription, so this change would be delivered if the collector were
  // still attached.
  state.set(2);
  r.main->drain();
  EXPECT_EQ(r.calls, (std::vector<std::string>{"each 1"}));
}

TEST(SubscribeToFlow, NoCallbackReachesAnOwnerAfterItIsDestroyed) {
  // A view model that owns its subscription and captures itself in every callback.
  struct Owner {
    // Declared before subscription and therefore destroyed after it, so the callbacks' target
    // exists until the subscription has gone.
    std::vector<std::string> calls;
    FlowSubscription subscription;
    Owner(platform::Flow<int> flow, std::shared_ptr<platform::ManualDispatcher> main)
        : subscription(subscribeToFlow<int>(
              std::move(flow), [this](const int& v) { calls.push_back("each " + std::to_string(v)); },
              [this](std::exception_ptr) { calls.push_back("error"); }, [this] { calls.push_back("complete"); },
              std::move(main))) {}
  };
  auto main = std::make_shared<platform::ManualDispatcher>();
  // Covers both ways to lose the owner: with the stream still open, and with a finished flow whose
  // completion may still be queued.
  for (bool endsFirst : {false, true}) {
    platform::MutableStateStream<int> state(1);
    auto flow = endsFirst ? platform::flowOf<int>({1}) : state.asFlow();
    auto owner = std::make_unique<Owner>(flow, main);
    ASSERT_TRUE(main->drainUntil([&] { return !owner->calls.empty(); }));
    owner.reset();
    state.set(2);
    main->drain();  // under AddressSanitizer, a callback reaching the owner fails here
  }
}

TEST(SubscribeToFlow, CancelOffTheMainThreadSuppressesOnComplete) {
  Recorder r;
  platform::MutableStateStream<int> state(1);
  auto subscription = r.subscribe(state.asFlow());
  ASSERT_TRUE(r.main->drainUntil([&] { return !r.calls.empty(); }));
  // The join puts the cancel before the drain. Unlike a cancel on the main thread, this one yields
  // no completion.
  std::thread([&] { subscription.cancel(); }).join();
  r.main->drain();
  EXPECT_EQ(r.calls, (std::vector<std::string>{"each 1"}));
}

TEST(SubscribeToFlow, ACancellationFromElsewhereIsAFailure) {
  Recorder r;
  // The stream awaits a result from a scope that closes: its cancellation is not ours.
  auto subscription = r.subscribe(platform::Flow<int>([](const platform::Flow<int>::Emit& emit) {
    auto other = platform::Scope::create();
    auto result = other.async([] {
      // Long enough that the result cannot arrive before the scope is cancelled.
      platform::delay(std::chrono::hours(1));
      return 1;
    });
    other.cancel("other scope closed");
    // await() throws the other scope's cancellation inside our collector. Taking it for our own
    // cancel would hide the error.
    emit(result.await());
  }));
  r.drainUntilComplete();
  r.main->drain();
  EXPECT_EQ(r.calls, (std::vector<std::string>{"error other scope closed", "complete"}));
}

// If the destructor waited for the collector while the collector waited for main, neither could go
// on and the test would hang.
TEST(SubscribeToFlow, DestroyingOnMainNeverWaitsForMain) {
  auto main = std::make_shared<platform::ManualDispatcher>();
  std::atomic<int> seen{0};
  {
    // Every value is fetched from the main thread: at any moment the collector may be waiting
    // for main, where the destructor runs.
    auto subscription = subscribeToFlow<int>(
        platform::Flow<int>([main](const platform::Flow<int>::Emit& emit) {
          // Has no end of its own; only the cancellation by the destructor stops it.
          for (;;) emit(platform::withDispatcher(main, [] { return 1; }));
        }),
        [&](const int&) { ++seen; }, [](std::exception_ptr) {}, [] {}, main);
    ASSERT_TRUE(main->drainUntil([&] { return seen.load() >= 3; }));
    // Leaves a task queued for main, so the block ends while the main thread still has work for
    // the flow.
    ASSERT_TRUE(main->awaitTask());
  }
  main->drain();
}

TEST(SubscribeToFlow, CancelFromInsideOnEach) {
  auto main = std::make_shared<platform::ManualDispatcher>();
  std::vector<int> seen;
  int completions = 0;
  // The callback needs the subscription before it has been created, hence the pointer. It is set
  // before the first drain, and no callback runs earlier.
  FlowSubscription* self = nullptr;
  auto subscription = subscribeToFlow(
      platform::flowOf<int>({1, 2, 3, 4}),
      [&](const int& v) {
        seen.push_back(v);
        if (v == 2) self->cancel();
      },
      [&](std::exception_ptr) { ADD_FAILURE() << "cancellation is no error"; }, [&] { ++completions; }, main);
  self = &subscription;
  ASSERT_TRUE(main->drainUntil([&] { return completions == 1; }));
  main->drain();
  // Cancelling inside the callback for 2 holds back 3 and 4 even if they were already posted.
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  EXPECT_EQ(completions, 1);
}

TEST(SubscribeToFlow, UsesTheInstalledMainDispatcher) {
  // No main dispatcher is installed yet, so the form without one has nowhere to deliver and must
  // throw.
  EXPECT_THROW((void)subscribeToFlow<int>(platform::flowOf<int>({1}), [](const int&) {}, [](std::exception_ptr) {},
                                          [] {}),
               platform::IllegalStateError);
  auto main = std::make_shared<platform::ManualDispatcher>();
  platform::Dispatchers::setMain(main);
  std::vector<int> seen;
  bool completed = false;
  {
    auto subscription = subscribeToFlow<int>(
        platform::flowOf<int>({7}), [&](const int& v) { seen.push_back(v); }, [](std::exception_ptr) {},
        [&] { completed = true; });
    ASSERT_TRUE(main->drainUntil([&] { return completed; }));
  }
  // The installed dispatcher is global. It is removed after the block has destroyed the
  // subscription, so that other tests start without one.
  platform::Dispatchers::setMain(nullptr);
  EXPECT_EQ(seen, (std::vector<int>{7}));
}

}  // namespace
}  // namespace lumar::flow_subscription_test
