// A streamed reply against the whole preparation of its final text: the stream's cost should
// grow linearly with the reply and stay within about three whole pipelines; preparing every
// prefix anew (what the stream avoids) grows with the square. And a piece that is slow to
// parse, through the stream (plain beyond the budget) and handed to the parser directly.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "app/markdown/markdown_stream.hpp"

namespace {

using vorla::app::MarkdownPreparation;

std::string reply(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    text += "## Part " + std::to_string(i) + "\n\nA paragraph with *emphasis*, `code` and [S1](https://www.site" +
            std::to_string(i % 7) + ".com/p) about ~5~ things, see www.example.org.\nIt goes on for a second line.\n\n";
    if (i % 5 == 0) text += "- one\n- two\n  - nested\n\n";
    if (i % 7 == 0) text += "```cpp\nint x = " + std::to_string(i) + ";\n```\n\n";
    if (i % 11 == 0) text += "| a | b |\n|---|---|\n| 1 | 2 |\n\n";
    if (i % 13 == 0) text += "> quoted\nlazy\n\n";
  }
  text.resize(size);
  return text;
}

constexpr std::size_t kChunk = 20;

void BM_StreamInChunks(benchmark::State& state) {
  const std::string text = reply(static_cast<std::size_t>(state.range(0)) * 1024);
  for (auto _ : state) {
    vorla::app::MarkdownStream stream(MarkdownPreparation::chat);
    for (std::size_t end = kChunk; end < text.size() + kChunk; end += kChunk) {
      benchmark::DoNotOptimize(stream.update(std::string_view(text).substr(0, end)));
    }
    benchmark::DoNotOptimize(stream.complete());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StreamInChunks)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_WholePipeline(benchmark::State& state) {
  const std::string text = reply(static_cast<std::size_t>(state.range(0)) * 1024);
  for (auto _ : state) benchmark::DoNotOptimize(vorla::app::markdownDocument(text, MarkdownPreparation::chat));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WholePipeline)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// The whole pipeline over every prefix, as without a stream.
void BM_WholePipelinePerPrefix(benchmark::State& state) {
  const std::string text = reply(static_cast<std::size_t>(state.range(0)) * 1024);
  for (auto _ : state) {
    for (std::size_t end = kChunk; end < text.size() + kChunk; end += kChunk) {
      benchmark::DoNotOptimize(vorla::app::markdownDocument(std::string_view(text).substr(0, end), MarkdownPreparation::chat));
    }
  }
}
BENCHMARK(BM_WholePipelinePerPrefix)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string pathological() {
  std::string text;
  while (text.size() + 6 <= 64 * 1024) text += "![[]()";
  return text;
}

void BM_PathologicalPieceStreamed(benchmark::State& state) {
  const std::string text = pathological();
  for (auto _ : state) {
    vorla::app::MarkdownStream stream(MarkdownPreparation::chat);
    for (std::size_t end = kChunk; end < text.size() + kChunk; end += kChunk) {
      benchmark::DoNotOptimize(stream.update(std::string_view(text).substr(0, end)));
    }
    benchmark::DoNotOptimize(stream.complete());
  }
}
BENCHMARK(BM_PathologicalPieceStreamed)->Unit(benchmark::kMillisecond);

void BM_PathologicalPieceParsedDirectly(benchmark::State& state) {
  const std::string text = pathological();
  for (auto _ : state) benchmark::DoNotOptimize(platform::parseMarkdown(text));
}
BENCHMARK(BM_PathologicalPieceParsedDirectly)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
