#pragma once
// Reading a document attachment into located evidence units: the format from the file's
// contents where they carry a format's signature (PDF, rich text), else from the name's
// extension, else plain text when the bytes are text; text formats cut by the structured text
// extraction, rich text through the bridge's reader, a PDF opened and inspected here and then
// read page by page.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shared/desktop/extraction/document_extraction.hpp"
#include "shared/desktop/extraction/document_text_extractor.hpp"
#include "shared/desktop/pdf_document_bridge.hpp"
#include "shared/services/ocr/ocr_service.hpp"

namespace vorla::desktop {

// The most bytes of a text document decoded under BOUNDED_LOCAL.
inline constexpr std::size_t TEXT_DOCUMENT_BYTE_LIMIT = 1048576;

// How many leading bytes of a file decide whether it is text.
inline constexpr std::size_t TEXT_SNIFF_BYTES = 65536;

// The format the extension table gives the name.
model::DocumentFormat documentFormatForFileName(std::string_view fileName);
// Whether the file's first TEXT_SNIFF_BYTES bytes are UTF-8 text: no NUL or other control
// character but tab, line breaks, form feed and escape. A character the sample's end cuts is
// read whole; any other invalid sequence is no text. No bytes are no text.
bool looksLikeText(const DocumentBytes& bytes);
// The format the contents carry the signature of, whatever the name: a PDF ("%PDF-") or rich
// text ("{\rtf") at the first byte; none for any other contents.
std::optional<model::DocumentFormat> documentFormatOfContents(const DocumentBytes& bytes);
// The format a document is read in: its contents' (documentFormatOfContents); else the name's;
// and where the name names none (no extension, or one outside the table: README, hostname,
// notes.org), plain text when its bytes are text or there are none (an empty file reads as
// empty). The attachment intake refuses at the pick what this gives UNSUPPORTED, so a file is
// refused where it is chosen or read when it is sent.
model::DocumentFormat documentFormatOf(std::string_view fileName, const DocumentBytes& bytes);

struct PdfRequest {
  std::string attachmentId;
  std::string fileName;
  DocumentProgressCallback onProgress;
  DocumentCancelledCallback isCancelled;
  DocumentExtractionPolicy policy = DocumentExtractionPolicy::BOUNDED_LOCAL;
};

// The page-by-page reading of an opened, unlocked PDF with pages; its result (or its
// InferenceException) is the extraction's.
using PdfPageReading = std::function<DocumentExtraction(const std::shared_ptr<PDFDocumentSession>& session,
                                                        const PdfRequest& request,
                                                        const PDFDocumentInspection& inspection)>;

class AppleDocumentTextExtractor : public IDocumentTextExtractor {
 public:
  // `pdfBridge` defaults to the process-wide bridge; `readPdf` to a PdfReading of the document.
  AppleDocumentTextExtractor(std::shared_ptr<services::IOcrService> ocrService,
                             DocumentPageRenderingPolicy pageRenderingPolicy,
                             std::shared_ptr<PDFDocumentBridgeHelper> pdfBridge = nullptr,
                             PdfPageReading readPdf = nullptr);

  DocumentExtraction extractDocument(const std::string& attachmentId, const std::string& fileName,
                                     const DocumentBytes& bytes, DocumentExtractionPolicy policy,
                                     DocumentProgressCallback onProgress = {},
                                     DocumentCancelledCallback isCancelled = {}) override;
  std::string extractText(const std::string& fileName, const DocumentBytes& bytes) override;

  const std::shared_ptr<services::IOcrService>& ocrService() const { return ocrService_; }
  const DocumentPageRenderingPolicy& pageRenderingPolicy() const { return pageRenderingPolicy_; }

 private:
  DocumentExtraction extractOnWorker(const std::string& attachmentId, const std::string& fileName,
                                     const DocumentBytes& bytes, DocumentExtractionPolicy policy,
                                     const DocumentProgressCallback& onProgress,
                                     const DocumentCancelledCallback& isCancelled);

  std::shared_ptr<services::IOcrService> ocrService_;
  DocumentPageRenderingPolicy pageRenderingPolicy_;
  std::shared_ptr<PDFDocumentBridgeHelper> pdfBridge_;
  PdfPageReading readPdf_;
};

// The text handling of a text-format document.
StructuredTextExtraction extractStructuredText(std::string_view fileName, const DocumentBytes& bytes,
                                               model::DocumentFormat format, DocumentExtractionPolicy policy);

std::shared_ptr<IDocumentTextExtractor> createDocumentTextExtractor(std::shared_ptr<services::IOcrService> ocrService,
                                                                    DocumentPageRenderingPolicy pageRenderingPolicy);

}  // namespace vorla::desktop
