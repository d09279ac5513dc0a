// Attachment preparation: budgets, cuts, transcripts and image checks.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/bytes/base64.hpp"
#include "platform/core/errors.hpp"
#include "shared/runner/client/runner_attachment_preparer.hpp"

namespace vorla::runner::runner_attachment_preparer_test {
namespace {

using Problem = RunnerAttachmentProblem;
using model::pending_attachment::Document;
using model::pending_attachment::Image;

// The marker is 47 bytes long and counts towards the document's budget, so a cut document keeps 47
// bytes less of its own text.
constexpr std::string_view kMarker = "\n\n[The rest of this document was not included.]";
// "Evidence at 1:" and "\nEmbedded text:\n" before a unit's embedded text.
constexpr std::size_t kUnitHeader = 30;

// Answers each document (by id) with one unit holding the scripted text, or as scripted.
class FakeExtractor final : public desktop::IDocumentTextExtractor {
 public:
  desktop::DocumentExtraction extractDocument(const std::string& attachmentId, const std::string&,
                                              const desktop::DocumentBytes&, desktop::DocumentExtractionPolicy policy,
                                              desktop::DocumentProgressCallback,
                                              desktop::DocumentCancelledCallback) override {
    {
      // The lock covers the two records only and is released before the scripted outcome runs,
      // which may throw.
      std::lock_guard lock(mutex);
      calls.push_back(attachmentId);
      policies.push_back(policy);
    }
    // A scripted outcome wins over a text for the same id.
    if (auto found = outcomes.find(attachmentId); found != outcomes.end()) return found->second();
    model::DocumentAttachmentContext context;
    context.status = model::DocumentExtractionStatus::COMPLETE;
    model::DocumentEvidenceUnit unit;
    unit.locator = "1";
    // An id with neither an outcome nor a text makes at() throw, so a test that forgets to script
    // its document does not pass silently with empty text.
    unit.embeddedText = texts.at(attachmentId);
    context.units.push_back(unit);
    return desktop::Completed{context, {}};
  }
  std::string extractText(const std::string&, const desktop::DocumentBytes&) override { return ""; }

  std::map<std::string, std::string> texts;
  std::map<std::string, std::function<desktop::DocumentExtraction()>> outcomes;
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<desktop::DocumentExtractionPolicy> policies;
};

// Only the eight signature bytes are real and the rest are zeros, which is enough for checks on
// kind and size. The size must be at least 8, or the copy would write past the end.
std::vector<std::uint8_t> png(std::size_t size) {
  std::vector<std::uint8_t> bytes(size, 0);
  const std::uint8_t signature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  std::copy(std::begin(signature), std::end(signature), bytes.begin());
  return bytes;
}

model::PendingAttachment image(std::string id, std::vector<std::uint8_t> bytes) {
  Image i;
  i.id = std::move(id);
  i.bytes = std::move(bytes);
  return i;
}
model::PendingAttachment document(std::string id, std::string name = "notes.pdf") {
  // The three bytes are arbitrary, because the fake extractor answers by id and ignores the
  // content.
  return Document{std::move(id), std::move(name), {1, 2, 3}};
}

class RunnerAttachmentPreparerTest : public ::testing::Test {
 protected:
  // A document whose transcript has exactly `bytes` ASCII bytes.
  model::PendingAttachment sized(const std::string& id, std::size_t bytes) {
    // The unit header is part of the transcript, so 1,000 bytes means 970 letters after a header
    // of 30. Fewer than 30 bytes would wrap around to a huge unsigned length.
    extractor->texts[id] = std::string(bytes - kUnitHeader, 'a');
    return document(id);
  }
  // Returns the problem of a refused call. Exceptions of other types pass through and fail the
  // test, and a call that succeeds records a failure; the value returned after that only satisfies
  // the signature.
  Problem problemOf(const std::vector<model::PendingAttachment>& attachments) {
    try {
      preparer.prepareAttachments(attachments);
    } catch (const RunnerAttachmentException& e) {
      return e.problem();
    }
    ADD_FAILURE() << "no refusal";
    return Problem::REJECTED;
  }
  // The reference points into the attachment passed in, so a result that is not stored may be used
  // only within the same expression. An image makes std::get throw.
  const std::string& textOf(const RunnerAttachment& attachment) {
    return std::get<RunnerAttachmentDocument>(attachment).text;
  }

  // Must stay declared before the preparer, whose initialiser uses it. Tests keep this pointer to
  // script answers and to see which documents were asked for.
  std::shared_ptr<FakeExtractor> extractor = std::make_shared<FakeExtractor>();
  RunnerAttachmentPreparer preparer{extractor};
};

TEST_F(RunnerAttachmentPreparerTest, ALongDocumentIsCutToTheWholeBudgetWithTheMarker) {
  const auto out = preparer.prepareAttachments({sized("d", 200'000)});
  ASSERT_EQ(out.size(), 1u);
  const std::string& text = textOf(out[0]);
  // The budget of 131,072 bytes covers header, text and marker together. The marker therefore
  // starts at 131,072 - 47 = 131,025.
  EXPECT_EQ(text.size(), 131'072u);
  EXPECT_EQ(text.substr(0, kUnitHeader), "Evidence at 1:\nEmbedded text:\n");
  EXPECT_EQ(text.substr(131'025), kMarker);
  EXPECT_EQ(std::get<RunnerAttachmentDocument>(out[0]).name, "notes.pdf");
  // Documents are to be read under the bounded local policy, and one document means one
  // extraction.
  EXPECT_EQ(extractor->policies, std::vector{desktop::DocumentExtractionPolicy::BOUNDED_LOCAL});
  EXPECT_TRUE(preparer.prepareAttachments({}).empty());
}

TEST_F(RunnerAttachmentPreparerTest, LaterDocumentsShareWhatEarlierOnesLeft) {
  const auto out = preparer.prepareAttachments({sized("first", 1'000), sized("second", 200'000)});
  EXPECT_EQ(textOf(out[0]).size(), 1'000u);
  // The first document uses 1,000 of the 131,072 bytes and the second gets the remaining 130,072.
  EXPECT_EQ(textOf(out[1]).size(), 130'072u);

  // The first of two long documents gets half the budget.
  const auto halves = preparer.prepareAttachments({sized("a", 200'000), sized("b", 200'000)});
  EXPECT_EQ(textOf(halves[0]).size(), 65'536u);
  EXPECT_EQ(textOf(halves[1]).size(), 65'536u);
}

TEST_F(RunnerAttachmentPreparerTest, ACutKeepsWholeCharactersAndDropsTrailingWhitespace) {
  // "é" is two bytes: a share that ends inside it leaves it out.
  const std::size_t room = 131'072 - kMarker.size();
  // Header and letters fill room - 1 bytes, so the two-byte letter would take the last byte of the
  // room and one beyond it. The 100 extra letters push the text over the budget, since without a
  // cut there would be nothing to test.
  extractor->texts["d"] = std::string(room - kUnitHeader - 1, 'a') + "\xC3\xA9" + std::string(100, 'b');
  auto out = preparer.prepareAttachments({document("d")});
  EXPECT_EQ(textOf(out[0]), "Evidence at 1:\nEmbedded text:\n" + std::string(room - kUnitHeader - 1, 'a') +
                                std::string(kMarker));

  // Here the three blanks are the last bytes that fit. The cut falls right after them, and they
  // are removed before the marker is added.
  extractor->texts["w"] = std::string(room - kUnitHeader - 3, 'a') + "   " + std::string(100, 'b');
  out = preparer.prepareAttachments({document("w")});
  EXPECT_EQ(textOf(out[0]), "Evidence at 1:\nEmbedded text:\n" + std::string(room - kUnitHeader - 3, 'a') +
                                std::string(kMarker));
}

TEST_F(RunnerAttachmentPreparerTest, ImagesPassThroughWithinTheirLimitAndKind) {
  // 163,840 bytes is the largest image accepted; the refusal further down uses one byte more.
  const auto bytes = png(163'840);
  const auto out = preparer.prepareAttachments({image("i", bytes)});
  EXPECT_EQ(std::get<RunnerAttachmentImage>(out[0]),
            (RunnerAttachmentImage{"image/png", platform::toBase64(platform::ByteView(bytes.data(), bytes.size()))}));
  // The media type comes from the leading bytes, as the test gives the image no type or file name.
  const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 1};
  EXPECT_EQ(std::get<RunnerAttachmentImage>(preparer.prepareAttachments({image("j", jpeg)})[0]).mediaType,
            "image/jpeg");

  std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
  EXPECT_EQ(problemOf({image("i", png(163'841))}), Problem::IMAGE_TOO_LARGE);
  EXPECT_EQ(problemOf({image("g", gif)}), Problem::IMAGE_UNSUPPORTED);
  // The same unsupported bytes, now one over the limit, report the size instead, so size is
  // checked before kind.
  gif.resize(163'841);
  EXPECT_EQ(problemOf({image("g", gif)}), Problem::IMAGE_TOO_LARGE);
}

TEST_F(RunnerAttachmentPreparerTest, DocumentsAreReadBeforeAnyImageIsChecked) {
  // Three images of 200,000 bytes leave 55,360 bytes for the document, which is read first.
  EXPECT_EQ(problemOf({image("1", png(200'000)), image("2", png(200'000)), image("3", png(200'000)),
                       sized("d", 50'000)}),
            Problem::IMAGE_TOO_LARGE);
  // The extractor was called although each of the three images is over its own limit. Checking
  // images first would give the same problem but leave this list empty.
  EXPECT_EQ(extractor->calls, std::vector<std::string>{"d"});
  // Images beyond the attachment limit leave a negative share: the document fails first.
  EXPECT_EQ(problemOf({image("1", png(250'000)), image("2", png(250'000)), image("3", png(250'000)),
                       sized("e", 1'000)}),
            Problem::TOO_LARGE);
}

TEST_F(RunnerAttachmentPreparerTest, FiveAttachmentsFailBeforeAnyExtraction) {
  // All five are small, so the number alone causes the refusal.
  EXPECT_EQ(problemOf({sized("a", 100), sized("b", 100), sized("c", 100), sized("d", 100), sized("e", 100)}),
            Problem::TOO_MANY);
  EXPECT_TRUE(extractor->calls.empty());
}

TEST_F(RunnerAttachmentPreparerTest, TranscriptsFollowTheUnitsAndTheirFlags) {
  model::DocumentAttachmentContext context;
  context.status = model::DocumentExtractionStatus::PARTIAL;
  // This flag belongs to the whole context and adds the closing trimmed line. The flag of the same
  // name on a unit adds a line inside that unit's part.
  context.isTruncated = true;
  model::DocumentEvidenceUnit full;
  full.locator = "page 1";
  full.sectionTitle = "Intro";
  full.visualAnalysis = "a chart";
  full.embeddedText = "text";
  full.ocrText = "ocr";
  full.documentStructure = "table";
  full.isTruncated = true;
  model::DocumentEvidenceUnit blank;
  blank.locator = "page 2";
  // A title alone is not evidence: with nothing but blanks as text, the whole unit is left out,
  // its title included.
  blank.sectionTitle = "Nothing";
  blank.embeddedText = "  ";
  model::DocumentEvidenceUnit plain;
  plain.locator = "page 3";
  // A blank title leaves out the section line, but the unit stays because it has OCR text.
  plain.sectionTitle = " ";
  plain.ocrText = "more";
  context.units = {full, blank, plain};
  extractor->outcomes["d"] = [context] { return desktop::DocumentExtraction{desktop::Completed{context, {}}}; };
  // The order of the parts is fixed by the transcript and not by the order of assignment above. A
  // blank line separates the units.
  EXPECT_EQ(textOf(preparer.prepareAttachments({document("d")})[0]),
            "Evidence at page 1:\nSection: Intro\nGrounded visual evidence:\na chart\nEmbedded text:\ntext"
            "\nOCR text:\nocr\nDocument structure:\ntable\nThis evidence unit was mechanically truncated.\n\n"
            "Evidence at page 3:\nOCR text:\nmore\n…[document evidence trimmed]…");
}

TEST_F(RunnerAttachmentPreparerTest, UnreadableAndUnsupportedDocumentsAreRefused) {
  model::DocumentAttachmentContext blankUnits;
  blankUnits.status = model::DocumentExtractionStatus::COMPLETE;
  // Extraction is reported as COMPLETE, but the unit has a locator and no text, so the transcript
  // would be empty.
  blankUnits.units.push_back(model::DocumentEvidenceUnit{"1"});
  model::DocumentAttachmentContext unsupported;
  unsupported.status = model::DocumentExtractionStatus::UNSUPPORTED;
  extractor->outcomes["blank"] = [blankUnits] { return desktop::DocumentExtraction{desktop::Completed{blankUnits, {}}}; };
  // An extractor that returns Cancelled makes the document unreadable. That differs from one that
  // throws CancellationError, tested below.
  extractor->outcomes["cancelled"] = [] { return desktop::DocumentExtraction{desktop::Cancelled{}}; };
  extractor->outcomes["unsupported"] = [unsupported] {
    return desktop::DocumentExtraction{desktop::Completed{unsupported, {}}};
  };
  extractor->outcomes["failing"] = []() -> desktop::DocumentExtraction { throw std::runtime_error("broken file"); };
  // Builds an outcome that reports FAILED with the given code. The returned lambda holds its own
  // copy of the context, because the local one is gone by the time the extractor runs it.
  auto failedWith = [](const char* code) {
    model::DocumentAttachmentContext context;
    context.status = model::DocumentExtractionStatus::FAILED;
    context.failureCode = code;
    return [context] { return desktop::DocumentExtraction{desktop::Completed{context, {}}}; };
  };
  extractor->outcomes["malformed"] = failedWith(desktop::MALFORMED_PDF);
  extractor->outcomes["noReader"] = failedWith(desktop::PDF_READER_UNAVAILABLE);
  extractor->outcomes["stopped"] = []() -> desktop::DocumentExtraction { throw platform::CancellationError(); };
  EXPECT_EQ(problemOf({document("blank")}), Problem::DOCUMENT_UNREADABLE);
  EXPECT_EQ(problemOf({document("cancelled")}), Problem::DOCUMENT_UNREADABLE);
  EXPECT_EQ(problemOf({document("failing")}), Problem::DOCUMENT_UNREADABLE);
  EXPECT_EQ(problemOf({document("unsupported")}), Problem::DOCUMENT_UNSUPPORTED);
  EXPECT_EQ(problemOf({document("malformed")}), Problem::DOCUMENT_UNREADABLE);
  // Without the PDF reader the file itself is not blamed.
  EXPECT_EQ(problemOf({document("noReader")}), Problem::PDF_READER_UNAVAILABLE);
  // Cancellation must reach the caller unchanged. If it were turned into a problem like the
  // runtime error above, a stopped send would look like a broken file.
  EXPECT_THROW(preparer.prepareAttachments({document("stopped")}), platform::CancellationError);
}

}  // namespace
}  // namespace vorla::runner::runner_attachment_preparer_test
