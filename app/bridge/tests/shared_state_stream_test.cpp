#include "app/bridge/shared_state_stream.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/async.hpp"
#include "platform/log/system_log.hpp"

namespace vorla::app::shared_state_stream_test {
namespace {

using platform::LogLevel;
using platform::LogRecord;

// The test's thread is the main thread; the log goes to a capture.
struct BridgeTest : ::testing::Test {
  std::shared_ptr<platform::ManualDispatcher> main = std::make_shared<platform::ManualDispatcher>();
  std::shared_ptr<platform::CapturingLogSink> log = std::make_shared<platform::CapturingLogSink>();
  platform::ScopedLogSink scopedLog{log};
  std::vector<std::string> calls;
};

TEST_F(BridgeTest, TheCurrentValueComesFirstAndAChangeMadeInTheHandlerAfterItReturns) {
  platform::MutableStateStream<int> state(1);
  auto observation = sharedStateStream<int>(
      state.asStateStream(),
      [&](const int& value) {
        calls.push_back("begin " + std::to_string(value));
        if (value == 1) state.set(2);
        calls.push_back("end " + std::to_string(value));
      },
      [&] { calls.push_back("onEnd"); }, main);
  ASSERT_TRUE(main->drainUntil([&] { return calls.size() >= 4; }));
  EXPECT_EQ(calls, (std::vector<std::string>{"begin 1", "end 1", "begin 2", "end 2"}));
  EXPECT_TRUE(observation.isActive());
  EXPECT_TRUE(log->records().empty());
}

TEST_F(BridgeTest, AnAbsentValueOfAnOptionalStreamArrivesAsAbsent) {
  platform::MutableStateStream<std::optional<std::string>> state(std::string("draft"));
  std::vector<std::optional<std::string>> values;
  auto observation = sharedStateStream<std::optional<std::string>>(
      state.asStateStream(), [&](const std::optional<std::string>& value) { values.push_back(value); }, {}, main);
  ASSERT_TRUE(main->drainUntil([&] { return values.size() == 1; }));
  state.set(std::nullopt);
  ASSERT_TRUE(main->drainUntil([&] { return values.size() == 2; }));
  EXPECT_EQ(values, (std::vector<std::optional<std::string>>{std::string("draft"), std::nullopt}));
}

TEST_F(BridgeTest, AFailedStreamDeliversItsValuesThenEndsWithOneFixedLogLine) {
  platform::Flow<int> flow([](const platform::Flow<int>::Emit& emit) {
    emit(1);
    emit(2);
    throw std::runtime_error("secret");
  });
  auto observation = sharedStateStream<int>(
      std::move(flow), [&](const int& value) { calls.push_back(std::to_string(value)); },
      [&] { calls.push_back("onEnd"); }, main);
  ASSERT_TRUE(main->drainUntil([&] { return !calls.empty() && calls.back() == "onEnd"; }));
  main->drain();
  EXPECT_EQ(calls, (std::vector<std::string>{"1", "2", "onEnd"}));
  EXPECT_EQ(log->records(), (std::vector<LogRecord>{{"ai.vorlaapp.vorla", "FlowObservation", LogLevel::error,
                                                     "Shared state observation failed"}}));
  for (const auto& record : log->records()) {
    EXPECT_EQ((record.subsystem + record.category + record.message).find("secret"), std::string::npos);
  }
  EXPECT_FALSE(observation.isActive());
}

TEST_F(BridgeTest, WatchingAnEmptyStreamOnlyCompletes) {
  bool completed = false;
  auto subscription = lumar::watchLumarFlow<int>(
      platform::emptyFlow<int>(), [&](const int&) { calls.push_back("each"); },
      [&](std::exception_ptr) { calls.push_back("error"); },
      [&] {
        completed = true;
        calls.push_back("complete");
      },
      main);
  ASSERT_TRUE(main->drainUntil([&] { return completed; }));
  main->drain();
  EXPECT_EQ(calls, (std::vector<std::string>{"complete"}));
}

// An owner whose members the callbacks touch, as a view model's would.
struct Owner {
  std::vector<int> values;
  int ends = 0;
  SharedStateObservation observation;
};

TEST_F(BridgeTest, DestroyingTheObservationMidStreamDeliversAndLogsNothingMore) {
  platform::MutableStateStream<int> state(1);
  auto owner = std::make_unique<Owner>();
  owner->observation = sharedStateStream<int>(
      state.asStateStream(), [o = owner.get()](const int& value) { o->values.push_back(value); },
      [o = owner.get()] { ++o->ends; }, main);
  ASSERT_TRUE(main->drainUntil([&] { return owner->values.size() == 1; }));
  state.set(2);
  ASSERT_TRUE(main->awaitTask());  // the value 2 is on its way to the main thread
  std::vector<int> seen = owner->values;
  owner.reset();  // with the value still queued
  state.set(3);
  main->drain();
  EXPECT_EQ(seen, std::vector<int>{1});
  EXPECT_TRUE(log->records().empty());
}

TEST_F(BridgeTest, AFlowThatEndsAfterItsOwnerIsGoneNeverReachesTheOwner) {
  std::latch ownerGone(1);
  std::latch emitted(1);
  platform::Flow<int> flow([&](const platform::Flow<int>::Emit& emit) {
    emit(1);
    emitted.count_down();
    ownerGone.wait();
    throw std::runtime_error("secret");  // would be logged and end the owner, were it still there
  });
  auto owner = std::make_unique<Owner>();
  owner->observation = sharedStateStream<int>(
      std::move(flow), [o = owner.get()](const int& value) { o->values.push_back(value); },
      [o = owner.get()] { ++o->ends; }, main);
  emitted.wait();
  // Destroying the observation cancels and waits for the collecting task; let the flow go on
  // from another thread so that it fails after the cancel.
  std::thread release([&] { ownerGone.count_down(); });
  owner.reset();
  release.join();
  main->drain();
  EXPECT_TRUE(log->records().empty());
}


// A state set on the main thread and, straight after, twice from a worker (an answer that
// comes at once): whatever the bridge merges on the way, the observer ends on the last state,
// for a value kept behind the stream's lock and for one it reads without it.
template <class T>
void observerEndsOnTheLastState(const std::shared_ptr<platform::ManualDispatcher>& main, T start,
                                const std::function<T(int)>& nth) {
  auto immediate = std::make_shared<platform::ImmediateMainDispatcher>(main);
  for (int round = 0; round < 200; ++round) {
    platform::MutableStateStream<T> state(start);
    std::vector<T> seen;
    auto observation =
        sharedStateStream<T>(state.asStateStream(), [&](const T& value) { seen.push_back(value); }, {}, immediate);
    ASSERT_TRUE(main->drainUntil([&] { return !seen.empty(); }));
    state.set(nth(3 * round + 1));
    std::thread worker([&] {
      state.set(nth(3 * round + 2));
      state.set(nth(3 * round + 3));
    });
    worker.join();
    const T last = nth(3 * round + 3);
    ASSERT_TRUE(main->drainUntil([&] { return seen.back() == last; })) << "round " << round;
    observation.cancel();
    main->drain();
    EXPECT_EQ(seen.back(), last) << "round " << round;
  }
}

using BridgeThreads = BridgeTest;

TEST_F(BridgeThreads, StatesSetFromTheMainThreadAndAWorkerBackToBackEndOnTheLast) {
  observerEndsOnTheLastState<int>(main, 0, [](int n) { return n; });
  observerEndsOnTheLastState<std::string>(main, "start", [](int n) { return "state " + std::to_string(n); });
}

// The main thread's queue, whose next post can be held: the collector posting a value then waits
// until let go, as one does that the machine leaves unscheduled for a while.
class HeldMain final : public platform::MainDispatcher {
 public:
  void dispatch(Task task) override {
    // Whether this post is held is settled as it is queued: a post whose task has already run
    // is never the one held.
    std::unique_lock lock(mutex_);
    const bool hold = std::exchange(holdNext_, false);
    queue->dispatch(std::move(task));
    if (!hold) return;
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
  }
  bool isMainThread() const override { return queue->isMainThread(); }
  void holdNext() {
    std::lock_guard lock(mutex_);
    holdNext_ = true;
  }
  // Blocks (at most 10 s) until a post is held.
  bool awaitHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }

  std::shared_ptr<platform::ManualDispatcher> queue = std::make_shared<platform::ManualDispatcher>();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holdNext_ = false;
  bool held_ = false;
};

// A follower of a state stream hears the latest state after every change, also after a change
// undone before its turn, by each way the user interface follows a stream. The code page drops
// from the verifier a failure it has shown; its own write and the next attempt failing alike
// both came before the collector's next look, which found the value it had given last and gave
// nothing: the second failure was never shown.
TEST_F(BridgeThreads, AFollowerHearsAChangeUndoneBeforeItsTurn) {
  enum class Meanwhile { aChangeAndItsUndo, theFollowersOwnWriteThenTheSameAgain };
  using Follow = std::function<std::shared_ptr<void>(const platform::StateStream<int>&, std::function<void(const int&)>,
                                                     std::shared_ptr<platform::MainDispatcher>)>;
  const std::pair<const char*, Follow> followers[] = {
      {"lumar::subscribeToFlow",
       [](const platform::StateStream<int>& stream, std::function<void(const int&)> onValue,
          std::shared_ptr<platform::MainDispatcher> main) -> std::shared_ptr<void> {
         return std::make_shared<lumar::FlowSubscription>(lumar::subscribeToFlow<int>(
             stream, std::move(onValue), [](std::exception_ptr) {}, [] {}, std::move(main)));
       }},
      {"sharedStateStream",
       [](const platform::StateStream<int>& stream, std::function<void(const int&)> onValue,
          std::shared_ptr<platform::MainDispatcher> main) -> std::shared_ptr<void> {
         return std::make_shared<SharedStateObservation>(sharedStateStream<int>(stream, std::move(onValue), {}, main));
       }},
  };
  for (const auto& [name, follow] : followers) {
    for (Meanwhile meanwhile : {Meanwhile::aChangeAndItsUndo, Meanwhile::theFollowersOwnWriteThenTheSameAgain}) {
      SCOPED_TRACE(std::string(name) + (meanwhile == Meanwhile::aChangeAndItsUndo ? ", a change and its undo"
                                                                                  : ", its own write, then the same again"));
      auto main = std::make_shared<HeldMain>();
      platform::MutableStateStream<int> state(1);
      std::vector<int> seen;
      bool wroteBack = false;
      auto following = follow(
          state.asStateStream(),
          [&](const int& value) {
            seen.push_back(value);
            // The follower's own write on the value it acts on (an error shown, dropped).
            if (meanwhile == Meanwhile::theFollowersOwnWriteThenTheSameAgain && value == 2 && !wroteBack) {
              wroteBack = true;
              state.set(3);
            }
          },
          main);
      ASSERT_TRUE(main->queue->drainUntil([&] { return seen.size() == 1; }));
      main->holdNext();
      state.set(2);
      ASSERT_TRUE(main->awaitHeld());
      if (meanwhile == Meanwhile::aChangeAndItsUndo) {
        state.set(3);
        state.set(2);
      } else {
        ASSERT_TRUE(main->queue->drainUntil([&] { return wroteBack; }));
        std::thread([&] { state.set(2); }).join();  // the next attempt, failing alike
      }
      main->release();
      EXPECT_TRUE(main->queue->drainUntil([&] { return seen.size() >= 3 && seen.back() == 2; },
                                          std::chrono::seconds(5)))
          << "heard " << ::testing::PrintToString(seen);
      following.reset();
      main->queue->drain();
    }
  }
}

}  // namespace
}  // namespace vorla::app::shared_state_stream_test
