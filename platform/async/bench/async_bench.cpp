// Overhead of the job tree, the pools and the state stream against plain counterparts.
#include <benchmark/benchmark.h>

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <condition_variable>
#include <future>
#include <mutex>

#include "platform/async/async.hpp"

using namespace platform;

static void BM_LaunchJoin(benchmark::State& state) {
  auto scope = Scope::create();
  for (auto _ : state) {
    auto job = scope.launch([] {});
    job->join();
  }
  scope.cancel();
}
BENCHMARK(BM_LaunchJoin)->UseRealTime();

static void BM_AsyncAwait(benchmark::State& state) {
  auto scope = Scope::create();
  for (auto _ : state) {
    benchmark::DoNotOptimize(scope.async([] { return 1; }).await());
  }
  scope.cancel();
}
BENCHMARK(BM_AsyncAwait)->UseRealTime();

// Baseline: a post to a plain Boost.Asio thread pool, waited for on a future.
static void BM_AsioPoolPostAndWaitBaseline(benchmark::State& state) {
  boost::asio::thread_pool pool;
  for (auto _ : state) {
    std::promise<void> done;
    boost::asio::post(pool, [&] { done.set_value(); });
    done.get_future().wait();
  }
  pool.join();
}
BENCHMARK(BM_AsioPoolPostAndWaitBaseline)->UseRealTime();

// Baseline: a std::async task on a fresh thread.
static void BM_StdAsyncBaseline(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::async(std::launch::async, [] { return 1; }).get());
  }
}
BENCHMARK(BM_StdAsyncBaseline)->UseRealTime();

// 10,000 tiny tasks dispatched at once on a fresh pool sized like Default; reports the most
// threads the pool had.
static void BM_BurstOfTinyTasks(benchmark::State& state) {
  std::size_t peak = 0;
  for (auto _ : state) {
    ElasticPool pool("burst", ElasticPool::Options::forComputation());
    std::mutex mutex;
    std::condition_variable finished;
    int left = 10000;
    for (int i = 0; i < 10000; ++i) {
      pool.dispatch([&] {
        std::lock_guard lock(mutex);
        if (--left == 0) finished.notify_all();
      });
    }
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return left == 0; });
    peak = std::max(peak, pool.peakThreadCount());
  }
  state.counters["peak_threads"] = static_cast<double>(peak);
}
BENCHMARK(BM_BurstOfTinyTasks)->UseRealTime()->Unit(benchmark::kMillisecond);

// A timed wait (schedule and cancel a timer) while many other timers are pending.
static void BM_TimedWaitAmongPendingTimers(benchmark::State& state) {
  auto clock = systemTimerClock();
  std::vector<std::uint64_t> pending;
  auto far = clock->now() + std::chrono::hours(1);
  for (int i = 0; i < state.range(0); ++i) pending.push_back(clock->schedule(far, [] {}));
  for (auto _ : state) {
    auto id = clock->schedule(clock->now() + std::chrono::seconds(10), [] {});
    clock->cancelTimer(id);
  }
  for (auto id : pending) clock->cancelTimer(id);
}
BENCHMARK(BM_TimedWaitAmongPendingTimers)->Arg(10)->Arg(10000);

static MutableStateStream<long>& sharedCounter() {
  static MutableStateStream<long> counter(0);
  return counter;
}

static void BM_StateStreamUpdateContended(benchmark::State& state) {
  auto& counter = sharedCounter();
  for (auto _ : state) {
    counter.update([](long v) { return v + 1; });
  }
}
BENCHMARK(BM_StateStreamUpdateContended)->ThreadRange(1, 8)->UseRealTime();

// Baseline: the same increment under a plain std::mutex.
static void BM_StdMutexIncrementContended(benchmark::State& state) {
  static std::mutex mutex;
  static long value = 0;
  for (auto _ : state) {
    std::lock_guard lock(mutex);
    benchmark::DoNotOptimize(++value);
  }
}
BENCHMARK(BM_StdMutexIncrementContended)->ThreadRange(1, 8)->UseRealTime();
