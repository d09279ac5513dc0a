// The seen revisions' stored form for 5,000 notes, written and read back, against nlohmann's own
// dump and parse of the same map: the floor of any JSON text round trip.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "shared/note/note_seen_store.hpp"

namespace vorla::note::note_seen_store_bench_test {
namespace {

const SeenRevisions& revisions() {
  static const SeenRevisions map = [] {
    SeenRevisions out;
    for (int n = 0; n < 5000; ++n) {
      const char* space = n % 4 == 0 ? "c1111111-1111-4111-8111-111111111111" : "b1111111-1111-4111-8111-111111111111";
      out.emplace(fmt::format("{}/d0000000-0000-4000-8000-{:012x}", space, n), 1 + (n * 7919) % 100000);
    }
    return out;
  }();
  return map;
}

void BM_SeenRevisionsRoundTrip(benchmark::State& state) {
  if (decodeSeenRevisions(encodeSeenRevisions(revisions())) != revisions()) {
    state.SkipWithError("the map did not read back whole");
  }
  for (auto _ : state) {
    const std::string text = encodeSeenRevisions(revisions());
    benchmark::DoNotOptimize(decodeSeenRevisions(text));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * revisions().size()));
}
BENCHMARK(BM_SeenRevisionsRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_NlohmannMapRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    const std::string text = nlohmann::json(revisions()).dump();
    benchmark::DoNotOptimize(nlohmann::json::parse(text).get<SeenRevisions>());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * revisions().size()));
}
BENCHMARK(BM_NlohmannMapRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorla::note::note_seen_store_bench_test
