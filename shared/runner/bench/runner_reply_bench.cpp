// Decoding cost of runner replies: a lenient kind is read once, an exact kind twice; the raw
// strict parse of the same text is the floor.

#include <benchmark/benchmark.h>

#include "platform/json/strict_parse.hpp"
#include "shared/runner/runner_reply.hpp"

namespace vorla::runner::runner_reply_bench_test {
namespace {

std::string snapshotReply(int messages) {
  std::string text = R"({"kind":"snapshot","snapshot":{"conversation_id":"c","audience":{"kind":"personal","account_id":"a"},)"
                     R"("revision":1,"message_offset":0,"next_message_offset":1,"has_more":false,"messages":[)";
  for (int i = 0; i < messages; ++i) {
    if (i) text += ",";
    text += R"({"turn_id":"t","author_id":"a","assistant":false,"text":"a message of moderate length for the page"})";
  }
  return text + R"(],"turns":[]}})";
}

std::string trustReply(int heads) {
  std::string text = R"({"kind":"trust","status":"anchored","heads":[)";
  for (int i = 0; i < heads; ++i) {
    if (i) text += ",";
    text += R"({"list_kind":1,"list_id":"00112233-4455-6677-8899-aabbccddeeff","incarnation":1,"seq":2,"hash":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"})";
  }
  return text + "]}";
}

void BM_DecodeLenientSnapshot(benchmark::State& state) {
  std::string text = snapshotReply(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(decodeRunnerReply(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeLenientSnapshot)->Arg(10)->Arg(200);

void BM_ParseOnlySnapshot(benchmark::State& state) {
  std::string text = snapshotReply(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(platform::parseStrict(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseOnlySnapshot)->Arg(10)->Arg(200);

void BM_DecodeExactTrust(benchmark::State& state) {
  std::string text = trustReply(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(decodeRunnerReply(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeExactTrust)->Arg(16);

}  // namespace
}  // namespace vorla::runner::runner_reply_bench_test
