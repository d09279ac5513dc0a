#pragma once
// The page-by-page reading of an opened, unlocked PDF with pages: one evidence unit per
// inspected page (its embedded text, the text recognised in the page image when the page is a
// scan, and its layout), a few page images chosen by visual priority (every page for the
// cloud), the evidence budget, and the status.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shared/desktop/document_text_extractor.hpp"

namespace vorla::desktop {

class PdfReading {
 public:
  // Characters (UTF-16 units) of a page's embedded text and of its recognised transcript.
  static constexpr std::size_t PAGE_TEXT_LIMIT = 6000;
  // Characters of each kind of layout evidence.
  static constexpr std::size_t PAGE_STRUCTURE_LIMIT = 8000;
  // The longer side of a page image rendered for recognition.
  static constexpr std::int64_t RECOGNITION_MAX_PIXEL_DIMENSION = 4096;
  // Page images returned under BOUNDED_LOCAL.
  static constexpr std::size_t LOCAL_VISUAL_PAGE_LIMIT = 4;

  PdfReading(const AppleDocumentTextExtractor& extractor, std::shared_ptr<PDFDocumentSession> session,
             PdfRequest request, const PDFDocumentInspection& inspection);

  // Cancelled, or the document's extraction. Only the cloud byte budget's failure and the
  // cancellation of a recognition's wait leave without a result.
  DocumentExtraction read();
  // Fills the units; false when cancelled on the way.
  bool readPages();
  // Unchanged under COMPLETE_CLOUD; else trimmed, and beyond `limit` its head, the trim
  // marker and its tail.
  static std::string boundedPageText(std::string_view text, std::size_t limit, DocumentExtractionPolicy policy);
  // The pages to render as images, by page number.
  std::vector<PDFPageInspection> selectVisualPages() const;

  const std::vector<model::DocumentEvidenceUnit>& units() const { return units_; }

 private:
  const AppleDocumentTextExtractor& extractor_;
  std::shared_ptr<PDFDocumentSession> session_;
  PdfRequest request_;
  std::vector<PDFPageInspection> pages_;
  DocumentExtractionPolicy policy_;
  std::vector<model::DocumentEvidenceUnit> units_;
  std::int32_t pageCount_;
  bool isPartial_;
};

}  // namespace vorla::desktop
