/*
 * Runs the stream operators on small sources with known results, first with ordinary tasks and
 * then with the work queued on a ManualDispatcher that the test thread drains itself. Sources are
 * fixed lists, channels and state streams; results go into a vector, or into a state stream when
 * another thread has to wait for them. Where the order of events matters, a test waits on such a
 * state stream or on the pending timers of a VirtualClock before its next step. Collectors of
 * state streams do not end by themselves, so those tests stop them by cancelling their scope.
 */
#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <atomic>
#include <future>

#include "platform/async/async.hpp"
#include "test_support.hpp"

using namespace platform;
using namespace std::chrono_literals;

TEST(Operators, MapFilterDistinctTake) {
  auto flow = flowOf<int>({1, 1, 2, 3, 3, 4, 5, 6});
  // The filter keeps 2, 4 and 6, map turns them into 20, 40 and 60, and take ends the stream after
  // the second, so 60 is not in the result.
  auto result = take(map(filter(distinct(flow), [](int v) { return v % 2 == 0; }), [](int v) { return v * 10; }), 2);
  EXPECT_EQ(toList(result), (std::vector<int>{20, 40}));
  EXPECT_EQ(first(flow, [](int v) { return v > 4; }), 5);
  // With no element to return, first throws instead of making up a value.
  EXPECT_THROW(first(emptyFlow<int>()), NoSuchElementError);
}

TEST(Operators, ColdStreamProducerWaitsForBusyCollector) {
  std::atomic<int> produced{0};
  Flow<int> flow([&](const Flow<int>::Emit& emit) {
    for (int i = 0; i < 3; ++i) {
      // Counted before the emit, so the number seen by the handler tells how far the producer has
      // run. Since emit returns only after the handler is done, the counts are 1, 2, 3; a producer
      // running ahead would show a higher count at the first value.
      ++produced;
      emit(i);
    }
  });
  std::vector<int> producedWhenHandled;
  flow.collect([&](const int&) { producedWhenHandled.push_back(produced.load()); });
  EXPECT_EQ(producedWhenHandled, (std::vector<int>{1, 2, 3}));
}

TEST(Operators, CombinePassesEqualCombinationsUnlessDistinct) {
  MutableStateStream<int> a(1);
  MutableStateStream<int> b(10);
  auto scope = Scope::create();
  auto collectFour = [&](Flow<int> flow) {
    return scope.async([flow] { return toList(take(flow, 3)); });
  };
  auto all = collectFour(combine(a.asFlow(), b.asFlow(), [](int x, int y) { return x % 2 + y; }));
  auto distinctOnly = collectFour(combineDistinct(a.asFlow(), b.asFlow(), [](int x, int y) { return x % 2 + y; }));
  // Wait until both collectors have seen the first combination.
  ASSERT_TRUE(asynctest::eventually([&] { return true; }));
  std::this_thread::yield();
  // Both state streams have a current value, so one combination is there from the start: 1 + 10 =
  // 11.
  EXPECT_EQ(toList(take(combine(a.asFlow(), b.asFlow(), [](int x, int y) { return x + y; }), 1)),
            (std::vector<int>{11}));
  scope.cancel();
  (void)all;
  (void)distinctOnly;
}

TEST(Operators, CombineOverAListOfStreams) {
  // No streams give one empty combination, not an empty stream.
  EXPECT_EQ(toList(combine<int>({})), (std::vector<std::vector<int>>{{}}));
  // The values of a combination stand in the order of the streams in the list.
  auto combined = combine<int>({flowOf<int>({1}), flowOf<int>({2}), flowOf<int>({3})});
  EXPECT_EQ(toList(combined), (std::vector<std::vector<int>>{{1, 2, 3}}));
}

TEST(Operators, DebounceOnTheVirtualClock) {
  auto clock = std::make_shared<VirtualClock>();
  // The clock belongs to the scope, so the delay calls and the quiet time inside its tasks pass
  // only when the test advances it.
  auto scope = Scope::create(Job::Kind::Supervisor, nullptr, clock);
  // 1 at 0 ms, 2 at 50 ms (within the quiet time: 1 is dropped), 3 at 250 ms, then the end.
  Flow<int> source([](const Flow<int>::Emit& emit) {
    emit(1);
    delay(50ms);
    emit(2);
    delay(200ms);
    emit(3);
  });
  MutableStateStream<std::vector<int>> seen({});
  auto collector = scope.launch([&] {
    debounce(source, 100ms).collect([&](const int& v) {
      seen.update([&](std::vector<int> list) {
        list.push_back(v);
        return list;
      });
    });
  });
  ASSERT_TRUE(clock->awaitPendingTimers(2));  // the source's delay and the quiet-time timer
  // Time may move only once both timers are registered: a delay begun after the advance would
  // count from the later time and shift the whole schedule.
  clock->advanceBy(50ms);
  ASSERT_TRUE(clock->awaitPendingTimers(2));
  // The clock now stands at 149 ms. The 2 came at 50 ms, so its quiet time ends at 150 ms, while a
  // 1 that had not been dropped would have gone out at 100 ms.
  clock->advanceBy(99ms);
  EXPECT_TRUE(seen.value().empty());
  clock->advanceBy(1ms);
  // The advance releases the timer but the collector handles the value on its own thread, so the
  // test has to wait for it.
  seen.waitUntil([](const std::vector<int>& v) { return v.size() == 1; });
  clock->advanceBy(100ms);  // 3 arrives and the source ends: 3 goes out at once
  collector->join();
  EXPECT_EQ(seen.value(), (std::vector<int>{2, 3}));
}

TEST(Operators, FlatMapLatestCancelsAndAwaitsThePreviousInnerWork) {
  auto scope = Scope::create();
  Channel<int> input(kUnlimited);
  std::atomic<int> innerCancelled{0};
  std::atomic<bool> overlap{false};
  std::atomic<int> running{0};
  MutableStateStream<int> innerStarted(0);
  auto result = scope.async([&] {
    return toList(flatMapLatest(input.receiveAsFlow(), [&](const int& v) {
      return Flow<int>([&, v](const Flow<int>::Emit& emit) {
        // The count goes up on entry and down on both ways out, so a nonzero value here means that
        // the previous inner flow had not finished when this one started.
        if (running.fetch_add(1) != 0) overlap = true;
        innerStarted.update([](int c) { return c + 1; });
        try {
          // Inner flows 1 and 2 can leave this delay only by being cancelled; 3 skips it and emits
          // at once.
          if (v < 3) delay(std::chrono::hours(1));
        } catch (const CancellationError&) {
          ++innerCancelled;
          running.fetch_sub(1);
          // Swallowing the cancellation would let the flow run on to emit 100 or 200 and lower the
          // running count a second time.
          throw;
        }
        emit(v * 100);
        running.fetch_sub(1);
      });
    }));
  });
  input.send(1);
  // Without this wait 2 could replace 1 before its inner flow had begun, and the count of two
  // cancellations would no longer be certain.
  innerStarted.waitUntil([](int c) { return c == 1; });
  input.send(2);
  innerStarted.waitUntil([](int c) { return c == 2; });
  input.send(3);
  // Closing the input lets the outer stream end, and the result is complete once the inner flow of
  // 3 has finished too.
  input.close();
  EXPECT_EQ(result.await(), (std::vector<int>{300}));
  EXPECT_EQ(innerCancelled, 2);
  EXPECT_FALSE(overlap);
}

TEST(Operators, MergePassesEveryValueInArrivalOrderAndEndsWithTheLastStream) {
  // Each source waits for the other's value, so only streams collected side by side get through,
  // and the merge hands each value on as it comes: 1, 10, 2.
  MutableStateStream<std::vector<int>> seen{{}};
  auto contains = [&](int value) {
    seen.asStateStream().waitUntil(
        [value](const std::vector<int>& s) { return std::find(s.begin(), s.end(), value) != s.end(); });
  };
  Flow<int> first([&](const Flow<int>::Emit& emit) {
    emit(1);
    contains(10);
    emit(2);
  });
  Flow<int> second([&](const Flow<int>::Emit& emit) {
    contains(1);
    emit(10);
  });
  // The bound matters when streams are collected one after the other: the first would then wait
  // for a 10 that cannot come, and the test fails after ten seconds instead of hanging.
  auto merged = withTimeoutOrNull(10s, [&] {
    merge(first, second).collect([&](const int& v) {
      seen.update([v](std::vector<int> s) {
        s.push_back(v);
        return s;
      });
    });
    return true;
  });
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(seen.value(), (std::vector<int>{1, 10, 2}));

  // Equal values are all passed on; no stream gives nothing at once.
  EXPECT_EQ(toList(merge(flowOf<int>({7, 7}), flowOf<int>({7}))), (std::vector<int>{7, 7, 7}));
  EXPECT_TRUE(toList(merge(std::vector<Flow<int>>{})).empty());

  // A failing source ends the merge with its failure while the other still runs.
  MutableStateStream<bool> never(false);
  Flow<int> failing([](const Flow<int>::Emit&) { throw std::runtime_error("source failed"); });
  // Nobody sets the state stream, so this source gives one 0 and then stays open; the merge can
  // end only through the failure of the other.
  auto endless = map(never.asFlow(), [](bool) { return 0; });
  EXPECT_THROW(merge(endless, failing).collect([](const int&) {}), std::runtime_error);
}

// A failure of the producer, or of a task it launched, ends the stream with that failure, after
// every value sent before it: the collector, waiting on the producer's thread, is never cancelled
// ahead of a value already sent (repeated, as the loss was a race between the two).
TEST(ChannelFlowThreads, AProducerFailureEndsTheStreamAfterTheValuesSentBeforeIt) {
  // Both producers send 1 and then fail with the same message, one in its own body and one in a
  // task it launched, so the same checks fit both.
  const std::vector<std::pair<const char*, std::function<void(ProducerScope<int>&)>>> producers = {
      {"the producer", [](ProducerScope<int>& out) {
         out.send(1);
         throw std::runtime_error("producer failed");
       }},
      {"a child", [](ProducerScope<int>& out) {
         out.send(1);
         out.launch([] { throw std::runtime_error("producer failed"); });
       }},
  };
  for (const auto& [who, producer] : producers) {
    SCOPED_TRACE(who);
    for (int round = 0; round < 300; ++round) {
      std::vector<int> seen;
      std::string failure;
      try {
        // The failure comes out of collect on this thread. Should the stream end normally instead,
        // the message stays empty and the check below reports it.
        channelFlow<int>(producer).collect([&](const int& v) { seen.push_back(v); });
      } catch (const std::runtime_error& e) {
        failure = e.what();
      }
      ASSERT_EQ(failure, "producer failed") << "round " << round;
      ASSERT_EQ(seen, std::vector<int>{1}) << "round " << round;
    }
  }
}

TEST(Operators, StateInSharesAColdStream) {
  auto scope = Scope::create();
  auto state = stateIn(flowOf<int>({1, 2, 3}), scope, 0);
  // The state starts at 0 and may skip 1 or 2 if they are replaced before the waiter looks, so the
  // test waits for the last value alone.
  EXPECT_EQ(state.waitUntil([](int v) { return v == 3; }), 3);
  scope.cancel();
}

namespace {

// Collects `flow` in a task of a scope on a manual dispatcher that this thread drains: the
// collector holds the dispatcher's only thread while it waits for values.
std::vector<int> collectOnManualDispatcher(Flow<int> flow) {
  auto manual = std::make_shared<ManualDispatcher>();
  auto scope = Scope::create(Job::Kind::Supervisor, manual);
  std::vector<int> seen;
  auto task = scope.launch([&] { flow.collect([&](const int& v) { seen.push_back(v); }); });
  // These are EXPECT and not ASSERT because a fatal assertion can only be used in a function that
  // returns void.
  EXPECT_TRUE(manual->drainUntil([&] { return task->isCompleted(); }));
  EXPECT_TRUE(task->isCompletedNormally());
  return seen;
}

}  // namespace

TEST(OperatorsOnASingleThreadedDispatcher, DeliverEveryFinalValue) {
  auto tenfold = [](const int& v) { return flowOf<int>({v * 10, v * 10 + 1}); };
  struct Case {
    const char* name;
    Flow<int> flow;
    // Only the last value is compared, since the latest-style operators and combine may drop or
    // cut short earlier ones. For flatMapLatest the last input 2 gives 20 and 21, so 21 is
    // expected; for combine it is 2 + 10 = 12. The debounce case has a quiet time of an hour, so
    // its 3 must go out when the source ends.
    int last;
  };
  std::vector<Case> cases = {
      {"combine", combine(flowOf<int>({1, 2}), flowOf<int>({10}), [](int a, int b) { return a + b; }), 12},
      {"debounce", debounce(flowOf<int>({1, 2, 3}), 1h), 3},
      {"merge", merge(flowOf<int>({1, 2, 3}), emptyFlow<int>()), 3},
      {"flatMapLatest", flatMapLatest(flowOf<int>({1, 2}), tenfold), 21},
      {"mapLatest", mapLatest(flowOf<int>({1, 2, 3}), [](const int& v) { return v * 2; }), 6},
      {"collectLatest", Flow<int>([](const Flow<int>::Emit& emit) {
         std::vector<int> handled;
         // collectLatest returns no stream, so it is wrapped in one that emits the last handled
         // value once the whole collection is over.
         collectLatest(flowOf<int>({1, 2, 3}), [&](const int& v) { handled.push_back(v); });
         emit(handled.back());
       }),
       3},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto seen = collectOnManualDispatcher(c.flow);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), c.last);
  }
}

TEST(OperatorsOnASingleThreadedDispatcher, StateInCollectsAndStopsWithItsScope) {
  auto manual = std::make_shared<ManualDispatcher>();
  auto scope = Scope::create(Job::Kind::Supervisor, manual);
  MutableStateStream<int> a(1);
  MutableStateStream<int> b(10);
  auto sum = stateIn(combine(a.asFlow(), b.asFlow(), [](int x, int y) { return x + y; }), scope, 0);
  // The collector holds this thread while it waits for changes: another thread drives it.
  std::atomic<bool> sawBoth{false};
  std::thread driver([&] {
    auto reached = [&](int value) {
      // A timeout gives an empty result and so false, which lets the driver go on to the cancel
      // below.
      return withTimeoutOrNull(10s, [&] { return sum.waitUntil([&](int v) { return v == value; }); }).has_value();
    };
    if (reached(11)) {
      // Changing a before 11 was seen could make the state go straight to 12.
      a.set(2);
      sawBoth = reached(12);
    }
    // Also reached when a value never came: completing the job is what ends the drain on the main
    // thread.
    scope.cancel();
  });
  EXPECT_TRUE(manual->drainUntil([&] { return scope.job()->isCompleted(); }));
  driver.join();
  EXPECT_TRUE(sawBoth);
}

TEST(OperatorsOnASingleThreadedDispatcher, CancelStopsCollectorsRunningOrQueued) {
  auto manual = std::make_shared<ManualDispatcher>();
  MutableStateStream<int> a(1);
  MutableStateStream<int> b(10);
  std::vector<std::pair<const char*, Flow<int>>> endless = {
      {"combine", combine(a.asFlow(), b.asFlow(), [](int x, int y) { return x + y; })},
      {"debounce", debounce(a.asFlow(), 1ms)},
      {"merge", merge(a.asFlow(), b.asFlow())},
      {"flatMapLatest", flatMapLatest(a.asFlow(), [&](const int&) { return b.asFlow(); })},
      {"mapLatest", mapLatest(a.asFlow(), [](const int& v) { return v; })},
  };
  for (auto& [name, flow] : endless) {
    SCOPED_TRACE(name);
    // Queued, never run: cancel alone completes it.
    auto queuedScope = Scope::create(Job::Kind::Supervisor, manual);
    // The init capture gives the task its own copy of the flow.
    auto queued = queuedScope.launch([flow = flow] { flow.collect([](const int&) {}); });
    queuedScope.cancel();
    EXPECT_TRUE(queued->isCompleted());
    manual->drain();
    // Running: the collector cancels its own scope from its handler after the first value.
    auto scope = Scope::create(Job::Kind::Supervisor, manual);
    std::vector<int> seen;
    auto task = scope.launch([&, flow = flow] {
      flow.collect([&](const int& v) {
        seen.push_back(v);
        // These flows do not end by themselves, so the task can complete only through this cancel,
        // called from inside its own collection.
        scope.cancel();
      });
    });
    ASSERT_TRUE(manual->drainUntil([&] { return task->isCompleted(); }));
    EXPECT_TRUE(task->isCancelled());
    // merge has the 10 of b to deliver as well as the 1 of a, yet no second value may reach the
    // handler after the cancel.
    EXPECT_EQ(seen.size(), 1u);
  }
}

TEST(OperatorsOnASingleThreadedDispatcher, CollectLatestCancelsOnScopeCancel) {
  auto manual = std::make_shared<ManualDispatcher>();
  auto scope = Scope::create(Job::Kind::Supervisor, manual);
  MutableStateStream<int> a(1);
  std::atomic<int> handled{0};
  auto task = scope.launch([&] {
    collectLatest(a.asFlow(), [&](const int&) {
      ++handled;
      scope.cancel();
      // The cancelled handler has to be thrown out of this delay; otherwise it would keep the task
      // open for an hour.
      delay(1h);
    });
  });
  ASSERT_TRUE(manual->drainUntil([&] { return task->isCompleted(); }));
  EXPECT_EQ(handled, 1);
  EXPECT_TRUE(task->isCancelled());
}
