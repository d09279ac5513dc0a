#pragma once
// The PDF engine behind the PDF bridge: a session over the bytes of one PDF, or none when the
// bytes are no PDF the engine can open.

#include <cstdint>
#include <memory>
#include <vector>

#include "shared/desktop/pdf_document_bridge.hpp"

namespace vorla::desktop {

std::shared_ptr<PDFDocumentSession> openPdfDocument(const std::vector<std::uint8_t>& data);
// Whether the engine could be loaded (once; see documentEngines).
bool isPdfEngineAvailable();

}  // namespace vorla::desktop
