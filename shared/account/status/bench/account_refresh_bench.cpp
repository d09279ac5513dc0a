// 10,000 authority events through the hub into the account refresh with one follower, against
// the hub handing the same events to a plain collector. Each round ends with a LISTS event,
// which both sides wait for; the hub drops the oldest events of a lagging collector alike.

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "platform/async/flow.hpp"
#include "platform/async/scope.hpp"
#include "shared/account/status/account_refresh.hpp"

namespace vorla::account::account_refresh_bench_test {
namespace {

using space::AuthorityEventKind;
constexpr int kEvents = 10'000;

space::AuthorityEvent changed(AuthorityEventKind kind, int revision) {
  return {space::authority_event::Changed{"acc", "space", kind, revision}};
}

// Publishes 9,999 DEVICES events and then one LISTS event. LISTS must be last: nothing newer
// follows it in the round, so it cannot be the one pushed out of a lagging collector's buffer.
void publishRound(space::AuthorityEventHub& hub) {
  for (int i = 0; i < kEvents - 1; ++i) hub.publish(changed(AuthorityEventKind::DEVICES, i));
  hub.publish(changed(AuthorityEventKind::LISTS, kEvents));
}

// The acquire load pairs with the release increments in the callbacks. Waiting here also keeps two
// rounds from overlapping.
void awaitRound(const std::atomic<int>& rounds, int round) {
  while (rounds.load(std::memory_order_acquire) < round) std::this_thread::yield();
}

void BM_AccountRefreshFollower(benchmark::State& state) {
  auto scope = platform::Scope::create();
  space::AuthorityEventHub hub(64);
  std::atomic<int> rounds{0};
  {
    // The inner block destroys the refresh before the scope is cancelled and joined, and before
    // the hub and the counter it refers to go away.
    AccountRefresh refresh([] { return std::optional<std::string>("acc"); }, &hub, scope,
                           platform::systemTimerClock(), [](std::exception_ptr) {}, AccountRefresh::JOINED_COVERS);
    refresh.follow({RefreshStep::REPOS, true, {AuthorityEventKind::DEVICES, AuthorityEventKind::LISTS}, {}},
                   [&](const std::string&, const RefreshCause& cause) {
                     // A cause carries a set of kinds, so LISTS may arrive together with DEVICES.
                     // Two LISTS in one cause would count once, which cannot happen here as a new
                     // round waits for the last one.
                     if (std::get<refresh_cause::Changed>(cause).kinds.count(AuthorityEventKind::LISTS)) {
                       rounds.fetch_add(1, std::memory_order_release);
                     }
                   });
    // An event published before the subscription could be missed, and a missed LISTS would leave
    // awaitRound spinning forever.
    hub.awaitSubscribers(1);
    int round = 0;
    for (auto _ : state) {
      publishRound(hub);
      awaitRound(rounds, ++round);
    }
  }
  scope.cancel();
  scope.join();
  // Counts published events, not delivered ones: 3 iterations give 30,000 items even if some were
  // dropped.
  state.SetItemsProcessed(state.iterations() * kEvents);
}
// The work runs on other threads while this one waits, so wall time is the figure to measure.
BENCHMARK(BM_AccountRefreshFollower)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainCollector(benchmark::State& state) {
  auto scope = platform::Scope::create();
  space::AuthorityEventHub hub(64);
  std::atomic<int> rounds{0};
  std::atomic<long> seen{0};
  scope.launch([&] {
    platform::collect(hub.events(), [&](const space::AuthorityEvent& event) {
      // Relaxed is enough, as no other data is handed over through this counter.
      seen.fetch_add(1, std::memory_order_relaxed);
      if (std::get<space::authority_event::Changed>(event.value).kind == AuthorityEventKind::LISTS) {
        rounds.fetch_add(1, std::memory_order_release);
      }
    });
  });
  hub.awaitSubscribers(1);
  int round = 0;
  for (auto _ : state) {
    publishRound(hub);
    awaitRound(rounds, ++round);
  }
  // The collector holds references to the hub and the counters, so it has to be joined before this
  // function returns.
  scope.cancel();
  scope.join();
  state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_PlainCollector)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vorla::account::account_refresh_bench_test
