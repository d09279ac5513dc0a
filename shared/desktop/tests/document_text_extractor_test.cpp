/*
 * Follows documents from file name and bytes to an extraction result: the format is chosen first,
 * then text formats are split into units, while PDFs are opened through a bridge, inspected and
 * handed to a page reading. Scripted doubles replace text recognition, the PDF session and the
 * bridge, so each failure code can be provoked by one setting. Progress and cancellation callbacks
 * may run on a worker thread, which is why the recorder locks.
 */
#include "shared/desktop/document_text_extractor.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "shared/services/inference/inference_exception.hpp"

namespace vorla::desktop::document_text_extractor_test {
namespace {

using model::DocumentExtractionStatus;
using model::DocumentFormat;

// Goes by the view's length, so bytes after a NUL are kept if the view was built with an explicit
// size.
DocumentBytes bytesOf(std::string_view text) { return DocumentBytes(text.begin(), text.end()); }

// Recognizes nothing, so text found in these tests comes from the document or from a scripted page
// reading.
class NoOcr : public services::IOcrService {
 public:
  services::ImageTextRecognition recognize(const std::vector<std::uint8_t>&) override {
    return services::ImageTextRecognition::Empty;
  }
  void cancelRecognition() override {}
};

// Answers with the inspection it was given and renders no page.
class ScriptedSession : public PDFDocumentSession {
 public:
  explicit ScriptedSession(PDFDocumentInspection inspection) : inspection_(std::move(inspection)) {}
  PDFDocumentInspection inspect() override { return inspection_; }
  std::optional<std::vector<std::uint8_t>> renderPageData(std::int64_t, std::int64_t) override { return std::nullopt; }

 private:
  PDFDocumentInspection inspection_;
};

class ScriptedBridge : public PDFDocumentBridgeHelper {
 public:
  // Null until a test sets it. With the reader available, a null session stands for a file that
  // cannot be opened; the flag below is what tells the two failures apart.
  std::shared_ptr<PDFDocumentSession> session;
  // False: as when the engines' module cannot be loaded (nothing opens then).
  bool readerAvailable = true;
  std::shared_ptr<PDFDocumentSession> openPDF(const std::vector<std::uint8_t>&) override {
    return readerAvailable ? session : nullptr;
  }
  bool isPDFReaderAvailable() override { return readerAvailable; }
};

// The callback holds a pointer to the recorder, so the recorder must outlive the extraction and
// any request that keeps the callback.
struct Recorder {
  std::mutex mutex;
  std::vector<DocumentExtractionProgress> reports;
  DocumentProgressCallback callback() {
    return [this](const DocumentExtractionProgress& p) {
      std::lock_guard lock(mutex);
      reports.push_back(p);
    };
  }
};

const DocumentPageRenderingPolicy POLICY(1024, 2048, 8388608);

// Tests of text formats leave bridge and page reading null; the PDF tests pass a scripted bridge,
// and a page reading where they get that far.
AppleDocumentTextExtractor extractorWith(std::shared_ptr<PDFDocumentBridgeHelper> bridge = nullptr,
                                         PdfPageReading read = nullptr) {
  return AppleDocumentTextExtractor(std::make_shared<NoOcr>(), POLICY, std::move(bridge), std::move(read));
}

// Returns a reference into the extraction, which has to stay alive while it is used. A cancelled
// extraction holds no Completed, and std::get then throws and fails the test.
const model::DocumentAttachmentContext& contextOf(const DocumentExtraction& extraction) {
  return std::get<Completed>(extraction).context;
}

// The last extension decides, without regard to case: "a.tar.gz" is judged by "gz". A name that is
// only an extension, such as ".md", counts as having one.
TEST(DocumentFormatForFileName, ExtensionTable) {
  struct Case {
    const char* name;
    DocumentFormat format;
  };
  for (const auto& c : {Case{"Notes.MD", DocumentFormat::MARKDOWN}, Case{"data.YAML", DocumentFormat::PLAIN_TEXT},
                        Case{"report.PDF", DocumentFormat::PDF}, Case{".md", DocumentFormat::MARKDOWN},
                        Case{"a.tar.gz", DocumentFormat::UNSUPPORTED}, Case{"p.xhtml", DocumentFormat::UNSUPPORTED},
                        Case{"README", DocumentFormat::UNSUPPORTED}, Case{".xyz", DocumentFormat::UNSUPPORTED},
                        Case{"t.tsv", DocumentFormat::DELIMITED_TEXT}, Case{"d.rtf", DocumentFormat::RICH_TEXT},
                        Case{"page.htm", DocumentFormat::HTML}, Case{"x.sql", DocumentFormat::PLAIN_TEXT}}) {
    EXPECT_EQ(documentFormatForFileName(c.name), c.format) << c.name;
  }
}

// Contents that carry a format's signature are that format whatever the name; otherwise the
// name decides, and where it names no format the bytes do: text (or nothing at all) is plain
// text, anything else is not read.
TEST(DocumentFormatOf, TheContentsTheNameThenTheBytesDecide) {
  // Places cut so that it ends exactly where the sample ends, with rest just beyond it. For a cut
  // of two bytes there are TEXT_SNIFF_BYTES - 2 letters, then the two bytes, and the remainder
  // starts at index TEXT_SNIFF_BYTES.
  const auto sampleEndingWith = [](std::string cut, std::string rest) {
    return std::string(TEXT_SNIFF_BYTES - cut.size(), 'a') + cut + rest + " and more";
  };
  struct Case {
    const char* name;
    std::string bytes;
    DocumentFormat format;
  };
  // Strings that contain a NUL are built with a length, such as 6 for the archive, since a plain
  // literal would end at the NUL. Tab, form feed and escape pass as text and the bell does not. A
  // signature counts only at the very start, so "notes.txt" with one in mid-sentence stays plain
  // text.
  for (const auto& c : {
           Case{"hostname", "workstation\n", DocumentFormat::PLAIN_TEXT},
           Case{"README", "# Notes\r\n\tIndented, caf\xC3\xA9 \x1B[1mbold\x1B[0m\f", DocumentFormat::PLAIN_TEXT},
           Case{"notes.org", "* heading", DocumentFormat::PLAIN_TEXT},
           Case{".bashrc", "export A=1", DocumentFormat::PLAIN_TEXT},
           // The sample's end cuts a character of two, three or four bytes: read whole.
           Case{"cut after one of two", sampleEndingWith("\xC3", "\xA9"), DocumentFormat::PLAIN_TEXT},
           Case{"cut after two of three", sampleEndingWith("\xE2\x82", "\xAC"), DocumentFormat::PLAIN_TEXT},
           Case{"cut after three of four", sampleEndingWith("\xF0\x9F\x98", "\x80"), DocumentFormat::PLAIN_TEXT},
           Case{"cut after one of four", sampleEndingWith("\xF0", "\x9F\x98\x80"), DocumentFormat::PLAIN_TEXT},
           // Trailing bytes that are no cut character: a stray continuation byte, a Latin-1
           // letter, a lead byte the file's next byte does not continue.
           Case{"stray continuation at the end", sampleEndingWith("\xC3\xA9\x80", ""), DocumentFormat::UNSUPPORTED},
           Case{"Latin-1 letter at the end", sampleEndingWith("caf\xE9", ""), DocumentFormat::UNSUPPORTED},
           Case{"lead not continued", sampleEndingWith("\xE2\x82", "x"), DocumentFormat::UNSUPPORTED},
           Case{"two leads at the end", sampleEndingWith("\xC3\xC3", "\xA9"), DocumentFormat::UNSUPPORTED},
           Case{"archive", std::string("PK\x03\x04\x14\0", 6), DocumentFormat::UNSUPPORTED},
           Case{"report.docx", std::string("PK\x03\x04\x14\0", 6), DocumentFormat::UNSUPPORTED},
           Case{"latin1", "caf\xE9", DocumentFormat::UNSUPPORTED},
           Case{"bell", "ding\x07", DocumentFormat::UNSUPPORTED},
           Case{"empty", "", DocumentFormat::PLAIN_TEXT},
           Case{"report.pdf", "plain words", DocumentFormat::PDF},
           Case{"page.html", "plain words", DocumentFormat::HTML},
           // The contents' signature, whatever the name.
           Case{"scan", std::string("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\0", 23), DocumentFormat::PDF},
           Case{"scan.txt", "%PDF-1.4\n", DocumentFormat::PDF},
           Case{"letter", "{\\rtf1\\ansi Hello}", DocumentFormat::RICH_TEXT},
           Case{"letter.md", "{\\rtf1\\ansi Hello}", DocumentFormat::RICH_TEXT},
           Case{"notes.txt", "see %PDF- and {\\rtf", DocumentFormat::PLAIN_TEXT},
       }) {
    EXPECT_EQ(documentFormatOf(c.name, bytesOf(c.bytes)), c.format) << c.name;
  }
}

// What a file without a telling name holds is read as what it is: a PDF opens as one, an empty
// file is said to be empty.
TEST(DocumentTextExtractor, AFileWithoutExtensionIsReadByItsContents) {
  auto bridge = std::make_shared<ScriptedBridge>();
  PDFDocumentInspection inspection;
  inspection.pageCount = 2;
  // Locked is a convenient state to test: its failure code comes from the inspection, so it proves
  // that the PDF path was taken without needing a page reading.
  inspection.isLocked = true;
  bridge->session = std::make_shared<ScriptedSession>(inspection);
  auto extractor = extractorWith(bridge);
  const auto pdf = extractor.extractDocument("id", "scan", bytesOf("%PDF-1.7\n"), DocumentExtractionPolicy::BOUNDED_LOCAL);
  EXPECT_EQ(contextOf(pdf).format, DocumentFormat::PDF);
  EXPECT_EQ(contextOf(pdf).failureCode, "encrypted_pdf") << "opened and inspected as a PDF";
  // The name has no extension, so the absence of bytes first makes it plain text and then an empty
  // document, not an unsupported one.
  const auto empty = extractor.extractDocument("id", "notes", {}, DocumentExtractionPolicy::BOUNDED_LOCAL);
  EXPECT_EQ(contextOf(empty).status, DocumentExtractionStatus::FAILED);
  EXPECT_EQ(contextOf(empty).failureCode, "empty_document");
}

TEST(DocumentTextExtractor, UnsupportedEmptyBlankAndCancelled) {
  auto extractor = extractorWith();
  // The literal is split after \x7F because a hex escape takes in all hex digits that follow, and
  // the E of "ELF" is one. The length of 8 keeps the final NUL.
  const auto binary = bytesOf(std::string_view("\x7F" "ELF\x02\x01\x01\0", 8));
  for (const char* name : {"a.tar.gz", "p.xhtml", "README", ".xyz"}) {
    Recorder recorder;
    auto result = extractor.extractDocument("id", name, binary, DocumentExtractionPolicy::BOUNDED_LOCAL,
                                            recorder.callback());
    const auto& context = contextOf(result);
    EXPECT_EQ(context.status, DocumentExtractionStatus::UNSUPPORTED);
    EXPECT_EQ(context.failureCode, "unsupported_format");
    // The format is refused before reading begins, so no progress may have been shown.
    EXPECT_TRUE(recorder.reports.empty());
  }
  Recorder recorder;
  auto empty = extractor.extractDocument("id", "e.txt", {}, DocumentExtractionPolicy::BOUNDED_LOCAL,
                                         recorder.callback());
  EXPECT_EQ(contextOf(empty).status, DocumentExtractionStatus::FAILED);
  EXPECT_EQ(contextOf(empty).failureCode, "empty_document");
  // An empty text file is found out only after both phases were reported, whereas the empty PDF
  // below fails before any report.
  EXPECT_THAT(recorder.reports,
              ::testing::ElementsAre(DocumentExtractionProgress{DocumentExtractionPhase::READING, 1, 1},
                                     DocumentExtractionProgress{DocumentExtractionPhase::UNDERSTANDING_STRUCTURE}));
  Recorder pdfRecorder;
  auto emptyPdf = extractor.extractDocument("id", "e.pdf", {}, DocumentExtractionPolicy::BOUNDED_LOCAL,
                                            pdfRecorder.callback());
  EXPECT_EQ(contextOf(emptyPdf).failureCode, "empty_document");
  EXPECT_TRUE(pdfRecorder.reports.empty());
  // Blanks and line ends alone are not an empty document: there are bytes, but no text to use.
  auto blank = extractor.extractDocument("id", "b.txt", bytesOf(" \n\t\r\n "), DocumentExtractionPolicy::BOUNDED_LOCAL);
  EXPECT_EQ(contextOf(blank).failureCode, "unreadable_document");
  // This name would give an unsupported format, so the cancelled result shows that cancellation is
  // asked about before the format is refused.
  auto cancelled = extractor.extractDocument("id", "a.tar.gz", bytesOf("x"), DocumentExtractionPolicy::BOUNDED_LOCAL,
                                             {}, [] { return true; });
  EXPECT_EQ(cancelled, DocumentExtraction(Cancelled{}));
}

// A text file without an extension is read as plain text, as the intake accepted it.
TEST(DocumentTextExtractor, ATextFileWithoutAnExtensionIsReadAsPlainText) {
  auto extractor = extractorWith();
  // Copied, not bound by reference: the extraction is a temporary that ends with this statement.
  const auto context = contextOf(
      extractor.extractDocument("id", "hostname", bytesOf("workstation\n"), DocumentExtractionPolicy::BOUNDED_LOCAL));
  EXPECT_EQ(context.format, DocumentFormat::PLAIN_TEXT);
  EXPECT_EQ(context.status, DocumentExtractionStatus::COMPLETE);
  // Stops the test here if there is no unit, as front() on an empty list is undefined.
  ASSERT_FALSE(context.units.empty());
  EXPECT_THAT(context.units.front().embeddedText, ::testing::HasSubstr("workstation"));
}

TEST(DocumentTextExtractor, ByteLimitOnlyUnderTheBoundedPolicy) {
  auto extractor = extractorWith();
  // One byte short of the limit, so the first byte of the two-byte character is the last one
  // inside it and the second falls outside.
  std::string text(TEXT_DOCUMENT_BYTE_LIMIT - 1, 'a');
  text += "\xC3\xA9";  // the limit cuts this character
  // Pads the text to exactly 2000000 bytes.
  text += std::string(2000000 - text.size(), 'b');
  auto bounded = extractStructuredText("big.txt", bytesOf(text), DocumentFormat::PLAIN_TEXT,
                                       DocumentExtractionPolicy::BOUNDED_LOCAL);
  EXPECT_TRUE(bounded.isTruncated);
  // Truncation is not a failure: no code is set, and the extraction below still ends as complete.
  EXPECT_EQ(bounded.failureCode, std::nullopt);
  auto result = extractor.extractDocument("id", "big.txt", bytesOf(text), DocumentExtractionPolicy::BOUNDED_LOCAL);
  EXPECT_EQ(contextOf(result).status, DocumentExtractionStatus::COMPLETE);
  EXPECT_TRUE(contextOf(result).isTruncated);
  const auto& last = contextOf(result).units.back().embeddedText;
  // The replacement character in UTF-8: half a character at the cut is decoded to it instead of
  // being passed on as a broken byte.
  EXPECT_EQ(last.substr(last.size() - 3), "\xEF\xBF\xBD");

  auto cloud = extractStructuredText("big.txt", bytesOf(text), DocumentFormat::PLAIN_TEXT,
                                     DocumentExtractionPolicy::COMPLETE_CLOUD);
  EXPECT_FALSE(cloud.isTruncated);
  std::size_t total = 0;
  // Adds one per unit for the separator between units, and the subtraction below drops the one
  // after the last. The text has no line end, so a complete reading comes back to its 2000000
  // bytes.
  for (const auto& unit : cloud.units) total += unit.embeddedText.size() + 1;
  EXPECT_EQ(total - 1, text.size());
}

TEST(DocumentTextExtractor, RichText) {
  auto extractor = extractorWith();
  Recorder recorder;
  auto result = extractor.extractDocument(
      "id", "n.rtf", bytesOf("{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 One\\par Two}"),
      DocumentExtractionPolicy::BOUNDED_LOCAL, recorder.callback());
  EXPECT_EQ(contextOf(result).status, DocumentExtractionStatus::COMPLETE);
  ASSERT_EQ(contextOf(result).units.size(), 1u);
  // The paragraph mark becomes a line end, which makes two lines; the font table adds no text.
  EXPECT_EQ(contextOf(result).units[0].locator, "Lines 1\u20132");
  EXPECT_EQ(contextOf(result).units[0].embeddedText, "One\nTwo");
  EXPECT_EQ(recorder.reports.size(), 2u);
  // The name alone calls this rich text. The parsing then fails after both progress reports, and
  // the context still carries the format that was tried.
  Recorder failing;
  auto unreadable = extractor.extractDocument("id", "n.rtf", bytesOf("not rich text"),
                                              DocumentExtractionPolicy::BOUNDED_LOCAL, failing.callback());
  EXPECT_EQ(contextOf(unreadable).failureCode, "unreadable_document");
  EXPECT_EQ(contextOf(unreadable).format, DocumentFormat::RICH_TEXT);
  EXPECT_EQ(failing.reports.size(), 2u);
}

TEST(DocumentTextExtractor, RunsOnAWorkerAndRichTextHasNoLimitInTheCloud) {
  auto extractor = extractorWith();
  std::string rtf = "{\\rtf1 " + std::string(100000, 'r') + "}";
  std::thread::id progressThread;
  std::thread::id cancelThread;
  // Both callbacks write to locals by reference, without a lock. The test reads them after the
  // call has returned, when the extraction is over.
  auto result = extractor.extractDocument(
      "id", "long.rtf", bytesOf(rtf), DocumentExtractionPolicy::COMPLETE_CLOUD,
      [&](const DocumentExtractionProgress&) { progressThread = std::this_thread::get_id(); },
      [&] {
        cancelThread = std::this_thread::get_id();
        return false;
      });
  EXPECT_NE(progressThread, std::this_thread::get_id());
  EXPECT_NE(cancelThread, std::this_thread::get_id());
  EXPECT_FALSE(contextOf(result).isTruncated);
  // All 100000 letters arrive in a single unit, so the complete policy neither cuts nor splits
  // them.
  EXPECT_EQ(contextOf(result).units[0].embeddedText.size(), 100000u);
  // The same bytes under the bounded policy are cut, so the difference comes from the policy and
  // not from the file.
  auto bounded = extractor.extractDocument("id", "long.rtf", bytesOf(rtf), DocumentExtractionPolicy::BOUNDED_LOCAL);
  EXPECT_TRUE(contextOf(bounded).isTruncated);
  EXPECT_EQ(contextOf(bounded).status, DocumentExtractionStatus::COMPLETE);
}

TEST(DocumentTextExtractor, PdfBranchHandsOverToThePageReading) {
  auto bridge = std::make_shared<ScriptedBridge>();
  // Bytes that are no PDF open nothing.
  auto plain = extractorWith();
  // The name makes this a PDF although the bytes have no signature, so the failure is about a
  // damaged PDF and not about the format.
  EXPECT_EQ(contextOf(plain.extractDocument("id", "r.pdf", bytesOf("\x01\x02garbage"),
                                            DocumentExtractionPolicy::BOUNDED_LOCAL))
                .failureCode,
            "malformed_pdf");

  // Without the PDF reader nothing opens, and the failure says so rather than blaming the file.
  bridge->readerAvailable = false;
  const auto unavailable = extractorWith(bridge).extractDocument("id", "r.pdf", bytesOf("%PDF-1.7 a good file"),
                                                                 DocumentExtractionPolicy::BOUNDED_LOCAL);
  EXPECT_EQ(contextOf(unavailable).failureCode, "pdf_reader_unavailable");
  EXPECT_EQ(contextOf(unavailable).status, DocumentExtractionStatus::FAILED);
  bridge->readerAvailable = true;
  // The session is still null here and only the flag has changed, so now the file is blamed.
  EXPECT_EQ(contextOf(extractorWith(bridge).extractDocument("id", "r.pdf", bytesOf("%PDF-1.7 damaged"),
                                                            DocumentExtractionPolicy::BOUNDED_LOCAL))
                .failureCode,
            "malformed_pdf");

  bridge->session = std::make_shared<ScriptedSession>(PDFDocumentInspection{3, {}, true, true});
  auto locked = extractorWith(bridge).extractDocument("id", "r.pdf", bytesOf("%PDF"),
                                                      DocumentExtractionPolicy::BOUNDED_LOCAL);
  EXPECT_EQ(contextOf(locked).failureCode, "encrypted_pdf");
  // The page count found by the inspection is kept even though the pages stay locked.
  EXPECT_EQ(contextOf(locked).pageCount, 3);

  bridge->session = std::make_shared<ScriptedSession>(PDFDocumentInspection{0, {}, false, false});
  auto empty = extractorWith(bridge).extractDocument("id", "r.pdf", bytesOf("%PDF"),
                                                     DocumentExtractionPolicy::BOUNDED_LOCAL);
  EXPECT_EQ(contextOf(empty).failureCode, "empty_document");
  // Zero pages leave the count unset instead of reporting 0.
  EXPECT_EQ(contextOf(empty).pageCount, std::nullopt);

  PDFDocumentInspection inspection{1, {PDFPageInspection{1, "text", "", false, 0}}, false, false};
  bridge->session = std::make_shared<ScriptedSession>(inspection);
  Completed answer{model::DocumentAttachmentContext{.attachmentId = "id", .fileName = "r.pdf"}, {}};
  std::shared_ptr<PDFDocumentSession> seenSession;
  PdfRequest seenRequest;
  PDFDocumentInspection seenInspection;
  // Copies its arguments to the locals above and returns a fixed answer. They are captured by
  // reference, so they have to outlive the extractor's calls.
  auto extractor = extractorWith(bridge, [&](const auto& session, const PdfRequest& request, const auto& inspected) {
    seenSession = session;
    seenRequest = request;
    seenInspection = inspected;
    return DocumentExtraction(answer);
  });
  // The answer of the page reading must come back unchanged, whatever the extractor knows about
  // the document.
  EXPECT_EQ(extractor.extractDocument("id", "r.pdf", bytesOf("%PDF"), DocumentExtractionPolicy::COMPLETE_CLOUD),
            DocumentExtraction(answer));
  EXPECT_EQ(seenSession, bridge->session);
  EXPECT_EQ(seenRequest.attachmentId, "id");
  EXPECT_EQ(seenRequest.fileName, "r.pdf");
  EXPECT_EQ(seenRequest.policy, DocumentExtractionPolicy::COMPLETE_CLOUD);
  // The caller passed no cancellation callback here, yet the request must carry one that can be
  // called and says no.
  EXPECT_FALSE(seenRequest.isCancelled());
  EXPECT_EQ(seenInspection, inspection);

  // The page reading reports to the caller's callbacks; the extractor itself reports nothing.
  Recorder recorder;
  int cancelChecks = 0;
  // The callback says no the first time and yes from then on. The extractor asks once before
  // handing over, so the extraction goes through, and the second question, asked through the kept
  // request, is answered with yes.
  extractor.extractDocument("id", "r.pdf", bytesOf("%PDF"), DocumentExtractionPolicy::BOUNDED_LOCAL,
                            recorder.callback(), [&] { return ++cancelChecks > 1; });
  EXPECT_TRUE(recorder.reports.empty());
  EXPECT_EQ(cancelChecks, 1);
  const DocumentExtractionProgress page{DocumentExtractionPhase::READING, 1, 1};
  // The request outlives the extraction and still refers to the recorder and the counter, which is
  // why both are locals of the test.
  seenRequest.onProgress(page);
  EXPECT_THAT(recorder.reports, ::testing::ElementsAre(page));
  EXPECT_TRUE(seenRequest.isCancelled());
  EXPECT_EQ(seenRequest.policy, DocumentExtractionPolicy::BOUNDED_LOCAL);

  auto failing = extractorWith(bridge, [](const auto&, const auto&, const auto&) -> DocumentExtraction {
    throw services::pageImagesTooLargeException();
  });
  // An exception from the page reading passes through to the caller and is not turned into a
  // failed context.
  EXPECT_THROW(failing.extractDocument("id", "r.pdf", bytesOf("%PDF"), DocumentExtractionPolicy::COMPLETE_CLOUD),
               services::InferenceException);
}

TEST(DocumentTextExtractor, ExtractTextJoinsUnits) {
  auto bridge = std::make_shared<ScriptedBridge>();
  bridge->session = std::make_shared<ScriptedSession>(PDFDocumentInspection{3, {}, false, false});
  auto extractor = extractorWith(bridge, [](const auto&, const auto&, const auto&) {
    model::DocumentAttachmentContext context;
    // Three units: text, a lone blank, and one that is changed below to have recognized text only.
    for (const char* text : {"a", " ", "b"}) {
      model::DocumentEvidenceUnit unit;
      unit.embeddedText = text;
      context.units.push_back(unit);
    }
    // With the embedded text empty, the recognized text has to be used for this unit.
    context.units[2].embeddedText = "";
    context.units[2].ocrText = "b";
    return DocumentExtraction(Completed{context, {}});
  });
  // Units are joined by two line ends. The blank one shrinks to nothing but keeps its place, so
  // "a", an empty text and "b" give four line ends in a row.
  EXPECT_EQ(extractor.extractText("s.pdf", bytesOf("%PDF")), "a\n\n\n\nb");
  // A document that cannot be read gives an empty text here, without an exception or a failure
  // code.
  EXPECT_EQ(extractor.extractText("s.zip", bytesOf(std::string_view("PK\x03\x04\0", 5))), "");
  EXPECT_EQ(extractor.extractText("s.md", bytesOf("# T\nbody")), "# T\nbody");
}

}  // namespace
}  // namespace vorla::desktop::document_text_extractor_test
