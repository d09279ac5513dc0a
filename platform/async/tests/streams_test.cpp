/*
 * Checks state streams, shared streams and channels: what subscribers, collectors and waiters
 * receive, what the writers get back, and what still holds with many threads. Subscribers on a
 * ManualDispatcher get their values only when the test drains it, so several changes can be made
 * before their turn. Tests with real threads use promises and state streams as gates: one reports
 * that a handler has started, another keeps it busy until the test lets go. The race tests repeat
 * a short scenario through stress, with Received recording what arrived, and limit both the
 * repetition and the waiting in time.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "platform/async/async.hpp"
#include "platform/async/state_changes.hpp"
#include "test_support.hpp"

namespace platform::streams_test {
namespace {

using namespace std::chrono_literals;

TEST(StateStreamTest, EqualValueIsNotDeliveredAgainAndSubscriptionEnds) {
  auto main = std::make_shared<ManualDispatcher>();
  MutableStateStream<int> state(1);
  std::vector<int> seen;
  // Subscribing also delivers the current value, so the first drain gives 1 without any set.
  auto subscription = state.subscribe(main, [&](const int& v) { seen.push_back(v); });
  main->drain();
  // The result tells whether the value changed; an equal one returns false and queues no delivery.
  EXPECT_FALSE(state.set(1));
  main->drain();
  EXPECT_TRUE(state.set(2));
  main->drain();
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));

  state.set(3);  // queued for delivery, then the subscription ends before it runs
  // Ending the subscription must also stop the delivery of 3 that is already queued.
  subscription.cancel();
  main->drain();
  state.set(4);
  main->drain();
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

// An update whose result equals the value changes nothing, with `==` or with the comparison
// given to the stream (a number stream's own comparison included), through every writer.
TEST(StateStreamTest, UpdatesAndSetsToAnEqualValueChangeNothing) {
  auto main = std::make_shared<ManualDispatcher>();
  MutableStateStream<int> plain(1);
  // Two values are equal here when both are odd or both are even, so 1, 3, 5 and 7 are all the
  // same value to this stream.
  MutableStateStream<int> parity(1, [](const int& a, const int& b) { return a % 2 == b % 2; });
  for (auto* state : {&plain, &parity}) {
    std::vector<int> seen;
    auto subscription = state->subscribe(main, [&](const int& v) { seen.push_back(v); });
    main->drain();
    const bool byParity = state == &parity;
    // update returns what its function made, which is 3 for the parity stream, although 3 equals
    // the held 1 there and the stream goes on holding 1.
    EXPECT_EQ(state->update([&](int v) { return byParity ? v + 2 : v; }), byParity ? 3 : 1);
    EXPECT_EQ(state->set(byParity ? 5 : 1), false);
    // True means that the expected value matched, not that anything changed: by parity 7 matches
    // the held 1, and storing 1 over it is no change.
    EXPECT_EQ(state->compareAndSet(byParity ? 7 : 1, 1), true);
    main->drain();
    EXPECT_EQ(state->value(), 1);
    EXPECT_EQ(seen, std::vector<int>{1}) << (byParity ? "parity" : "==");

    // 2 differs from 1 under both comparisons, so this shows that the subscription was still live
    // during the silent writes above.
    EXPECT_EQ(state->update([](int v) { return v + 1; }), 2);
    main->drain();
    EXPECT_EQ(seen, (std::vector<int>{1, 2})) << (byParity ? "parity" : "==");
  }
}

TEST(StateStreamTest, SlowSubscriberSeesTheLatestValue) {
  auto main = std::make_shared<ManualDispatcher>();
  MutableStateStream<int> state(0);
  std::vector<int> seen;
  auto subscription = state.subscribe(main, [&](const int& v) { seen.push_back(v); });
  // All the sets come before the first drain, so one delivery covers them and even the initial 0
  // is not seen.
  for (int i = 1; i <= 100; ++i) state.set(i);
  main->drain();
  EXPECT_EQ(seen, (std::vector<int>{100}));
}

TEST(StateStreamTest, AChangeAndItsUndoReachASubscriberButNoCollector) {
  // A subscriber is given the last value set even when a change and its undo both came before
  // its turn: it may have to act on what was done meanwhile.
  auto main = std::make_shared<ManualDispatcher>();
  MutableStateStream<int> state(1);
  std::vector<int> seen;
  auto subscription = state.subscribe(main, [&](const int& v) { seen.push_back(v); });
  main->drain();
  state.set(2);
  state.set(1);  // both before the subscriber's turn: it was last given 1
  main->drain();
  state.set(3);
  main->drain();
  // The second 1 stands for the change to 2 and its undo together.
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 3}));

  // A collector of the cold view: 1 -> 2 -> 1 while it is busy with the first 1 is no change.
  MutableStateStream<int> flowState(1);
  std::vector<int> collected;
  std::promise<void> busy;
  std::promise<void> release;
  auto released = release.get_future().share();
  auto collector = std::async(std::launch::async, [&] {
    take(flowState.asFlow(), 2).collect([&](const int& v) {
      collected.push_back(v);
      // Only the first value may signal, because setting a promise twice throws.
      if (collected.size() == 1) {
        busy.set_value();
        released.wait();
      }
    });
  });
  // From here the collector is held inside its handler, so both sets below happen while it is
  // busy.
  busy.get_future().wait();
  flowState.set(2);
  flowState.set(1);
  release.set_value();
  // take needs a second value to finish. Whether the collector next finds 1 or already 5, the 1
  // equals what it was last given and is passed over.
  flowState.set(5);
  collector.get();
  EXPECT_EQ(collected, (std::vector<int>{1, 5}));

  // The view of changes reads the undo as a change: the 1 after it comes again. Its subscriber
  // runs on the pool, so the 2 may have been heard, and then read, before the undo was.
  MutableStateStream<int> changeState(1);
  std::vector<int> changed;
  std::promise<void> changeBusy;
  std::promise<void> changeRelease;
  auto changeReleased = changeRelease.get_future().share();
  auto changeCollector = std::async(std::launch::async, [&] {
    collectWhile(changesOf(changeState.asStateStream(), [](int v) { return v; }), [&](const int& v) {
      changed.push_back(v);
      if (changed.size() == 1) {
        changeBusy.set_value();
        changeReleased.wait();
      }
      // Goes on after the first 1 and after a 2, and stops at the next 1, which is the undo.
      return changed.size() == 1 || v != 1;
    });
  });
  changeBusy.get_future().wait();
  changeState.set(2);
  changeState.set(1);
  changeRelease.set_value();
  changeCollector.get();
  // Both results are right: 1, 1 if the 2 was overwritten before it was read, and 1, 2, 1 if it
  // was read in time.
  EXPECT_THAT(changed, ::testing::AnyOf(std::vector<int>{1, 1}, std::vector<int>{1, 2, 1}));
}

TEST(StateStreamTest, ConcurrentUpdatesLoseNothing) {
  MutableStateStream<long> counter(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      // Reading and writing have to be one step: if two threads both read 5 and both stored 6, one
      // count would be lost and the sum would fall short of 8 * 10000.
      for (int i = 0; i < 10000; ++i) counter.update([](long v) { return v + 1; });
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter.value(), 80000);
}

// Values too wide for a lock-free atomic take the locked path; waiters and subscribers hear
// the last update on either.
TEST(StateStreamTest, ConcurrentUpdatesOfWideValuesAndWaitersHearTheLast) {
  MutableStateStream<std::string> text("");
  MutableStateStream<long> counter(0);
  std::vector<std::thread> threads;
  // 4000 is reached only by the very last of the 4 * 1000 updates, so a wake-up lost at the end
  // would leave this thread waiting.
  std::thread waiter([&] { EXPECT_EQ(counter.waitUntil([](long v) { return v == 4000; }), 4000); });
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        text.update([](std::string v) { return v + "x"; });
        counter.update([](long v) { return v + 1; });
      }
    });
  }
  for (auto& t : threads) t.join();
  waiter.join();
  EXPECT_EQ(text.value(), std::string(4000, 'x'));
  // getAndUpdate returns the value from before the update, 4000, while the stream now holds 8000.
  EXPECT_EQ(counter.getAndUpdate([](long v) { return v * 2; }), 4000);
  EXPECT_EQ(counter.value(), 8000);
}

TEST(StateStreamTest, CompareAndSetAndIdentityStreams) {
  MutableStateStream<int> state(1);
  // The stream holds 1, not the expected 2, so nothing is stored.
  EXPECT_FALSE(state.compareAndSet(2, 3));
  EXPECT_TRUE(state.compareAndSet(1, 3));
  EXPECT_EQ(state.value(), 3);

  auto a = std::make_shared<const std::string>("x");
  auto b = std::make_shared<const std::string>("x");
  // Shared pointers compare by address, so two strings with the same text are different values to
  // this stream.
  MutableStateStream<std::shared_ptr<const std::string>> identity(a);
  EXPECT_TRUE(identity.set(b)) << "a new object equal in value is a change";
  EXPECT_FALSE(identity.set(b));
}

TEST(StateStreamTest, WaitUntilReturnsAtOnceWhenAlreadySatisfied) {
  MutableStateStream<int> state(5);
  EXPECT_EQ(state.waitUntil([](int v) { return v == 5; }), 5);
  // The wait may begin before or after the set below; both must work, as 11 stays the current
  // value.
  auto later = std::async(std::launch::async, [&] { return state.waitUntil([](int v) { return v > 10; }); });
  state.set(11);
  EXPECT_EQ(later.get(), 11);
}

TEST(StateStreamTest, AsFlowStartsWithTheCurrentValue) {
  MutableStateStream<int> state(1);
  auto values = take(state.asFlow(), 1);
  EXPECT_EQ(toList(values), (std::vector<int>{1}));
}

TEST(SharedStreamTest, ReplayAndBufferPolicies) {
  // The last two values are kept for later collectors, so after 1, 2 and 3 a new one starts with 2
  // and 3. With no collector yet, none of the emits has anyone to wait for.
  MutableSharedStream<int> events(2);
  events.emit(1);
  events.emit(2);
  events.emit(3);
  EXPECT_EQ(events.replayCache(), (std::vector<int>{2, 3}));
  EXPECT_EQ(toList(take(events.asFlow(), 2)), (std::vector<int>{2, 3}));

  // No replay and room for one value, where a new value pushes out the one waiting.
  MutableSharedStream<int> dropping(0, 1, BufferOverflow::DropOldest);
  auto scope = Scope::create();
  std::promise<std::vector<int>> got;
  MutableStateStream<bool> go(false);
  MutableStateStream<int> took(0);
  scope.launch([&] {
    std::vector<int> values;
    collectWhile(dropping.asFlow(), [&](const int& v) {
      took.set(v);
      go.waitUntil([](bool g) { return g; });
      values.push_back(v);
      return values.size() < 2;
    });
    got.set_value(values);
  });
  // Without replay a value emitted before the collector has subscribed would not reach it.
  dropping.awaitSubscribers(1);
  EXPECT_TRUE(dropping.tryEmit(1));
  took.waitUntil([](int v) { return v == 1; });  // the collector is busy with 1
  // 2 takes the only place, then 3, 4 and 5 each push out the value before, so tryEmit succeeds
  // every time and 5 is the one left.
  for (int i = 2; i <= 5; ++i) EXPECT_TRUE(dropping.tryEmit(i));
  go.set(true);
  EXPECT_EQ(got.get_future().get(), (std::vector<int>{1, 5})) << "the buffer keeps the newest value";
}

TEST(SharedStreamTest, SuspendingEmitWaitsForTheCollector) {
  MutableSharedStream<int> events;
  auto scope = Scope::create();
  std::vector<int> seen;
  std::mutex seenMutex;
  auto collector = scope.launch([&] {
    events.asFlow().collect([&](const int& v) {
      std::lock_guard g(seenMutex);
      seen.push_back(v);
    });
  });
  events.awaitSubscribers(1);
  // emit waits when the collector is behind, so none of the hundred values is dropped.
  for (int i = 0; i < 100; ++i) events.emit(i);
  // The last emit may return before its value has been handled, so the test waits for the full
  // count.
  ASSERT_TRUE(asynctest::eventually([&] {
    std::lock_guard g(seenMutex);
    return seen.size() == 100;
  }));
  scope.cancel();
  // The collector writes to locals of this test, so it must have finished before they go out of
  // scope.
  collector->join();
}

TEST(SharedStreamTest, TryEmitRefusesWhenABufferIsFull) {
  MutableSharedStream<int> events;  // one slot per collector
  auto scope = Scope::create();
  MutableStateStream<int> took(0);
  MutableStateStream<bool> go(false);
  scope.launch([&] {
    events.asFlow().collect([&](const int& v) {
      took.set(v);
      go.waitUntil([](bool g) { return g; });
    });
  });
  events.awaitSubscribers(1);
  EXPECT_TRUE(events.tryEmit(1));
  // Once the collector has taken 1 the slot is free again: 2 fits into it, and 3 then finds it
  // full.
  took.waitUntil([](int v) { return v == 1; });
  EXPECT_TRUE(events.tryEmit(2));
  EXPECT_FALSE(events.tryEmit(3));
  go.set(true);
  took.waitUntil([](int v) { return v == 2; });
  scope.cancel();
  scope.job()->join();
}

TEST(ChannelTest, RendezvousBufferedConflatedAndClose) {
  auto scope = Scope::create();
  // With no capacity given, a send completes only together with a receive, which is why the sender
  // runs in a task of its own.
  Channel<int> rendezvous;
  EXPECT_FALSE(rendezvous.trySend(1)) << "nobody is receiving";
  auto sender = scope.async([&] {
    rendezvous.send(1);
    rendezvous.send(2);
    rendezvous.close();
    return true;
  });
  EXPECT_EQ(rendezvous.receive(), 1);
  EXPECT_EQ(rendezvous.receive(), 2);
  EXPECT_TRUE(sender.await());
  // Once the channel is closed and empty, receiveCatching reports it with an empty result while
  // receive throws.
  EXPECT_EQ(rendezvous.receiveCatching(), std::nullopt);
  EXPECT_THROW(rendezvous.receive(), ClosedReceiveChannelError);
  EXPECT_THROW(rendezvous.send(3), ClosedSendChannelError);

  Channel<int> buffered(2);
  EXPECT_TRUE(buffered.trySend(1));
  EXPECT_TRUE(buffered.trySend(2));
  EXPECT_FALSE(buffered.trySend(3));
  // Closing refuses new values but keeps those already buffered, so the stream still gives 1 and 2
  // before it ends.
  buffered.close();
  EXPECT_EQ(toList(buffered.receiveAsFlow()), (std::vector<int>{1, 2}));

  // A conflated channel keeps only the newest value, so trySend never finds it full and 4 is all
  // that is left after five sends.
  Channel<int> conflated(kConflated);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(conflated.trySend(i));
  EXPECT_EQ(conflated.tryReceive(), 4);
  EXPECT_EQ(conflated.tryReceive(), std::nullopt);
}

TEST(ChannelTest, CancelledRendezvousSendIsNotDelivered) {
  auto scope = Scope::create();
  Channel<int> channel;
  MutableStateStream<bool> sending(false);
  auto sender = scope.launch([&] {
    // Set just before the send, so the cancellation may come before the send or during it; in both
    // cases 9 must not stay behind in the channel.
    sending.set(true);
    channel.send(9);
  });
  sending.waitUntil([](bool v) { return v; });
  sender->cancelAndJoin();
  EXPECT_EQ(channel.tryReceive(), std::nullopt);
}

// The last value a subscriber received, awaited with a real-time bound.
struct Received {
  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by the mutex; -1 means that nothing has been received, as the tests only set values
  // from 0 up.
  int value = -1;
  // A copy of the value that spinFor can watch without taking the mutex, which would slow down the
  // delivery it tries to meet.
  std::atomic<int> latest{-1};

  void record(int v) {
    {
      std::lock_guard lock(mutex);
      value = v;
      changed.notify_all();
    }
    latest = v;
  }
  // Spins until `expected` has been received and then a little longer (`jitter` rounds), so
  // that the next set() lands anywhere in the delivery's look for more.
  bool spinFor(int expected, int jitter) {
    auto until = std::chrono::steady_clock::now() + 5s;
    while (latest.load() != expected) {
      std::this_thread::yield();
      if (std::chrono::steady_clock::now() > until) return false;
    }
    // The fence binds only the compiler, so each round is a very short delay that touches no
    // shared data.
    for (int i = 0; i < jitter; ++i) std::atomic_signal_fence(std::memory_order_seq_cst);
    return true;
  }
  bool awaitValue(int expected, std::chrono::milliseconds bound = 5s) {
    std::unique_lock lock(mutex);
    // The value is checked before waiting, so one that has already arrived returns at once; on a
    // timeout the result is false.
    return changed.wait_for(lock, bound, [&] { return value == expected; });
  }
};

// Runs `iteration` on four threads until each has done `count` or `bound` has passed; false
// as soon as one iteration fails.
bool stress(int count, std::chrono::milliseconds bound, const std::function<bool(int)>& iteration) {
  auto until = std::chrono::steady_clock::now() + bound;
  std::atomic<bool> ok{true};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // The count holds for each thread, so 20000 allows up to 80000 iterations in all. A failure
      // in one thread stops the others before their next iteration.
      for (int i = 0; i < count && ok && std::chrono::steady_clock::now() < until; ++i) {
        if (!iteration(i)) ok = false;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  return ok;
}

TEST(StateStreamTest, TheLastValueSetAlwaysArrives) {
  auto pool = Dispatchers::defaultDispatcher();
  EXPECT_TRUE(stress(20000, 4s, [&](int) {
    MutableStateStream<int> state(0);
    std::array<Received, 8> received;
    // Declared after the receivers and so destroyed first: the subscriptions end before the
    // objects their callbacks write to are gone.
    std::vector<Subscription> subscriptions;
    for (auto& r : received) subscriptions.push_back(state.subscribe(pool, [&r](const int& v) { r.record(v); }));
    for (int v = 1; v <= 48; ++v) state.set(v);
    // Subscribers may skip values on the way, so only the arrival of the last one, 48, is
    // required.
    return std::all_of(received.begin(), received.end(), [](Received& r) { return r.awaitValue(48); });
  })) << "a subscriber stopped short of the last value";
}

TEST(StateStreamTest, TheLastValueArrivesAfterCallbacksThatThrow) {
  std::atomic<int> reported{0};
  setUncaughtFailureHandler([&](std::exception_ptr) { ++reported; });
  auto pool = Dispatchers::defaultDispatcher();
  bool ok = stress(20000, 4s, [&](int i) {
    MutableStateStream<int> state(0);
    Received received;
    auto subscription = state.subscribe(pool, [&](const int& v) {
      received.record(v);
      // Thrown after recording, so the value counts as received and the test sees whether delivery
      // goes on after the failure.
      throw std::runtime_error("subscriber failed");
    });
    for (int v = 1; v <= 47; ++v) state.set(v);
    // Waits until 47 has arrived, then for 0 to 199 more rounds depending on the iteration, so
    // that 48 is set at varying moments while the delivery of 47 is finishing.
    if (!received.spinFor(47, i % 200)) return false;
    state.set(48);
    return received.awaitValue(48);
  });
  // The handler refers to a local counter, so it has to be removed before the test ends.
  setUncaughtFailureHandler(nullptr);
  EXPECT_TRUE(ok) << "a throwing subscriber stopped short of the last value";
  EXPECT_GT(reported.load(), 0) << "a callback's failure goes to the uncaught-failure handler";
}

TEST(StateStreamTest, EndedSubscriptionsLeaveNothingBehindOnAnUnchangedStream) {
  auto main = std::make_shared<ManualDispatcher>();
  MutableStateStream<int> state(1);
  int delivered = 0;
  auto kept = state.subscribe(main, [&](const int&) { ++delivered; });
  for (int i = 0; i < 100000; ++i) {
    // This subscription ends at the close of each round, when it goes out of scope.
    auto subscription = state.subscribe(main, [&](const int&) { ++delivered; });
    if (i % 2 == 0) main->drain();  // ended both after and before its first delivery
  }
  main->drain();
  // Only the kept subscription may be left; none of the 100000 short ones may still be counted,
  // although the stream never changed meanwhile.
  EXPECT_EQ(state.subscriptionCount(), 1u);
  delivered = 0;
  state.set(2);
  main->drain();
  EXPECT_EQ(delivered, 1) << "the remaining subscription still receives changes";
  kept.cancel();
  EXPECT_EQ(state.subscriptionCount(), 0u);
}

// Streams of any value types heard at once: a signal at the start, one per change heard, and one
// for all the changes made while the collector was busy, a change undone among them included.
TEST(StateStreamTest, ChangeSignalsHearSeveralStreamsAndConflateWhileBusy) {
  MutableStateStream<int> number(0);
  MutableStateStream<std::string> text("");
  MutableStateStream<std::vector<std::string>> read(std::vector<std::string>{});
  MutableStateStream<std::size_t> passes(3);  // the handler of read n returns once this reaches n
  auto scope = Scope::create();
  scope.launch([&] {
    // A signal carries no value: it only says that something changed, and the handler reads the
    // streams itself.
    changeSignals({number.changeSource(), text.changeSource()}).collect([&](const std::monostate&) {
      const auto seen = std::to_string(number.value()) + text.value();
      // update returns the new list, so its size is the number of this read, which the gate below
      // compares with passes.
      const auto count = read.update([&](std::vector<std::string> values) {
                               values.push_back(seen);
                               return values;
                             }).size();
      // With passes at 3 the first three reads return at once and the fourth is held here until
      // the test raises the number.
      passes.asStateStream().waitUntil([&](std::size_t n) { return n >= count; });
    });
  });
  const auto reads = [&](std::size_t count) {
    const auto enough = [&](const std::vector<std::string>& values) { return values.size() >= count; };
    // On a timeout a list with a telling text takes the place of the result, so the comparison
    // fails with a readable message instead of hanging.
    return withTimeoutOrNull(10s, [&] { return read.asStateStream().waitUntil(enough); })
        .value_or(std::vector<std::string>{"timed out"});
  };
  EXPECT_EQ(reads(1), (std::vector<std::string>{"0"}));
  number.set(1);
  // Each read is awaited before the next change, as two changes made close together could share
  // one signal.
  EXPECT_EQ(reads(2).back(), "1");
  text.set("a");
  EXPECT_EQ(reads(3).back(), "1a");

  number.set(2);
  EXPECT_EQ(reads(4).back(), "2a");  // now held inside the handler
  number.set(3);
  text.set("b");
  number.set(4);
  number.set(3);  // undone: still a change heard
  passes.set(100);
  // The four changes made while the handler was held give one signal, and the read after it sees
  // the final state, 3 and b.
  EXPECT_EQ(reads(5).back(), "3b");
  number.set(5);
  // The whole list is compared here, which also shows that no extra read came between the expected
  // ones.
  EXPECT_EQ(reads(6), (std::vector<std::string>{"0", "1", "1a", "2a", "3b", "5b"}));

  scope.cancel();
  scope.join();
  EXPECT_FALSE(scope.isActive());
}

}  // namespace
}  // namespace platform::streams_test
