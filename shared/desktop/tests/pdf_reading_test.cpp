/*
 * Drives PdfReading with scripted pages and a scripted recognizer, then runs the real PDF and
 * recognition engines from end to end. A Reading joins one inspection with its extractor, session
 * and progress log; its read() hands them to PdfReading while the doubles record what was rendered
 * and recognised. The tests compare the returned variant with those records: which pages become
 * images, at what size and in what order, and how status and failure code follow. A page's
 * priority steers both recognition and imaging under the local policy.
 */
#include "shared/desktop/pdf_reading.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "platform/text/utf16.hpp"
#include "shared/desktop/evidence_budget.hpp"
#include "shared/desktop/pdf_ocr/document_recognition_service.hpp"
#include "shared/desktop/pdf_ocr/pdf_engine.hpp"
#include "shared/desktop/pdf_ocr/tests/leak_suppressions.hpp"
#include "shared/desktop/pdf_ocr/tests/test_pdfs.hpp"

namespace vorla::desktop::pdf_reading_test {
namespace {

using model::DocumentExtractionStatus;
using services::ImageTextRecognition;

// Recognises every image as the text it was told for its size, or nothing.
class ScriptedOcr : public services::IOcrService {
 public:
  std::string transcript;
  // Tells recognition that was skipped from recognition that found nothing, since both leave the
  // text empty.
  int calls = 0;
  ImageTextRecognition recognize(const std::vector<std::uint8_t>&) override {
    ++calls;
    return {transcript, ""};
  }
  void cancelRecognition() override {}
};

// Renders a page as one byte holding its page number, unless told to give nothing.
class ScriptedSession : public PDFDocumentSession {
 public:
  explicit ScriptedSession(PDFDocumentInspection inspection) : inspection_(std::move(inspection)) {}
  PDFDocumentInspection inspect() override { return inspection_; }
  std::optional<std::vector<std::uint8_t>> renderPageData(std::int64_t pageNumber, std::int64_t size) override {
    // Recorded before the refusal below, so a render that yields no image still shows in the list.
    renders.emplace_back(pageNumber, size);
    if (!rendersImages) return std::nullopt;
    // The cast keeps the low eight bits, so page numbers stay distinct up to 255.
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(pageNumber)};
  }
  bool rendersImages = true;
  std::vector<std::pair<std::int64_t, std::int64_t>> renders;

 private:
  PDFDocumentInspection inspection_;
};

// The first number is the size of local page images: the render lists below show 1024 under
// BOUNDED_LOCAL.
const DocumentPageRenderingPolicy POLICY(1024, 2048, 8388608);

// Priority 3 also sets the flag before it, so page(3, 3) goes to recognition under the local
// policy and page(1, 2) does not. Passing "" as the text makes the page a scan with nothing
// embedded.
PDFPageInspection page(std::int64_t number, std::int64_t priority, std::string text = "page text") {
  return PDFPageInspection{number, std::move(text), "", priority == 3, priority};
}

PDFDocumentInspection inspectionOf(std::vector<PDFPageInspection> pages) {
  // Counted before the vector is moved from. Here the count equals the listed pages; the test for
  // a missing page builds its inspection by hand to break that.
  auto count = static_cast<std::int64_t>(pages.size());
  return PDFDocumentInspection{count, std::move(pages), false, false};
}

struct Reading {
  std::shared_ptr<ScriptedOcr> ocr = std::make_shared<ScriptedOcr>();
  // Built from ocr, which therefore has to be declared first: members are initialised in
  // declaration order.
  AppleDocumentTextExtractor extractor{ocr, POLICY};
  std::shared_ptr<ScriptedSession> session;
  std::vector<DocumentExtractionProgress> progress;

  explicit Reading(PDFDocumentInspection inspection)
      : session(std::make_shared<ScriptedSession>(std::move(inspection))) {}

  // Progress is appended to this object's list, so a second read() would add to what the first one
  // left there. By default the cancellation question is answered with false each time.
  DocumentExtraction read(DocumentExtractionPolicy policy = DocumentExtractionPolicy::BOUNDED_LOCAL,
                          DocumentCancelledCallback isCancelled = [] { return false; }) {
    PdfRequest request{"att", "doc.pdf", [this](const DocumentExtractionProgress& p) { progress.push_back(p); },
                       std::move(isCancelled), policy};
    return PdfReading(extractor, session, std::move(request), session->inspect()).read();
  }
};

std::vector<std::int32_t> imagedPages(const DocumentExtraction& extraction) {
  std::vector<std::int32_t> pages;
  // A cancelled extraction holds no Completed, so std::get throws and the test fails instead of
  // seeing an empty list.
  for (const auto& visual : std::get<Completed>(extraction).visualPages) pages.push_back(visual.pageNumber);
  return pages;
}

TEST(PdfReading, PageImagesAreSpreadOverTheHighestPriorities) {
  std::vector<PDFPageInspection> scans;
  for (int i = 1; i <= 10; ++i) scans.push_back(page(i, 3, ""));
  Reading tenScans(inspectionOf(scans));
  tenScans.ocr->transcript = "recognised";
  // Ten equal pages share four images, evenly spaced with both ends kept: positions 0, 3, 6 and 9
  // are pages 1, 4, 7 and 10.
  EXPECT_THAT(imagedPages(tenScans.read()), ::testing::ElementsAre(1, 4, 7, 10));
  // The limit of four applies to images, not to recognition.
  EXPECT_EQ(tenScans.ocr->calls, 10);

  std::vector<PDFPageInspection> mixed;
  // Pages 3 and 6 get priority 3, the other five priority 2. The two top pages take two of the
  // four places, and the ends of the lower group, 1 and 7, take the rest. The result is in page
  // order, not priority order.
  for (int i = 1; i <= 7; ++i) mixed.push_back(page(i, i == 3 || i == 6 ? 3 : 2));
  Reading twoAndFive(inspectionOf(mixed));
  // Kept in a variable because the loop below walks a vector inside it.
  auto extraction = twoAndFive.read();
  EXPECT_THAT(imagedPages(extraction), ::testing::ElementsAre(1, 3, 6, 7));
  for (const auto& visual : std::get<Completed>(extraction).visualPages) {
    EXPECT_EQ(visual.viewLabel, "Full page");
    // unitIndex is a position in context.units, not a page number, and has to lead to the unit of
    // the same page.
    EXPECT_EQ(std::get<Completed>(extraction).context.units[visual.unitIndex].pageNumber, visual.pageNumber);
  }
  // Recognition renders at 4096, page images at the local 1024.
  EXPECT_THAT(twoAndFive.session->renders,
              ::testing::ElementsAre(std::pair<std::int64_t, std::int64_t>{3, 4096}, std::pair{6, 4096},
                                     std::pair{1, 1024}, std::pair{3, 1024}, std::pair{6, 1024}, std::pair{7, 1024}));

  // Pages with text and priority 0 get no image, and the lack of images does not lower the status.
  Reading textRich(inspectionOf({page(1, 0), page(2, 0), page(3, 0)}));
  auto rich = textRich.read();
  EXPECT_TRUE(imagedPages(rich).empty());
  EXPECT_EQ(std::get<Completed>(rich).context.status, DocumentExtractionStatus::COMPLETE);
  EXPECT_EQ(std::get<Completed>(rich).context.failureCode, std::nullopt);
}

TEST(PdfReading, BlankScansArePartialAndUnrenderableOnesUnreadable) {
  std::vector<PDFPageInspection> scans;
  for (int i = 1; i <= 6; ++i) scans.push_back(page(i, 3, ""));
  // The transcript stays empty, so these six scans have neither embedded nor recognised text.
  Reading blank(inspectionOf(scans));
  auto partial = std::get<Completed>(blank.read());
  EXPECT_EQ(partial.context.status, DocumentExtractionStatus::PARTIAL);
  EXPECT_EQ(partial.context.failureCode, "partial_extraction");
  EXPECT_EQ(partial.visualPages.size(), 4u);
  // Blank units stay only where they carry an image, and the images point at them.
  ASSERT_EQ(partial.context.units.size(), 4u);
  // Two of the six blank pages have no image and are dropped; the four left are renumbered from 0,
  // so the image indexes must follow the new positions, not the old ones.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(partial.visualPages[i].unitIndex, static_cast<std::int32_t>(i));

  Reading unrenderable(inspectionOf(scans));
  // Without a rendered image there is nothing to recognise or attach, so no unit survives. The
  // page count still reports the 6 pages of the inspection.
  unrenderable.session->rendersImages = false;
  auto failed = std::get<Completed>(unrenderable.read());
  EXPECT_EQ(failed.context.status, DocumentExtractionStatus::FAILED);
  EXPECT_EQ(failed.context.failureCode, "unreadable_document");
  EXPECT_EQ(failed.context.pageCount, 6);
  EXPECT_TRUE(failed.context.units.empty());
  EXPECT_TRUE(failed.visualPages.empty());
  EXPECT_EQ(unrenderable.ocr->calls, 0);

  // Without a recognizer a scan is read as recognised to nothing.
  AppleDocumentTextExtractor withoutOcr(nullptr, POLICY);
  // Page 1 is a scan and page 2 has its own text, so the absent recognizer costs one page and the
  // reading is partial, not failed.
  auto session = std::make_shared<ScriptedSession>(inspectionOf({page(1, 3, ""), page(2, 0)}));
  PdfRequest request{"att", "doc.pdf", [](const auto&) {}, [] { return false; },
                     DocumentExtractionPolicy::BOUNDED_LOCAL};
  auto unrecognised = std::get<Completed>(PdfReading(withoutOcr, session, request, session->inspect()).read());
  EXPECT_EQ(unrecognised.context.failureCode, "partial_extraction");
  // Nothing rendered for recognition: only the scan's page image.
  EXPECT_THAT(session->renders, ::testing::ElementsAre(std::pair<std::int64_t, std::int64_t>{1, 1024}));

  // Under the cloud policy a scan is an image, not recognised, and not partial.
  Reading cloud(inspectionOf({page(1, 3, ""), page(2, 0)}));
  auto whole = std::get<Completed>(cloud.read(DocumentExtractionPolicy::COMPLETE_CLOUD));
  EXPECT_EQ(cloud.ocr->calls, 0);
  EXPECT_EQ(whole.context.status, DocumentExtractionStatus::COMPLETE);
  // Page 2 has text and priority 0, which earns no image under the local policy, yet it gets one
  // here.
  EXPECT_EQ(whole.visualPages.size(), 2u);
}

TEST(PdfReading, PageTextsAreBoundedByHeadMarkerAndTail) {
  // One unit over the limit once the surrounding blanks are trimmed.
  std::string text(6001, 'x');
  auto bounded = PdfReading::boundedPageText("  " + text + "\n", PdfReading::PAGE_TEXT_LIMIT,
                                             DocumentExtractionPolicy::BOUNDED_LOCAL);
  // The marker counts towards the limit. Its 13 units leave 5987 of 6000 for text, and the odd one
  // goes to the head: 2994 + 13 + 2993.
  EXPECT_EQ(bounded, std::string(2994, 'x') + std::string(TRIM_MARKER) + std::string(2993, 'x'));
  EXPECT_EQ(platform::utf16Length(bounded), 6000u);
  // A text of exactly the limit is kept whole and gets no marker.
  EXPECT_EQ(PdfReading::boundedPageText(std::string(6000, 'x'), 6000, DocumentExtractionPolicy::BOUNDED_LOCAL),
            std::string(6000, 'x'));
  // The cloud policy neither trims nor cuts: the leading blank and all 6001 letters survive.
  EXPECT_EQ(PdfReading::boundedPageText(" " + text, 6000, DocumentExtractionPolicy::COMPLETE_CLOUD), " " + text);
  // 8995 units, cut below to 3994 + 13 + 3993 = 8000. The blank sits right after the head, so it
  // falls in the dropped middle.
  std::string structure = std::string(3994, 's') + " " + std::string(5000, 't');
  auto cut = PdfReading::boundedPageText(structure, PdfReading::PAGE_STRUCTURE_LIMIT,
                                         DocumentExtractionPolicy::BOUNDED_LOCAL);
  EXPECT_EQ(cut, std::string(3994, 's') + std::string(TRIM_MARKER) + std::string(3993, 't'));
}

TEST(PdfReading, ProgressAndCancellation) {
  Reading three(inspectionOf({page(1, 0), page(2, 0), page(3, 0)}));
  three.read();
  using P = DocumentExtractionProgress;
  // Page steps count from 1 up to the total; the structure step that follows carries no numbers.
  EXPECT_THAT(three.progress, ::testing::ElementsAre(P{DocumentExtractionPhase::READING, 1, 3},
                                                     P{DocumentExtractionPhase::READING, 2, 3},
                                                     P{DocumentExtractionPhase::READING, 3, 3},
                                                     P{DocumentExtractionPhase::UNDERSTANDING_STRUCTURE, {}, {}}));
  // Cancelled once the last page was read (one question before each page, one after).
  for (int answeredFalse : {0, 2, 3}) {
    Reading cancelled(inspectionOf({page(1, 0), page(2, 0), page(3, 0)}));
    int asked = 0;
    // answeredFalse is how many questions get false before the first true. With three pages, 0
    // stops before page 1, 2 stops before page 3, and 3 stops at the question after page 3, where
    // finished work is still discarded.
    EXPECT_EQ(cancelled.read(DocumentExtractionPolicy::BOUNDED_LOCAL, [&] { return asked++ >= answeredFalse; }),
              DocumentExtraction(Cancelled{}))
        << answeredFalse;
  }
  // A page the inspection misses makes the reading partial from the start.
  Reading gap(PDFDocumentInspection{3, {page(1, 0), page(3, 0)}, false, false});
  auto result = std::get<Completed>(gap.read());
  EXPECT_EQ(result.context.failureCode, "partial_extraction");
  // Units follow the listed pages, so with page 2 absent position 1 holds page 3.
  EXPECT_EQ(result.context.units[1].locator, "Page 3");
}

// The real engines: a page the bridge renders, put back as the only image of a new PDF, is
// recognised by the extractor.
TEST(PdfReadingWithTheEngines, AScannedPageIsRecognised) {
  testpdf::Page original;
  original.texts.push_back({72, 700, 30, "Delivery note 4471"});
  auto rendered = openPdfDocument(testpdf::writePdf({original}))->renderPageData(1, 1700);
  // Stops here on an empty result, which is dereferenced below.
  ASSERT_TRUE(rendered);
  testpdf::Page scan;
  // The new page carries just the picture and no text objects, so embeddedText has to be empty and
  // the words can come from recognition alone.
  scan.jpeg = *rendered;
  auto scanned = testpdf::writePdf({scan});

  AppleDocumentTextExtractor extractor(createOcrService(), POLICY);
  auto extraction = extractor.extractDocument("att", "scan.pdf", scanned, DocumentExtractionPolicy::BOUNDED_LOCAL);
  const auto& done = std::get<Completed>(extraction);
  ASSERT_EQ(done.context.units.size(), 1u);
  EXPECT_EQ(done.context.units[0].embeddedText, "");
  // Searched for, not compared whole, because a recognizer may put other characters around the
  // words. The transcript is printed on failure.
  EXPECT_NE(done.context.units[0].ocrText.find("Delivery note 4471"), std::string::npos) << done.context.units[0].ocrText;
  EXPECT_EQ(done.context.status, DocumentExtractionStatus::COMPLETE);
  ASSERT_EQ(done.visualPages.size(), 1u);
  // The longer side is the local size from POLICY, and the width follows from the page's shape.
  EXPECT_EQ(testpdf::jpegSize(*done.visualPages[0].bytes), std::make_pair(791, 1024));

  // An encrypted file comes back as Completed with a failure code, not as an exception, and its
  // pages are not counted.
  auto locked = extractor.extractDocument("att", "locked.pdf", testpdf::encryptedPdf(PDF_OCR_TEST_DATA),
                                          DocumentExtractionPolicy::BOUNDED_LOCAL);
  EXPECT_EQ(std::get<Completed>(locked).context.failureCode, "encrypted_pdf");
  EXPECT_EQ(std::get<Completed>(locked).context.pageCount, 0);
  // A PDF keeps its cross-reference data at the end, so keeping the first half of the bytes cuts
  // it off.
  std::vector<std::uint8_t> truncated(scanned.begin(), scanned.begin() + static_cast<std::ptrdiff_t>(scanned.size() / 2));
  EXPECT_EQ(std::get<Completed>(extractor.extractDocument("att", "cut.pdf", truncated,
                                                          DocumentExtractionPolicy::BOUNDED_LOCAL))
                .context.failureCode,
            "malformed_pdf");
}

}  // namespace
}  // namespace vorla::desktop::pdf_reading_test
