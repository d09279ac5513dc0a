// Decoding and accepting a conversation root of about 1 MiB (message ids and turns) against
// nlohmann's plain parse of the same text, the floor of any JSON reader.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "shared/space/conversation_acceptance.hpp"

namespace vorla::space::conversation_root_bench_test {
namespace {

constexpr const char* kAccount = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr const char* kPersonal = "bbbbbbbb-0000-4000-8000-000000000001";
constexpr const char* kFamily = "cccccccc-0000-4000-8000-000000000001";
constexpr const char* kConversation = "dddddddd-0000-4000-8000-000000000001";

// Both numbers are printed in hex and zero-padded, so different n give different ids:
// id(0x11111111, 10) ends in 00000000000a.
std::string id(int prefix, int n) { return fmt::format("{:08x}-0000-4000-8000-{:012x}", prefix, n); }

// Writes the JSON by hand; doubled braces in the format strings come out as single ones. Each
// message id takes 39 characters with its quotes and comma, so 8,000 of them make about 312 KB,
// and the turns supply most of the rest.
std::string rootText() {
  constexpr int kMessages = 8'000;
  constexpr int kTurns = 4'000;
  std::string text = fmt::format(
      R"({{"version":2,"id":"{}","audience":{{"kind":"personal","account_id":"{}"}},"family_id":"{}","revision":{},)"
      R"("message_ids":[)",
      kConversation, kAccount, kFamily, kTurns);
  for (int i = 0; i < kMessages; ++i) text += fmt::format(R"({}"{}")", i ? "," : "", id(0x11111111, i + 1));
  text += R"(],"turns":{)";
  for (int i = 0; i < kTurns; ++i) {
    // Turn i carries i + 1 in its three numbers, so the last one reaches 4,000, the revision given
    // to the root itself.
    text += fmt::format(
        R"({}"{}":{{"author_id":"{}","grant_revision":{},"generation":{},"status":"published","revision":{}}})",
        i ? "," : "", id(0x22222222, i + 1), kAccount, i + 1, i + 1, i + 1);
  }
  return text + R"(},"created_at_ms":1700000000000,"last_activity_at_ms":1700000100000})";
}

// Built on the first call and then kept, so the benchmarks all read the same text.
const std::string& root() {
  static const std::string text = rootText();
  return text;
}

void BM_DecodeAndAcceptRoot(benchmark::State& state) {
  // Copied before the loop, which leaves acceptRoot alone to be timed.
  const platform::Bytes plaintext(root().begin(), root().end());
  const ConversationHistoryAccess access{kAccount, kPersonal, kFamily};
  // Fits the text above: the personal space for a personal audience, and the same conversation id.
  const SpaceRecordMetadata record{kPersonal, kConversation, 1, std::nullopt, 1, 4'001, kAccount, kAccount};
  for (auto _ : state) benchmark::DoNotOptimize(acceptRoot(access, record, plaintext));
  // Counts the text's bytes once per pass, so the benchmarks' rates can be compared directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * root().size()));
}
BENCHMARK(BM_DecodeAndAcceptRoot)->Unit(benchmark::kMillisecond);

void BM_NlohmannPlainParse(benchmark::State& state) {
  // The parsed tree is a temporary, so freeing it is part of each pass.
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(root()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * root().size()));
}
BENCHMARK(BM_NlohmannPlainParse)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorla::space::conversation_root_bench_test

namespace vorla::space::conversation_root_bench_test {
namespace {

// The depth-bounded strict parse alone (ordered members, duplicates refused), to separate it
// from the record's decoding and checks.
void BM_WireParseOnly(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(runner::parseWireJson(root()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * root().size()));
}
BENCHMARK(BM_WireParseOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorla::space::conversation_root_bench_test
