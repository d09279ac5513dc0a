// Overhead of the job tree and the state stream against the plain standard library.
#include <benchmark/benchmark.h>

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

// Baseline: a std::async task on a fresh thread.
static void BM_StdAsyncBaseline(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::async(std::launch::async, [] { return 1; }).get());
  }
}
BENCHMARK(BM_StdAsyncBaseline)->UseRealTime();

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
