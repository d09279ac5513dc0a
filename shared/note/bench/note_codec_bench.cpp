// Decoding a note of 100 parts (each with a source, a time and a question) against nlohmann's
// plain parse of the same text, the floor of any JSON reader.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "shared/encryption/protocol/space_record_kind.hpp"
#include "shared/note/note_codec.hpp"

namespace vorla::note::note_codec_bench_test {
namespace {

// Builds the text by hand, so neither decoder's own writer shapes the input. The doubled braces
// are fmt's escape for literal ones.
std::string noteText() {
  std::string text =
      R"({"version":5,"text":"Plan the trip","wake_basis":[],"watches":[{"type":"weather","where":{"lat":1,"lon":2}}],)"
      R"("sources":[],"weight":0.5,"size":"full","state":"held","pinned":false,"offer_move_to_family":false,"parts":[)";
  for (int i = 0; i < NoteCodec::MAX_PARTS; ++i) {
    // The first argument puts a comma before every part but the first. Message ids end in i + 1 as
    // twelve hex digits: i = 9 gives 00000000000a.
    text += fmt::format(
        R"({}{{"id":"p{}","text":"Step {} of the plan, with some words to read","when":"2025-03-01T09:30:00Z",)"
        R"("state":"open","sources":[{{"conversation_id":"55555555-5555-4555-8555-555555555555",)"
        R"("message_ids":["66666666-6666-4666-8666-{:012x}"]}}],"ask":["yes","no"]}})",
        i ? "," : "", i, i, i + 1);
  }
  return text + R"(],"event":{"toolkit":"gcal","id":"e1","start":"2025-03-01"}})";
}

// Built once and shared, so both benchmarks read identical text.
const std::string& note() {
  static const std::string text = noteText();
  return text;
}

void BM_DecodeNote(benchmark::State& state) {
  // The bytes are copied before the loop, which keeps the copy out of the timing.
  const platform::Bytes body(note().begin(), note().end());
  space::SpaceRecordMetadata metadata;
  metadata.spaceId = "11111111-1111-4111-8111-111111111111";
  metadata.objectId = "22222222-2222-4222-8222-222222222222";
  metadata.kind = static_cast<std::int32_t>(encryption::SpaceRecordKind::NOTE);
  metadata.revision = 1;
  // One untimed decode proves that the whole note is read, since a partial decode would look
  // faster than it is. The 100 has to equal NoteCodec::MAX_PARTS, which sets how many parts the
  // text holds; after SkipWithError the timed loop does not run.
  NoteRecord check = NoteCodec::shared().decode(metadata, body);
  if (check.excludedContent || check.payload.parts.size() != 100) state.SkipWithError("the note did not read whole");
  for (auto _ : state) benchmark::DoNotOptimize(NoteCodec::shared().decode(metadata, body));
  // Both benchmarks count the text's size per pass, so their bytes per second compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * note().size()));
}
BENCHMARK(BM_DecodeNote)->Unit(benchmark::kMicrosecond);

void BM_NlohmannPlainParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(note()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * note().size()));
}
BENCHMARK(BM_NlohmannPlainParse)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorla::note::note_codec_bench_test
