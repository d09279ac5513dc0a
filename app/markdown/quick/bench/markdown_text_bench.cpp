// The Markdown view's costs against the libraries under it, on one 200 KB reply:
// - streaming: the reply in 20-byte requests through the view's parse path (requests, coalesced
//   parses on the Default pool, segments, renderable documents), and the same path parsing every
//   request, against MarkdownStream alone on the same chunks;
// - the final reply: parsed, cut, built and written into QTextDocuments against
//   QTextDocument::setMarkdown of the same text.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextDocument>

#include <memory>
#include <string>

#include "app/markdown/markdown_preparation.hpp"
#include "app/markdown/markdown_stream.hpp"
#include "app/markdown/quick/markdown_document_view.hpp"
#include "app/markdown/quick/markdown_parses.hpp"

namespace {

using namespace vorla::app;

constexpr std::size_t kChunk = 20;

const std::string& reply() {
  static const std::string text = [] {
    const std::string unit =
        "## Part\n\nSome *prose* with a [link](https://example.com/a) and `code`, more words to fill the line.\n\n"
        "- one\n- two with **bold**\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```cpp\nint x = 1;\n```\n\n"
        "> a quote \\(x^2\\)\n\n";
    std::string out;
    while (out.size() < 200 * 1024) out += unit;
    return out;
  }();
  return text;
}

const MarkdownRenderConfig& config() {
  static const MarkdownRenderConfig chat = chatConfig(false, 1.0);
  return chat;
}

// Runs each parse at once on the caller's thread (no main thread is installed here).
class Inline final : public platform::Dispatcher {
 public:
  void dispatch(Task task) override { task(); }
};

void streamThroughParser(benchmark::State& state, const std::shared_ptr<platform::Dispatcher>& parsing) {
  const std::string& text = reply();
  for (auto _ : state) {
    auto main = std::make_shared<platform::ManualDispatcher>();
    std::size_t shown = 0;
    auto parser = MarkdownTextParser::create({parsing, main}, [&](const MarkdownParseRequest&, MarkdownSegments s) {
      shown += s.size();
    });
    for (std::size_t end = kChunk; end < text.size() + kChunk; end += kChunk) {
      // The view's text arrives as a whole each time: one copy of it per request.
      parser->submit({text.substr(0, std::min(end, text.size())), MarkdownTextStyle::chat, false, config()}, true);
      main->drain();
    }
    parser->complete();
    main->drainUntil([&] { return !parser->isParsing(); }, std::chrono::minutes(5));
    benchmark::DoNotOptimize(shown);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ParsePathCoalesced(benchmark::State& state) { streamThroughParser(state, platform::Dispatchers::defaultDispatcher()); }
BENCHMARK(BM_ParsePathCoalesced)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParsePathEveryRequest(benchmark::State& state) { streamThroughParser(state, std::make_shared<Inline>()); }
BENCHMARK(BM_ParsePathEveryRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StreamAlone(benchmark::State& state) {
  const std::string& text = reply();
  for (auto _ : state) {
    MarkdownStream stream(MarkdownPreparation::chat);
    for (std::size_t end = kChunk; end < text.size() + kChunk; end += kChunk) {
      benchmark::DoNotOptimize(stream.update(std::string_view(text).substr(0, std::min(end, text.size()))));
    }
    benchmark::DoNotOptimize(stream.complete());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StreamAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FinalReplyBuiltAndWritten(benchmark::State& state) {
  const std::string& text = reply();
  for (auto _ : state) {
    const MarkdownSegments segments =
        segmentsOf(markdownDocument(text, MarkdownPreparation::chat), MarkdownTextStyle::chat, config());
    for (const MarkdownSegment& segment : segments) {
      QTextDocument document;
      writeMarkdownDocument(document, *segment.document, config(), platform::ColorScheme::Light);
      benchmark::DoNotOptimize(document.characterCount());
    }
  }
}
BENCHMARK(BM_FinalReplyBuiltAndWritten)->Unit(benchmark::kMillisecond);

void BM_QTextDocumentSetMarkdown(benchmark::State& state) {
  const QString text = QString::fromStdString(reply());
  for (auto _ : state) {
    QTextDocument document;
    document.setMarkdown(text);
    benchmark::DoNotOptimize(document.characterCount());
  }
}
BENCHMARK(BM_QTextDocumentSetMarkdown)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
