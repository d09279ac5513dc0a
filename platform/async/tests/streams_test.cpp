#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/async/async.hpp"
#include "test_support.hpp"

using namespace platform;
using namespace std::chrono_literals;

TEST(StateStreamTest, EqualValueIsNotDeliveredAgainAndSubscriptionEnds) {
  auto main = std::make_shared<ManualDispatcher>();
  MutableStateStream<int> state(1);
  std::vector<int> seen;
  auto subscription = state.subscribe(main, [&](const int& v) { seen.push_back(v); });
  main->drain();
  EXPECT_FALSE(state.set(1));
  main->drain();
  EXPECT_TRUE(state.set(2));
  main->drain();
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));

  state.set(3);  // queued for delivery, then the subscription ends before it runs
  subscription.cancel();
  main->drain();
  state.set(4);
  main->drain();
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(StateStreamTest, SlowSubscriberSeesTheLatestValue) {
  auto main = std::make_shared<ManualDispatcher>();
  MutableStateStream<int> state(0);
  std::vector<int> seen;
  auto subscription = state.subscribe(main, [&](const int& v) { seen.push_back(v); });
  for (int i = 1; i <= 100; ++i) state.set(i);
  main->drain();
  EXPECT_EQ(seen, (std::vector<int>{100}));
}

TEST(StateStreamTest, ConcurrentUpdatesLoseNothing) {
  MutableStateStream<long> counter(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) counter.update([](long v) { return v + 1; });
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter.value(), 80000);
}

TEST(StateStreamTest, CompareAndSetAndIdentityStreams) {
  MutableStateStream<int> state(1);
  EXPECT_FALSE(state.compareAndSet(2, 3));
  EXPECT_TRUE(state.compareAndSet(1, 3));
  EXPECT_EQ(state.value(), 3);

  auto a = std::make_shared<const std::string>("x");
  auto b = std::make_shared<const std::string>("x");
  MutableStateStream<std::shared_ptr<const std::string>> identity(a);
  EXPECT_TRUE(identity.set(b)) << "a new object equal in value is a change";
  EXPECT_FALSE(identity.set(b));
}

TEST(StateStreamTest, WaitUntilReturnsAtOnceWhenAlreadySatisfied) {
  MutableStateStream<int> state(5);
  EXPECT_EQ(state.waitUntil([](int v) { return v == 5; }), 5);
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
  MutableSharedStream<int> events(2);
  events.emit(1);
  events.emit(2);
  events.emit(3);
  EXPECT_EQ(events.replayCache(), (std::vector<int>{2, 3}));
  EXPECT_EQ(toList(take(events.asFlow(), 2)), (std::vector<int>{2, 3}));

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
  dropping.awaitSubscribers(1);
  EXPECT_TRUE(dropping.tryEmit(1));
  took.waitUntil([](int v) { return v == 1; });  // the collector is busy with 1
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
  for (int i = 0; i < 100; ++i) events.emit(i);
  ASSERT_TRUE(asynctest::eventually([&] {
    std::lock_guard g(seenMutex);
    return seen.size() == 100;
  }));
  scope.cancel();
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
  EXPECT_EQ(rendezvous.receiveCatching(), std::nullopt);
  EXPECT_THROW(rendezvous.receive(), ClosedReceiveChannelError);
  EXPECT_THROW(rendezvous.send(3), ClosedSendChannelError);

  Channel<int> buffered(2);
  EXPECT_TRUE(buffered.trySend(1));
  EXPECT_TRUE(buffered.trySend(2));
  EXPECT_FALSE(buffered.trySend(3));
  buffered.close();
  EXPECT_EQ(toList(buffered.receiveAsFlow()), (std::vector<int>{1, 2}));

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
    sending.set(true);
    channel.send(9);
  });
  sending.waitUntil([](bool v) { return v; });
  sender->cancelAndJoin();
  EXPECT_EQ(channel.tryReceive(), std::nullopt);
}
