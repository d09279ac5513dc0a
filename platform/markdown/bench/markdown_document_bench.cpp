// The worst tables for the parser: a wide header over many one-cell rows, which it pads to the
// header's width. Reports the time of one parse and the process's peak resident size after it.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "platform/markdown/markdown_document.hpp"
#include "platform/markdown/tests/wide_table.hpp"

namespace {

using platform::testing_support::wideTable;

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ParseWideTable(benchmark::State& state) {
  const std::string text = wideTable(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(platform::parseMarkdown(text));
  state.counters["peak_MB"] = peakMegabytes();
}
// 200 columns over 64 KB and 1,000 columns over 32 KB.
BENCHMARK(BM_ParseWideTable)->Args({200, 65534})->Args({1000, 32 * 1024})->Unit(benchmark::kMillisecond)->Iterations(1);

// The baseline: an ordinary table of 20 columns over 500 rows.
void BM_ParseOrdinaryTable(benchmark::State& state) {
  std::string text = "|";
  for (int c = 0; c < 20; ++c) text += " h |";
  text += "\n|";
  for (int c = 0; c < 20; ++c) text += "---|";
  text += "\n";
  for (int r = 0; r < 500; ++r) {
    text += "|";
    for (int c = 0; c < 20; ++c) text += " 12 |";
    text += "\n";
  }
  for (auto _ : state) benchmark::DoNotOptimize(platform::parseMarkdown(text));
}
BENCHMARK(BM_ParseOrdinaryTable)->Unit(benchmark::kMillisecond);

}  // namespace
