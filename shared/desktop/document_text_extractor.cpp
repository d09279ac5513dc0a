/*
 * Turns the bytes of an attached document into evidence units, or into a result with a failure
 * code. The format is chosen from the contents first and the file name second, and that choice
 * picks one of three paths: structured text, rich text decoded by the bridge, or a PDF session
 * read page by page. The extraction policy decides whether size limits apply. Work runs on the
 * default dispatcher while the caller waits, and progress and cancellation pass through callbacks.
 */
#include "shared/desktop/document_text_extractor.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include "platform/async/dispatcher.hpp"
#include "platform/async/scope.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/desktop/evidence_budget.hpp"
#include "shared/desktop/pdf_reading.hpp"
#include "shared/desktop/structured_text.hpp"

namespace vorla::desktop {
namespace {

using model::DocumentAttachmentContext;
using model::DocumentExtractionStatus;
using model::DocumentFormat;

// Changes only A to Z, independent of the locale; the bytes of other UTF-8 characters stay as they
// are.
std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower;
}

Completed completed(const std::string& attachmentId, const std::string& fileName, DocumentFormat format,
                    std::vector<model::DocumentEvidenceUnit> units, DocumentExtractionStatus status,
                    std::optional<std::string> failureCode, bool isTruncated,
                    std::optional<std::int32_t> pageCount = std::nullopt) {
  DocumentAttachmentContext context;
  context.attachmentId = attachmentId;
  context.fileName = fileName;
  context.format = format;
  context.pageCount = pageCount;
  context.units = std::move(units);
  context.status = status;
  context.failureCode = std::move(failureCode);
  context.isTruncated = isTruncated;
  return Completed{std::move(context), {}};
}

// Failures are also delivered as Completed, with the FAILED status, no units and a code; the
// Cancelled alternative is kept for cancellation.
Completed failedExtraction(const std::string& attachmentId, const std::string& fileName, DocumentFormat format,
                           const char* failureCode, std::optional<std::int32_t> pageCount = std::nullopt) {
  return completed(attachmentId, fileName, format, {}, DocumentExtractionStatus::FAILED, std::string(failureCode),
                   false, pageCount);
}

// Saturates instead of wrapping: a reported count of 3,000,000,000 becomes 2,147,483,647.
std::int32_t clampedPageCount(std::int64_t pageCount) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(pageCount, INT32_MIN, INT32_MAX));
}

}  // namespace

DocumentFormat documentFormatForFileName(std::string_view fileName) {
  // Only the part after the last dot counts, so "notes.pdf.md" is Markdown. A name without a dot,
  // or ending in one, gives an empty extension, which matches nothing below and ends as
  // UNSUPPORTED.
  auto dot = fileName.rfind('.');
  std::string extension = dot == std::string_view::npos ? std::string() : lowerAscii(fileName.substr(dot + 1));
  if (extension == "pdf") return DocumentFormat::PDF;
  if (extension == "md" || extension == "markdown") return DocumentFormat::MARKDOWN;
  if (extension == "html" || extension == "htm") return DocumentFormat::HTML;
  if (extension == "csv" || extension == "tsv") return DocumentFormat::DELIMITED_TEXT;
  if (extension == "json") return DocumentFormat::JSON;
  if (extension == "xml") return DocumentFormat::XML;
  if (extension == "rtf") return DocumentFormat::RICH_TEXT;
  static const char* const plain[] = {"txt", "text", "log", "yaml", "yml", "toml", "ini",  "conf", "cfg", "kt",
                                      "kts", "swift", "java", "js",  "jsx", "ts",   "tsx", "py",   "rb",  "go",
                                      "rs",  "c",     "h",    "cpp", "hpp", "cs",   "sh",  "sql"};
  for (const char* candidate : plain) {
    if (extension == candidate) return DocumentFormat::PLAIN_TEXT;
  }
  return DocumentFormat::UNSUPPORTED;
}

bool looksLikeText(const DocumentBytes& bytes) {
  if (bytes.empty()) return false;
  std::size_t taken = std::min(bytes.size(), TEXT_SNIFF_BYTES);
  // A sample cut inside a character takes the rest of that character (its continuation bytes,
  // at most three), so that only a character the cut split is let through, never an invalid one.
  for (int more = 0; more < 3 && taken < bytes.size() && (bytes[taken] & 0xC0) == 0x80; ++more) ++taken;
  const std::string_view sample(reinterpret_cast<const char*>(bytes.data()), taken);
  for (const char c : sample) {
    const auto byte = static_cast<unsigned char>(c);
    // NUL and the control characters no text file holds (tab, line breaks, form feed and escape do).
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f' && byte != 0x1B) return false;
  }
  // One invalid sequence in the sample is enough to reject the file. Bytes after the sample are
  // not looked at; extractStructuredText makes the text it takes valid UTF-8 before using it.
  return platform::isValidUtf8(sample);
}

// A signature has to start at the very first byte. Anything in front of it, even a blank, leaves
// the decision to the file name.
std::optional<DocumentFormat> documentFormatOfContents(const DocumentBytes& bytes) {
  const auto startsWith = [&](std::string_view signature) {
    return bytes.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), bytes.begin(),
                      [](char expected, std::uint8_t byte) { return static_cast<std::uint8_t>(expected) == byte; });
  };
  if (startsWith("%PDF-")) return DocumentFormat::PDF;
  if (startsWith("{\\rtf")) return DocumentFormat::RICH_TEXT;
  return std::nullopt;
}

DocumentFormat documentFormatOf(std::string_view fileName, const DocumentBytes& bytes) {
  // Contents win over the name: a "report.txt" that starts with "%PDF-" is read as a PDF.
  if (const std::optional<DocumentFormat> byContents = documentFormatOfContents(bytes)) return *byContents;
  const DocumentFormat byName = documentFormatForFileName(fileName);
  // A known extension is accepted without sniffing the bytes. Only unknown names reach
  // looksLikeText, so a "Makefile" holding valid text becomes PLAIN_TEXT.
  if (byName != DocumentFormat::UNSUPPORTED) return byName;
  // No bytes are an empty text: its reading says it is empty, not of a kind it cannot read.
  if (bytes.empty()) return DocumentFormat::PLAIN_TEXT;
  return looksLikeText(bytes) ? DocumentFormat::PLAIN_TEXT : DocumentFormat::UNSUPPORTED;
}

StructuredTextExtraction extractStructuredText(std::string_view fileName, const DocumentBytes& bytes,
                                               DocumentFormat format, DocumentExtractionPolicy policy) {
  if (bytes.empty()) return {{}, false, std::string(EMPTY_DOCUMENT)};
  // COMPLETE_CLOUD takes all bytes and all units; any other policy is limited twice, by bytes
  // before parsing and by the evidence budget after it.
  const bool complete = policy == DocumentExtractionPolicy::COMPLETE_CLOUD;
  std::size_t taken = complete ? bytes.size() : std::min(bytes.size(), TEXT_DOCUMENT_BYTE_LIMIT);
  bool truncated = !complete && bytes.size() > TEXT_DOCUMENT_BYTE_LIMIT;
  // The byte limit can cut through a multi-byte character, so the text is made valid UTF-8 before
  // it is trimmed and split.
  std::string text = platform::trim(
      platform::toValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), taken)));
  if (platform::isBlank(text)) return {{}, truncated, std::string(UNREADABLE_DOCUMENT)};
  auto units = structuredTextUnits(fileName, text, format, complete);
  if (!complete) {
    auto [kept, budgetTruncated] = applyEvidenceBudget(units);
    units = std::move(kept);
    // Either limit sets the flag, so a file cut by the byte limit stays marked as truncated even
    // when its units fit the budget.
    truncated = truncated || budgetTruncated;
  }
  std::optional<std::string> failure;
  // Text that is not blank can still yield no units, and that counts as unreadable too.
  if (units.empty()) failure = UNREADABLE_DOCUMENT;
  return {std::move(units), truncated, std::move(failure)};
}

// A null pdfBridge selects the shared one. An empty readPdf is kept as it is and makes
// extractOnWorker use PdfReading.
AppleDocumentTextExtractor::AppleDocumentTextExtractor(std::shared_ptr<services::IOcrService> ocrService,
                                                       DocumentPageRenderingPolicy pageRenderingPolicy,
                                                       std::shared_ptr<PDFDocumentBridgeHelper> pdfBridge,
                                                       PdfPageReading readPdf)
    : ocrService_(std::move(ocrService)),
      pageRenderingPolicy_(pageRenderingPolicy),
      pdfBridge_(pdfBridge ? std::move(pdfBridge) : PDFDocumentBridgeHelper::shared()),
      readPdf_(std::move(readPdf)) {}

DocumentExtraction AppleDocumentTextExtractor::extractDocument(const std::string& attachmentId,
                                                               const std::string& fileName,
                                                               const DocumentBytes& bytes,
                                                               DocumentExtractionPolicy policy,
                                                               DocumentProgressCallback onProgress,
                                                               DocumentCancelledCallback isCancelled) {
  // Empty callbacks are replaced by ones that do nothing, so the worker can call both without
  // testing them.
  if (!onProgress) onProgress = [](const DocumentExtractionProgress&) {};
  if (!isCancelled) isCancelled = [] { return false; };
  // The lambda borrows the arguments by reference. This holds because the call hands back the
  // worker's result and so lasts until the worker is done.
  return platform::withDispatcher(platform::Dispatchers::defaultDispatcher(), [&] {
    return extractOnWorker(attachmentId, fileName, bytes, policy, onProgress, isCancelled);
  });
}

DocumentExtraction AppleDocumentTextExtractor::extractOnWorker(const std::string& attachmentId,
                                                               const std::string& fileName,
                                                               const DocumentBytes& bytes,
                                                               DocumentExtractionPolicy policy,
                                                               const DocumentProgressCallback& onProgress,
                                                               const DocumentCancelledCallback& isCancelled) {
  // The only cancellation test in this method. Text and rich-text reading run to their end once
  // past it, while the PDF path takes isCancelled along in its request.
  if (isCancelled()) return Cancelled{};
  const DocumentFormat format = documentFormatOf(fileName, bytes);
  const DocumentExtractionProgress reading{DocumentExtractionPhase::READING, 1, 1};
  const DocumentExtractionProgress understanding{DocumentExtractionPhase::UNDERSTANDING_STRUCTURE, {}, {}};
  switch (format) {
    case DocumentFormat::UNSUPPORTED:
      // An unsupported file is reported without any progress call, under its own status and not as
      // FAILED.
      return completed(attachmentId, fileName, format, {}, DocumentExtractionStatus::UNSUPPORTED,
                       std::string(UNSUPPORTED_FORMAT), false);
    case DocumentFormat::MARKDOWN:
    case DocumentFormat::HTML:
    case DocumentFormat::PLAIN_TEXT:
    case DocumentFormat::DELIMITED_TEXT:
    case DocumentFormat::JSON:
    case DocumentFormat::XML: {
      onProgress(reading);
      auto extraction = extractStructuredText(fileName, bytes, format, policy);
      // The status has to be derived before the next statement moves failureCode away.
      auto status = extraction.failureCode ? DocumentExtractionStatus::FAILED : DocumentExtractionStatus::COMPLETE;
      auto result = completed(attachmentId, fileName, format, std::move(extraction.units), status,
                              std::move(extraction.failureCode), extraction.isTruncated);
      // Sent once the units exist, and also when the extraction failed, so listeners see both
      // phases either way.
      onProgress(understanding);
      return result;
    }
    case DocumentFormat::RICH_TEXT: {
      onProgress(reading);
      Completed result;
      if (bytes.empty()) {
        result = failedExtraction(attachmentId, fileName, format, EMPTY_DOCUMENT);
      } else {
        auto decoded = pdfBridge_->decodeRichText(bytes);
        // A failed decoding becomes an empty text and so shares the unreadable result with a
        // document that holds only blanks.
        std::string text = decoded ? platform::trim(*decoded) : std::string();
        if (platform::isBlank(text)) {
          result = failedExtraction(attachmentId, fileName, format, UNREADABLE_DOCUMENT);
        } else {
          auto units = lineUnits(text);
          bool truncated = false;
          // Rich text has no byte limit before decoding, so the budget is the only thing that can
          // mark it truncated here.
          if (policy == DocumentExtractionPolicy::BOUNDED_LOCAL) {
            std::tie(units, truncated) = applyEvidenceBudget(units);
          }
          result = completed(attachmentId, fileName, format, std::move(units), DocumentExtractionStatus::COMPLETE,
                             std::nullopt, truncated);
        }
      }
      onProgress(understanding);
      return result;
    }
    case DocumentFormat::PDF: {
      if (bytes.empty()) return failedExtraction(attachmentId, fileName, format, EMPTY_DOCUMENT);
      // The bridge gives no session both when the file is broken and when no PDF engine is
      // present; the availability test below tells the two apart.
      auto session = pdfBridge_->openPDF(bytes);
      if (!session) {
        // Without the engine no PDF opens: that says nothing about this file.
        return failedExtraction(attachmentId, fileName, format,
                                pdfBridge_->isPDFReaderAvailable() ? MALFORMED_PDF : PDF_READER_UNAVAILABLE);
      }
      auto inspection = session->inspect();
      // Tested before the page count, so a locked file is reported as encrypted even if its count
      // is zero. The count it does give is passed on with the failure.
      if (inspection.isLocked) {
        return failedExtraction(attachmentId, fileName, format, ENCRYPTED_PDF,
                                clampedPageCount(inspection.pageCount));
      }
      if (inspection.pageCount <= 0) return failedExtraction(attachmentId, fileName, format, EMPTY_DOCUMENT);
      PdfRequest request{attachmentId, fileName, onProgress, isCancelled, policy};
      // An injected reader replaces PdfReading entirely, but it is reached only after the empty,
      // unopened, locked and no-pages cases have been answered here.
      if (!readPdf_) return PdfReading(*this, session, std::move(request), inspection).read();
      return readPdf_(session, request, inspection);
    }
  }
  // Each case above returns, so this is reached only by a format value that the switch does not
  // list.
  return failedExtraction(attachmentId, fileName, format, UNREADABLE_DOCUMENT);
}

std::string AppleDocumentTextExtractor::extractText(const std::string& fileName, const DocumentBytes& bytes) {
  // Runs under the bounded policy, so long documents come back shortened, and the plain string
  // carries no sign of that. A cancelled extraction and one without units both give an empty
  // string.
  auto extraction = extractDocument("legacy", fileName, bytes, DocumentExtractionPolicy::BOUNDED_LOCAL);
  const auto* done = std::get_if<Completed>(&extraction);
  if (!done) return {};
  std::string joined;
  bool first = true;
  for (const auto& unit : done->context.units) {
    // The separator is written before every unit but the first, even when a unit adds no text:
    // "A", a blank unit and "B" end up with four line breaks between A and B.
    if (!first) joined += "\n\n";
    first = false;
    // Embedded text is preferred, and recognised text is used only when the embedded text is
    // blank, so a unit that has both is not repeated.
    if (!platform::isBlank(unit.embeddedText)) {
      joined += unit.embeddedText;
    } else if (!platform::isBlank(unit.ocrText)) {
      joined += unit.ocrText;
    }
  }
  return joined;
}

std::shared_ptr<IDocumentTextExtractor> createDocumentTextExtractor(std::shared_ptr<services::IOcrService> ocrService,
                                                                    DocumentPageRenderingPolicy pageRenderingPolicy) {
  // Passes neither a bridge nor a PDF reader, leaving both to the constructor's default arguments.
  return std::make_shared<AppleDocumentTextExtractor>(std::move(ocrService), pageRenderingPolicy);
}

}  // namespace vorla::desktop
