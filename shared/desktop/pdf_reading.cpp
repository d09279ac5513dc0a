/*
 * Turns the inspected pages of a PDF into evidence units and page images and settles the
 * document's status. read() has readPages() fill units_ in page order, then renders the pages
 * picked by selectVisualPages(), applies the evidence budget under BOUNDED_LOCAL, and matches the
 * surviving units with the images. isPartial_ collects shortfalls from the constructor and from
 * both rendering passes until the status is chosen at the end. readPages() appends to units_
 * without clearing it, so one object serves one reading. Cancellation is polled between pages and
 * after a recognition.
 */
#include "shared/desktop/pdf_reading.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/desktop/evidence_budget.hpp"

namespace vorla::desktop {
namespace {

using model::DocumentEvidenceUnit;
using model::DocumentExtractionStatus;

// Saturates instead of wrapping: 3000000000 becomes 2147483647.
std::int32_t clamped(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

bool hasText(const DocumentEvidenceUnit& unit) {
  return !platform::isBlank(unit.embeddedText) || !platform::isBlank(unit.ocrText) ||
         !platform::isBlank(unit.documentStructure);
}

bool hasBytes(const std::optional<std::vector<std::uint8_t>>& image) { return image && !image->empty(); }

}  // namespace

// policy_ is read from request_, not from the moved-from parameter, which works because request_
// is declared before it. The reading starts out partial when the inspection lists a different
// number of pages than it counted, such as 8 listed of 10.
PdfReading::PdfReading(const AppleDocumentTextExtractor& extractor, std::shared_ptr<PDFDocumentSession> session,
                       PdfRequest request, const PDFDocumentInspection& inspection)
    : extractor_(extractor),
      session_(std::move(session)),
      request_(std::move(request)),
      pages_(inspection.pages),
      policy_(request_.policy),
      pageCount_(clamped(inspection.pageCount)),
      isPartial_(static_cast<std::int64_t>(inspection.pages.size()) != inspection.pageCount) {}

std::string PdfReading::boundedPageText(std::string_view text, std::size_t limit, DocumentExtractionPolicy policy) {
  if (policy == DocumentExtractionPolicy::COMPLETE_CLOUD) return std::string(text);
  // The limit is measured after trimming and in UTF-16 units, not bytes: 6000 Cyrillic letters fit
  // a limit of 6000 although they take 12000 bytes in UTF-8.
  std::string trimmed = platform::trim(text);
  if (platform::utf16Length(trimmed) <= limit) return trimmed;
  return headMarkerTail(platform::toUtf16(trimmed), static_cast<std::int64_t>(limit));
}

bool PdfReading::readPages() {
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    const auto& page = pages_[i];
    if (request_.isCancelled()) return false;
    request_.onProgress(DocumentExtractionProgress{DocumentExtractionPhase::READING, clamped(std::int64_t(i) + 1),
                                                   pageCount_});
    std::optional<services::ImageTextRecognition> recognition;
    if (page.requiresRecognition && policy_ == DocumentExtractionPolicy::BOUNDED_LOCAL && !extractor_.ocrService()) {
      recognition = services::ImageTextRecognition::Empty;  // an extractor without a recognizer recognises nothing
    } else if (page.requiresRecognition && policy_ == DocumentExtractionPolicy::BOUNDED_LOCAL) {
      auto image = session_->renderPageData(page.pageNumber, RECOGNITION_MAX_PIXEL_DIMENSION);
      if (!hasBytes(image)) {
        // recognition stays unset, but the page still gets its unit below with whatever embedded
        // text and layout it has.
        isPartial_ = true;
      } else {
        recognition = extractor_.ocrService()->recognize(*image);
        // A recognition can take long, so a cancellation during it is noticed here, before the
        // page's unit is built.
        if (request_.isCancelled()) return false;
      }
    }
    DocumentEvidenceUnit unit;
    unit.locator = "Page " + std::to_string(page.pageNumber);
    unit.pageNumber = clamped(page.pageNumber);
    unit.embeddedText = boundedPageText(page.embeddedText, PAGE_TEXT_LIMIT, policy_);
    std::string structure = boundedPageText(page.structuredEvidence, PAGE_STRUCTURE_LIMIT, policy_);
    if (recognition) {
      unit.ocrText = boundedPageText(recognition->transcript, PAGE_TEXT_LIMIT, policy_);
      // A recognised page counts as a shortfall only when neither source gave text; an empty
      // transcript beside embedded text is no loss.
      if (platform::isBlank(unit.ocrText) && platform::isBlank(page.embeddedText)) isPartial_ = true;
      // Layout and recognised structure are cut separately before they are joined, so the limit
      // holds for each kind and not for their sum.
      std::string recognised = boundedPageText(recognition->structuredEvidence, PAGE_STRUCTURE_LIMIT, policy_);
      if (platform::isBlank(structure)) {
        structure = std::move(recognised);
      } else if (!platform::isBlank(recognised)) {
        structure += "\n\n" + recognised;
      }
    }
    // COMPLETE_CLOUD text is not trimmed, so a structure of mere whitespace can get this far; it
    // is stored as empty.
    unit.documentStructure = platform::isBlank(structure) ? std::string() : std::move(structure);
    units_.push_back(std::move(unit));
  }
  return true;
}

std::vector<PDFPageInspection> PdfReading::selectVisualPages() const {
  if (policy_ == DocumentExtractionPolicy::COMPLETE_CLOUD) return pages_;
  std::vector<PDFPageInspection> selected;
  // Higher priorities take their places first and lower ones share what is left. Under
  // BOUNDED_LOCAL a page with a priority outside 1 to 3 is not selected.
  for (std::int64_t priority : {3, 2, 1}) {
    const std::size_t taken = selected.size();
    if (taken >= LOCAL_VISUAL_PAGE_LIMIT) break;
    const std::size_t free = LOCAL_VISUAL_PAGE_LIMIT - taken;
    std::vector<const PDFPageInspection*> candidates;
    for (const auto& page : pages_) {
      if (page.visualPriority == priority) candidates.push_back(&page);
    }
    const std::size_t n = candidates.size();
    // When the candidates exceed the free places, they are sampled evenly, first and last
    // included: 10 candidates for 4 places give indexes 0, 3, 6 and 9. As n is greater than free,
    // no index repeats. A single free place has its own branch because free - 1 would divide by
    // zero.
    if (n <= free) {
      for (const auto* page : candidates) selected.push_back(*page);
    } else if (free == 1) {
      selected.push_back(*candidates.front());
    } else {
      for (std::size_t i = 0; i < free; ++i) selected.push_back(*candidates[i * (n - 1) / (free - 1)]);
    }
  }
  // The pages were gathered by priority; the callers expect them by page number.
  std::stable_sort(selected.begin(), selected.end(),
                   [](const auto& a, const auto& b) { return a.pageNumber < b.pageNumber; });
  return selected;
}

DocumentExtraction PdfReading::read() {
  if (!readPages()) return Cancelled{};
  if (request_.isCancelled()) return Cancelled{};
  request_.onProgress(DocumentExtractionProgress{DocumentExtractionPhase::UNDERSTANDING_STRUCTURE, {}, {}});

  const auto& renderingPolicy = extractor_.pageRenderingPolicy();
  std::int64_t totalBytes = 0;
  std::vector<DocumentVisualPage> visualPages;
  for (const auto& page : selectVisualPages()) {
    if (request_.isCancelled()) return Cancelled{};
    auto unit = std::find_if(units_.begin(), units_.end(),
                             [&](const DocumentEvidenceUnit& u) { return u.pageNumber == clamped(page.pageNumber); });
    if (unit == units_.end()) continue;
    auto image = session_->renderPageData(page.pageNumber, renderingPolicy.maxPixelDimension(policy_));
    if (!hasBytes(image)) {
      isPartial_ = true;
      continue;
    }
    if (policy_ == DocumentExtractionPolicy::COMPLETE_CLOUD) {
      // The running total is carried from page to page, and exceeding the cloud budget leaves
      // read() by an exception, without a partial result.
      totalBytes = renderingPolicy.admitCloudPage(totalBytes, clamped(static_cast<std::int64_t>(image->size())));
    }
    DocumentVisualPage visual;
    // Provisional: it points into units_ and is replaced once the merged list is known.
    visual.unitIndex = static_cast<std::int32_t>(unit - units_.begin());
    visual.pageNumber = clamped(page.pageNumber);
    visual.bytes = std::make_shared<const DocumentBytes>(std::move(*image));
    visual.viewLabel = "Full page";
    visualPages.push_back(std::move(visual));
  }

  std::vector<DocumentEvidenceUnit> bounded = units_;
  bool truncated = false;
  if (policy_ == DocumentExtractionPolicy::BOUNDED_LOCAL) std::tie(bounded, truncated) = applyEvidenceBudget(units_);

  // The map points into `bounded`, which must stay unchanged until the merge is done.
  std::map<std::optional<std::int32_t>, const DocumentEvidenceUnit*> boundedByPage;
  for (const auto& unit : bounded) boundedByPage[unit.pageNumber] = &unit;
  std::set<std::int32_t> imagedPages;
  for (const auto& visual : visualPages) imagedPages.insert(visual.pageNumber);
  std::vector<DocumentEvidenceUnit> merged;
  // A unit the budget dropped survives without its texts if its page has an image, because the
  // image needs a unit to refer to. With pages 1, 2, 3 and page 2 dropped, an image of page 2
  // keeps a bare unit at index 1; without that image, page 3 moves from index 2 to 1.
  for (const auto& unit : units_) {
    if (auto found = boundedByPage.find(unit.pageNumber); found != boundedByPage.end()) {
      merged.push_back(*found->second);
    } else if (unit.pageNumber && imagedPages.count(*unit.pageNumber)) {
      auto bare = unit;
      bare.embeddedText.clear();
      bare.ocrText.clear();
      bare.documentStructure.clear();
      bare.visualAnalysis.clear();
      merged.push_back(std::move(bare));
    }
  }
  std::map<std::int32_t, std::int32_t> firstUnitOfPage;
  for (std::size_t i = 0; i < merged.size(); ++i) {
    // emplace keeps the first index if a page number occurs twice.
    if (merged[i].pageNumber) firstUnitOfPage.emplace(*merged[i].pageNumber, static_cast<std::int32_t>(i));
  }
  std::vector<DocumentVisualPage> kept;
  for (auto& visual : visualPages) {
    auto found = firstUnitOfPage.find(visual.pageNumber);
    if (found == firstUnitOfPage.end()) continue;
    visual.unitIndex = found->second;
    kept.push_back(std::move(visual));
  }

  model::DocumentAttachmentContext context;
  context.attachmentId = request_.attachmentId;
  context.fileName = request_.fileName;
  context.format = model::DocumentFormat::PDF;
  context.pageCount = pageCount_;
  // One page image is enough to count as readable. This test comes before isPartial_, so a
  // document that yielded nothing is FAILED rather than PARTIAL.
  const bool unreadable = kept.empty() && std::none_of(merged.begin(), merged.end(), hasText);
  if (unreadable) {
    context.status = DocumentExtractionStatus::FAILED;
    context.failureCode = UNREADABLE_DOCUMENT;
  } else if (isPartial_) {
    context.status = DocumentExtractionStatus::PARTIAL;
    context.failureCode = PARTIAL_EXTRACTION;
  } else {
    context.status = DocumentExtractionStatus::COMPLETE;
  }
  context.units = std::move(merged);
  context.isTruncated = truncated;
  return Completed{std::move(context), std::move(kept)};
}

}  // namespace vorla::desktop
