// Rebuilding a long streamed reply from its events: render (decode, replay, one snapshot)
// against the bare nlohmann parse of the same events JSON, the floor of any reading.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "shared/runner/reply_content.hpp"

namespace vorla::runner::reply_content_bench_test {
namespace {

struct LongReply {
  std::string text;
  std::string eventsJson;
};

// Text deltas of 20 bytes each, as many as fit render's pair limit (text and escaped events
// together at most 1 MiB), then the closing result.
const LongReply& longReply() {
  static const LongReply reply = [] {
    LongReply r;
    const std::string delta = "0123456789abcdefghij";
    const std::string entry = R"({"type":"text_delta","text":")" + delta + R"("},)";
    const std::string closing = R"({"type":"result"}])";
    // Each entry adds its delta to the text and, escaped inside the pair, its 8 quotes twice.
    const std::size_t perEntry = entry.size() + 8 + delta.size();
    const std::size_t entries = (RunnerReplyContent::kMaxBytes - 64 - closing.size() * 2) / perEntry;
    r.eventsJson = "[";
    for (std::size_t i = 0; i < entries; ++i) {
      r.eventsJson += entry;
      r.text += delta;
    }
    r.eventsJson += closing;
    return r;
  }();
  return reply;
}

void BM_RenderLongReply(benchmark::State& state) {
  const auto& reply = longReply();
  for (auto _ : state) {
    auto rendered = RunnerReplyContent::render(reply.text, reply.eventsJson, false);
    if (rendered.excluded) state.SkipWithError("the reply did not render whole");
    benchmark::DoNotOptimize(rendered);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.eventsJson.size()));
  state.counters["events_bytes"] = static_cast<double>(reply.eventsJson.size());
}
BENCHMARK(BM_RenderLongReply)->Unit(benchmark::kMillisecond);

void BM_NlohmannParseOfTheSameEvents(benchmark::State& state) {
  const auto& reply = longReply();
  for (auto _ : state) {
    auto parsed = nlohmann::json::parse(reply.eventsJson);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.eventsJson.size()));
}
BENCHMARK(BM_NlohmannParseOfTheSameEvents)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorla::runner::reply_content_bench_test
