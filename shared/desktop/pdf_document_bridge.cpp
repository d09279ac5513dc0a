/*
 * Passes each call straight on: opening and the engine check to the PDF engine, rich text to the
 * RTF reader.
 */
#include "shared/desktop/pdf_document_bridge.hpp"

#include <string_view>

#include "platform/rtf/rtf_reader.hpp"
#include "shared/desktop/pdf_ocr/pdf_engine.hpp"

namespace vorla::desktop {

std::shared_ptr<PDFDocumentBridgeHelper> PDFDocumentBridgeHelper::shared() {
  static const auto instance = std::make_shared<PDFDocumentBridgeHelper>();
  return instance;
}

std::shared_ptr<PDFDocumentSession> PDFDocumentBridgeHelper::openPDF(const std::vector<std::uint8_t>& data) {
  return openPdfDocument(data);
}

bool PDFDocumentBridgeHelper::isPDFReaderAvailable() { return isPdfEngineAvailable(); }

std::optional<std::string> PDFDocumentBridgeHelper::decodeRichText(const std::vector<std::uint8_t>& data) {
  // The reader gets a view of the caller's bytes by length, so nothing is copied here and a zero
  // byte does not end the text.
  return platform::rtfToPlainText(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

}  // namespace vorla::desktop
