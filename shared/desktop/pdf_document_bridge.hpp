#pragma once
// What the document extraction needs of a PDF engine and of a rich-text reader. Absence of a
// result is the only failure signal; nothing here throws.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorla::desktop {

struct PDFPageInspection {
  std::int64_t pageNumber = 0;
  std::string embeddedText;
  std::string structuredEvidence;
  bool requiresRecognition = false;
  std::int64_t visualPriority = 0;

  bool operator==(const PDFPageInspection&) const = default;
};

struct PDFDocumentInspection {
  std::int64_t pageCount = 0;
  std::vector<PDFPageInspection> pages;
  bool isEncrypted = false;
  bool isLocked = false;

  bool operator==(const PDFDocumentInspection&) const = default;
};

// One opened PDF. Its operations are serialized per session.
class PDFDocumentSession {
 public:
  virtual ~PDFDocumentSession() = default;
  virtual PDFDocumentInspection inspect() = 0;
  // JPEG bytes of the page whose longer side is `maxPixelDimension` pixels, or none.
  virtual std::optional<std::vector<std::uint8_t>> renderPageData(std::int64_t pageNumber,
                                                                  std::int64_t maxPixelDimension) = 0;
};

class PDFDocumentBridgeHelper {
 public:
  virtual ~PDFDocumentBridgeHelper() = default;
  // The process-wide bridge, made once on first use.
  static std::shared_ptr<PDFDocumentBridgeHelper> shared();

  // A session over the PDF bytes, or none when they are no PDF the engine can open (or there
  // is no engine).
  virtual std::shared_ptr<PDFDocumentSession> openPDF(const std::vector<std::uint8_t>& data);
  // False when the PDF engine cannot be loaded: then no PDF opens, good or damaged.
  virtual bool isPDFReaderAvailable();
  // The plain text of RTF bytes, or none.
  virtual std::optional<std::string> decodeRichText(const std::vector<std::uint8_t>& data);
};

}  // namespace vorla::desktop
