// Outside bytes through the PDF engine: opening, inspecting every page and rendering the first
// must never crash, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shared/desktop/pdf_ocr/pdf_engine.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto session = vorla::desktop::openPdfDocument(std::vector<std::uint8_t>(data, data + size));
  if (!session) return 0;
  auto inspection = session->inspect();
  if (!inspection.pages.empty()) session->renderPageData(inspection.pages.front().pageNumber, 64);
  return 0;
}

// fontconfig's load of the system configuration, which poppler starts for the base fonts, loses
// a pattern's element array while it parses conf.d: the one frame hidden (reached with the slow
// unwinder, as fontconfig has no frame pointers).
extern "C" const char* __lsan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:FcInitLoadConfigAndFonts\n"; }
