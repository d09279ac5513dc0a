// Outside bytes through the PDF engine: opening, inspecting every page and rendering the first
// must never crash, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shared/desktop/pdf_ocr/pdf_engine.hpp"
#include "shared/desktop/pdf_ocr/tests/leak_suppressions.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto session = vorla::desktop::openPdfDocument(std::vector<std::uint8_t>(data, data + size));
  if (!session) return 0;
  auto inspection = session->inspect();
  if (!inspection.pages.empty()) session->renderPageData(inspection.pages.front().pageNumber, 64);
  return 0;
}
