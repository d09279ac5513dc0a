/*
 * Turns the bytes of a PDF into a session that can inspect its pages and draw them as JPEG.
 * openPdfDocument takes the loaded engines, opens the bytes and hands the resulting document to an
 * EngineSession, which owns it from then on. An inspection walks the pages: the words of a page
 * become positioned lines, the lines become layout evidence, and text and evidence together decide
 * recognition and priority. Inspecting and drawing share the one document, so both hold the
 * session's mutex for their whole run.
 */
#include "shared/desktop/pdf_ocr/pdf_engine.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "shared/desktop/pdf_ocr/document_engines_loader.hpp"
#include "shared/desktop/pdf_ocr/page_layout.hpp"

namespace vorla::desktop {
namespace {

// Words in poppler's text order become lines while each word continues the last one's baseline
// and leaves no column gap (more than one and a half line heights) before it.
std::vector<PositionedTextBlock> pageLines(const std::vector<engines::Word>& words, double width, double height) {
  // Bounds come out as fractions of the page, so width and height must be above zero; inspectPage
  // checks this before it calls.
  std::vector<PositionedTextBlock> lines;
  std::size_t i = 0;
  while (i < words.size()) {
    engines::Box line = words[i].box;
    std::string text = words[i].text;
    std::size_t j = i + 1;
    for (; j < words.size(); ++j) {
      const auto& previous = words[j - 1];
      const auto& word = words[j];
      // The line's box grows with each word, so one tall word widens the tolerances for the words
      // after it.
      const double lineHeight = std::max(line.height(), word.box.height());
      const bool sameBaseline = std::abs(word.box.bottom - previous.box.bottom) <= 0.25 * lineHeight;
      const double gap = word.box.left - previous.box.right;
      // With a line height of 12, a word joins when its bottom is within 3 of the previous word's
      // and its gap lies between -6 and 18. The small negative range lets slightly overlapping
      // words join, while a jump back to the left starts a new line.
      if (!sameBaseline || gap < -0.5 * lineHeight || gap > 1.5 * lineHeight) break;
      // At a line height of 12, a gap above 1.8 gives a space even where the word does not report
      // one.
      if (previous.spaceAfter || gap > 0.15 * lineHeight) text += ' ';
      text += word.text;
      const double left = std::min(line.left, word.box.left);
      const double top = std::min(line.top, word.box.top);
      const double right = std::max(line.right, word.box.right);
      const double bottom = std::max(line.bottom, word.box.bottom);
      line = engines::Box{left, top, right, bottom};
    }
    // The word that broke the run starts the next line; j is at least i + 1, so the loop always
    // advances.
    i = j;
    auto value = cutToCharacters(normalizeWhitespace(text), PDF_LINE_LIMIT);
    if (value.empty()) continue;
    lines.push_back(PositionedTextBlock{std::move(value), line.left / width, line.right / width, line.top / height,
                                        line.bottom / height});
  }
  return lines;
}

PDFPageInspection inspectPage(const engines::PdfPage& page, std::int64_t pageNumber) {
  PDFPageInspection inspection;
  inspection.pageNumber = pageNumber;
  inspection.embeddedText = normalizeEmbeddedText(page.text);
  if (page.width > 0 && page.height > 0) {
    inspection.structuredEvidence = pdfLayoutEvidence(pageLines(page.words, page.width, page.height));
  }
  inspection.requiresRecognition = pageNeedsRecognition(inspection.embeddedText);
  inspection.visualPriority =
      pageVisualPriority(inspection.embeddedText, inspection.requiresRecognition, inspection.structuredEvidence);
  return inspection;
}

class EngineSession final : public PDFDocumentSession {
 public:
  explicit EngineSession(std::unique_ptr<engines::PdfFile> document) : document_(std::move(document)) {}

  PDFDocumentInspection inspect() override {
    std::lock_guard lock(mutex_);
    PDFDocumentInspection inspection;
    inspection.isLocked = document_->isLocked();
    inspection.isEncrypted = inspection.isLocked || document_->isEncrypted();  // poppler forgets it once locked
    // A locked document is never asked for its pages: poppler gives no page count without the password.
    if (inspection.isLocked) return inspection;
    inspection.pageCount = document_->pageCount();
    for (int index = 0; index < inspection.pageCount; ++index) {
      auto page = document_->page(index);
      // A page that cannot be had is skipped, so pages may be shorter than pageCount; look pages
      // up by pageNumber, not by position.
      if (!page) continue;
      inspection.pages.push_back(inspectPage(*page, index + 1));
    }
    return inspection;
  }

  std::optional<std::vector<std::uint8_t>> renderPageData(std::int64_t pageNumber,
                                                          std::int64_t maxPixelDimension) override {
    std::lock_guard lock(mutex_);
    if (maxPixelDimension <= 0 || document_->isLocked()) return std::nullopt;
    if (pageNumber < 1 || pageNumber > document_->pageCount()) return std::nullopt;
    const auto index = static_cast<int>(pageNumber - 1);
    const auto media = document_->mediaBox(index);
    // Written as a negated test so that a NaN size is refused along with zero and negative ones.
    if (!media || !(media->width() > 0 && media->height() > 0)) return std::nullopt;
    // The longer side gets maxPixelDimension: 612 by 792 at 4096 scales by about 5.17 and gives
    // 3165 by 4096.
    const double scale = static_cast<double>(maxPixelDimension) / std::max(media->width(), media->height());
    const double pixelWidth = std::max(1.0, std::round(media->width() * scale));
    const double pixelHeight = std::max(1.0, std::round(media->height() * scale));
    // The limit is 268435456 pixels, the area of a 16384 by 16384 square. It is tested in doubles,
    // before the casts to int, and NaN fails it too.
    if (!(pixelWidth * pixelHeight <= 1 << 28)) return std::nullopt;  // beyond any image we hand on
    return document_->renderJpeg(index, scale, static_cast<int>(pixelWidth), static_cast<int>(pixelHeight));
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<engines::PdfFile> document_;
};

}  // namespace

std::shared_ptr<PDFDocumentSession> openPdfDocument(const std::vector<std::uint8_t>& data) {
  // Empty data and data longer than INT32_MAX bytes are turned away before the engines are loaded.
  if (data.empty() || data.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  const auto* engines = documentEngines();
  if (!engines) return nullptr;
  auto document = engines->openPdf(data);
  if (!document) return nullptr;
  return std::make_shared<EngineSession>(std::move(document));
}

bool isPdfEngineAvailable() { return documentEngines() != nullptr; }

}  // namespace vorla::desktop
