// The read-state document at its bound: merging one new highest mark into 4,096 marks (which
// sorts and cuts back to the bound) and asking isUnseen for the 5,000 rows of a long list,
// against a plain std::stable_sort of the same 4,097 marks (the cost floor of the bound's cut);
// and decoding a document of 4,096 / 32,768 / 65,536 marks against nlohmann's DOM parse of the
// same text (the outside input a damaged or hostile record can hold: the cost must stay linear;
// beyond 16,384 marks the decode is a refusal made as the 16,385th mark is read).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/json/json.hpp"
#include "platform/json/json_error.hpp"
#include "shared/chat/conversation/conversation_read_doc.hpp"

namespace vorla::chat::conversation_read_bench_test {
namespace {

std::string idOf(int i) { return "c5000000-0000-4000-8000-" + std::to_string(100000000000 + i); }

ConversationReadDoc fullDoc() {
  ConversationReadDoc doc{1, 1'767'225'600'000, {}};
  for (int i = 0; i < static_cast<int>(ConversationReadDoc::MAX_MARKS); ++i) {
    doc.seen.put(idOf(i), (i * 7919) % 100000);
  }
  return doc;
}

void BM_MergedMarksAtTheBound(benchmark::State& state) {
  const ConversationReadDoc doc = fullDoc();
  const ReadMarks mark{{idOf(999999), 1'000'000}};
  for (auto _ : state) {
    ConversationReadDoc merged = doc.mergedMarks(mark);
    benchmark::DoNotOptimize(merged);
  }
}
BENCHMARK(BM_MergedMarksAtTheBound);

void BM_StableSortOfTheSameMarks(benchmark::State& state) {
  const ConversationReadDoc doc = fullDoc();
  std::vector<std::pair<std::string, std::int64_t>> marks(doc.seen.begin(), doc.seen.end());
  marks.emplace_back(idOf(999999), 1'000'000);
  for (auto _ : state) {
    auto sorted = marks;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    benchmark::DoNotOptimize(sorted);
  }
}
BENCHMARK(BM_StableSortOfTheSameMarks);

void BM_IsUnseenOverFiveThousandRows(benchmark::State& state) {
  const ConversationReadDoc doc = fullDoc();
  std::vector<std::pair<std::string, std::int64_t>> rows;
  for (int i = 0; i < 5000; ++i) rows.emplace_back(idOf(i), (i * 31) % 100000);
  for (auto _ : state) {
    int unseen = 0;
    for (const auto& [id, revision] : rows) unseen += doc.isUnseen(id, revision, 1'767'225'600'000 + revision) ? 1 : 0;
    benchmark::DoNotOptimize(unseen);
  }
}
BENCHMARK(BM_IsUnseenOverFiveThousandRows);

platform::Bytes documentOf(std::int64_t marks) {
  ConversationReadDoc doc{1, 1'767'225'600'000, {}};
  for (int i = 0; i < marks; ++i) doc.seen.put(idOf(i), (i * 7919) % 100000);
  return ConversationReadCodec::encode(doc);
}

void BM_DecodeMarks(benchmark::State& state) {
  const platform::Bytes text = documentOf(state.range(0));
  for (auto _ : state) {
    // Beyond the most marks a document may hold, the decode is a refusal: its cost is measured.
    try {
      auto doc = ConversationReadCodec::decode(text);
      benchmark::DoNotOptimize(doc);
    } catch (const platform::JsonError& refused) {
      benchmark::DoNotOptimize(refused);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeMarks)->Arg(4096)->Arg(32768)->Arg(65536)->Unit(benchmark::kMicrosecond);

// nlohmann's DOM parse (its objects in a std::map) of the same text, with no reading of the fields.
void BM_NlohmannDomParse(benchmark::State& state) {
  const platform::Bytes text = documentOf(state.range(0));
  for (auto _ : state) {
    auto value = platform::Json::parse(text.begin(), text.end());
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NlohmannDomParse)->Arg(4096)->Arg(32768)->Arg(65536)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorla::chat::conversation_read_bench_test
