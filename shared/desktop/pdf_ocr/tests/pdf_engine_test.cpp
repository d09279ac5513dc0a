/*
 * Runs the PDF engine on small documents made by the test writer and checks what a session reports
 * and draws. Each test opens bytes through openPdfDocument and then inspects or renders the
 * session, so the engines' module and poppler are really used. Broken and locked documents check
 * the refusals, and the last test looks at the process's loaded libraries to see that a read
 * brought the module in.
 */
#include "shared/desktop/pdf_ocr/pdf_engine.hpp"

#include <link.h>

#include <gtest/gtest.h>

#include <string>

#include "shared/desktop/pdf_ocr/tests/leak_suppressions.hpp"
#include "shared/desktop/pdf_ocr/tests/test_pdfs.hpp"

namespace vorla::desktop::pdf_engine_test {
namespace {

using testpdf::Page;
using testpdf::Text;

std::shared_ptr<PDFDocumentSession> open(const std::vector<Page>& pages) {
  auto session = openPdfDocument(testpdf::writePdf(pages));
  EXPECT_NE(session, nullptr);
  return session;
}

TEST(PdfEngine, TwoColumnsAreOneBandOfTwoLines) {
  // The session ends with this statement; the inspection is a value of its own and can be used
  // after it.
  auto inspection = open({testpdf::invoicePage()})->inspect();
  ASSERT_EQ(inspection.pageCount, 1);
  ASSERT_EQ(inspection.pages.size(), 1u);
  const auto& page = inspection.pages[0];
  EXPECT_EQ(page.pageNumber, 1);
  EXPECT_EQ(page.embeddedText, "Invoice total 96.50");
  // The gap between the text and the amount is far wider than one and a half line heights, so they
  // are two lines; sharing a height, they form one band, enough for evidence.
  EXPECT_EQ(page.structuredEvidence,
            "Positioned PDF line groups (percentage bounds from the page's top-left; items in one group share a "
            "horizontal band and retain their left-to-right relationship):\n"
            "- Line group 1 [top 12-14%]: [left 8-31%] Invoice total | [left 62-80%] 96.50");
  EXPECT_TRUE(page.requiresRecognition);  // 17 letters and digits
  EXPECT_EQ(page.visualPriority, 3);
  EXPECT_FALSE(inspection.isEncrypted);
  EXPECT_FALSE(inspection.isLocked);
}

TEST(PdfEngine, PagesAreInspectedInOrderWithTheirPriorities) {
  Page lines;  // one line per band: no layout evidence
  lines.texts.push_back({72, 700, 12, "The first line of a short letter holds these words."});
  lines.texts.push_back({72, 680, 12, "The second line follows it below."});
  Page blank;
  auto inspection = open({lines, testpdf::prosePage(130), blank})->inspect();
  ASSERT_EQ(inspection.pages.size(), 3u);
  EXPECT_EQ(inspection.pages[0].embeddedText,
            "The first line of a short letter holds these words.\nThe second line follows it below.");
  EXPECT_EQ(inspection.pages[0].structuredEvidence, "");
  // The two lines hold 68 letters: past the 40 that make recognition unnecessary, but below 600,
  // hence priority 2.
  EXPECT_FALSE(inspection.pages[0].requiresRecognition);
  EXPECT_EQ(inspection.pages[0].visualPriority, 2);
  EXPECT_EQ(inspection.pages[1].visualPriority, 0);  // 650 letters, no band of two lines
  EXPECT_EQ(inspection.pages[2].pageNumber, 3);
  // A page without text is still listed, with its number, so that it can go to recognition.
  EXPECT_EQ(inspection.pages[2].embeddedText, "");
  EXPECT_TRUE(inspection.pages[2].requiresRecognition);
  EXPECT_EQ(inspection.pages[2].visualPriority, 3);
}

TEST(PdfEngine, RenderingScalesTheLongerSideAndRefusesWhatItCannotDraw) {
  Page landscape;
  landscape.width = 300;
  landscape.height = 100;
  auto session = open({testpdf::invoicePage(), landscape});
  auto letter = session->renderPageData(1, 4096);
  ASSERT_TRUE(letter);
  // 612 / 792 * 4096 is 3165.09, so the shorter side is 3165 pixels.
  EXPECT_EQ(testpdf::jpegSize(*letter), std::make_pair(3165, 4096));
  // FF D8 is the marker that starts every JPEG.
  EXPECT_EQ((*letter)[0], 0xFF);
  EXPECT_EQ((*letter)[1], 0xD8);
  EXPECT_EQ(testpdf::jpegSize(*session->renderPageData(2, 10)), std::make_pair(10, 3));  // 3.33 rounds to 3
  // The shorter side would be 100 / 300, which rounds to 0 and is raised to 1.
  EXPECT_EQ(testpdf::jpegSize(*session->renderPageData(2, 1)), std::make_pair(1, 1));   // never below one pixel
  // Sizes must be above zero, and page numbers start at 1: in this document of two pages, 0 and 3
  // lie just outside.
  for (auto [page, size] : {std::pair<std::int64_t, std::int64_t>{1, 0}, {1, -1}, {0, 100}, {3, 100}}) {
    EXPECT_EQ(session->renderPageData(page, size), std::nullopt) << page << " at " << size;
  }
}

TEST(PdfEngine, MalformedAndTruncatedBytesOpenNothing) {
  auto valid = testpdf::writePdf({testpdf::invoicePage()});
  EXPECT_EQ(openPdfDocument({}), nullptr);
  const std::string garbage = "\x01\x02 not a PDF at all";
  EXPECT_EQ(openPdfDocument(std::vector<std::uint8_t>(garbage.begin(), garbage.end())), nullptr);
  // The writer puts the cross-reference offset and the end marker last, so every one of these cuts
  // loses them.
  for (double share : {0.1, 0.5, 0.9}) {
    std::vector<std::uint8_t> cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(valid.size() * share));
    EXPECT_EQ(openPdfDocument(cut), nullptr) << share;
  }
}

TEST(PdfEngine, ALockedDocumentIsNeverAskedForItsPages) {
  auto bytes = testpdf::encryptedPdf(PDF_OCR_TEST_DATA);
  ASSERT_FALSE(bytes.empty());
  auto session = openPdfDocument(bytes);
  ASSERT_NE(session, nullptr);
  auto inspection = session->inspect();
  EXPECT_TRUE(inspection.isLocked);
  EXPECT_TRUE(inspection.isEncrypted);
  // inspect returns before it asks for a count, so this is the field's initial value, not a count
  // from poppler.
  EXPECT_EQ(inspection.pageCount, 0);
  EXPECT_TRUE(inspection.pages.empty());
  EXPECT_EQ(session->renderPageData(1, 100), std::nullopt);
}

// Tells whether a shared library whose path contains the given text is mapped into this process. A
// part of the name is enough, since the listed names can carry a folder and a version suffix.
bool loaded(const std::string& library) {
  struct Search {
    const std::string& name;
    bool found = false;
  } search{library};
  // The callback is a plain function pointer, so the lambda captures nothing and reaches the
  // search through the data pointer.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& search = *static_cast<Search*>(data);
        if (info->dlpi_name && std::string(info->dlpi_name).find(search.name) != std::string::npos) search.found = true;
        // Zero tells dl_iterate_phdr to go on to the next library.
        return 0;
      },
      &search);
  return search.found;
}

// The program links none of the engines (a check beside these tests reads its libraries); a
// document read loads their module, and with it poppler.
TEST(PdfEngine, AReadLoadsTheEnginesModule) {
  // The read has to come first, since it is what loads the module that the next checks look for.
  ASSERT_NE(open({testpdf::invoicePage()}), nullptr);
  EXPECT_TRUE(loaded("libvorla_document_engines.so"));
  EXPECT_TRUE(loaded("libpoppler"));
}

}  // namespace
}  // namespace vorla::desktop::pdf_engine_test
