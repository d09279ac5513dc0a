// Inspecting a 200-page text PDF (each page's text, its lines and their layout evidence, its
// recognition need and visual priority) against the plainest poppler loop reading each page's
// text and word boxes.
#include <benchmark/benchmark.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <memory>

#include "shared/desktop/pdf_ocr/pdf_engine.hpp"
#include "shared/desktop/pdf_ocr/tests/test_pdfs.hpp"

namespace {

namespace pdf = vorla::desktop::testpdf;

// Built on the first call and kept, so both benchmarks read the same bytes.
const std::vector<std::uint8_t>& textPdf() {
  static const auto bytes = [] {
    std::vector<pdf::Page> pages;
    for (int i = 0; i < 200; ++i) {
      auto page = pdf::prosePage(300);
      auto invoice = pdf::invoicePage();
      // Every page carries the prose texts first and the invoice texts after them.
      page.texts.insert(page.texts.end(), invoice.texts.begin(), invoice.texts.end());
      pages.push_back(std::move(page));
    }
    return pdf::writePdf(pages);
  }();
  return bytes;
}

void BM_Inspect(benchmark::State& state) {
  for (auto _ : state) {
    // Opening is part of each measured pass, as it is in the plain loop below; the inspection is a
    // value and outlives the temporary session.
    auto inspection = vorla::desktop::openPdfDocument(textPdf())->inspect();
    benchmark::DoNotOptimize(inspection.pages.data());
  }
}
BENCHMARK(BM_Inspect)->Unit(benchmark::kMillisecond);

void BM_PlainPopplerLoop(benchmark::State& state) {
  for (auto _ : state) {
    // A new copy for each pass, because poppler takes over the contents of the array it is given.
    poppler::byte_array bytes(textPdf().begin(), textPdf().end());
    std::unique_ptr<poppler::document> document(poppler::document::load_from_data(&bytes));
    std::size_t total = 0;
    for (int i = 0; i < document->pages(); ++i) {
      std::unique_ptr<poppler::page> page(document->create_page(i));
      total += page->text().to_utf8().size();
      for (auto& word : page->text_list()) {
        total += word.text().to_utf8().size();
        // The boxes and the total go to DoNotOptimize so that the compiler cannot drop the reading
        // whose results are otherwise unused.
        benchmark::DoNotOptimize(word.bbox());
      }
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_PlainPopplerLoop)->Unit(benchmark::kMillisecond);

}  // namespace
