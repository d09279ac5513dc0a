/*
 * Tests text recognition from the service through the bridge down to the recognizer. The threaded
 * tests put a HeldRecognizer behind the bridge, which blocks until it is released or cancelled, so
 * a test can fix the order of starts, cancellations and answers without sleeping. A failing
 * recognizer covers the error path. The last tests draw PDF pages through the PDF engine and give
 * the images to the real recognizer.
 */
#include "shared/desktop/pdf_ocr/document_recognition.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "shared/desktop/pdf_ocr/document_recognition_service.hpp"
#include "shared/desktop/pdf_ocr/pdf_engine.hpp"
#include "shared/desktop/pdf_ocr/tests/test_pdfs.hpp"

namespace vorla::desktop::document_recognition_test {
namespace {

using services::ImageTextRecognition;

std::vector<std::uint8_t> bytesOf(std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

// Answers each image with its bytes as the transcript once the test releases it, or none as soon
// as the recognition is cancelled.
class HeldRecognizer : public DocumentRecognizer {
 public:
  std::optional<DocumentRecognitionResult> recognize(const std::vector<std::uint8_t>& imageData,
                                                     const std::function<bool()>& isCancelled) override {
    std::unique_lock lock(mutex_);
    // Recorded before the wait, so waitForStarts returns while this recognition is still in
    // flight.
    seen_.emplace_back(imageData.begin(), imageData.end());
    changed_.notify_all();
    // The bridge's cancellation is a flag: looked at again on every wake.
    while (!released_ && !isCancelled()) changed_.wait_for(lock, std::chrono::milliseconds(1));
    // Checked after the loop, so cancellation wins even when the release came at the same time.
    if (isCancelled()) {
      ++cancelled_;
      changed_.notify_all();
      return std::nullopt;
    }
    return DocumentRecognitionResult(std::string(imageData.begin(), imageData.end()), "layout");
  }
  // The release lasts: recognitions that start later answer at once.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Counts every start since construction, finished ones included, so a second recognition is
  // awaited with 2.
  void waitForStarts(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return seen_.size() >= count; });
  }
  void waitForCancellations(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return cancelled_ >= count; });
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> seen_;
  bool released_ = false;
  int cancelled_ = 0;
};

TEST(RecognitionServiceThreads, EmptyBytesNeverReachTheBridge) {
  auto recognizer = std::make_shared<HeldRecognizer>();
  // Released up front, so the calls below answer without a second thread.
  recognizer->release();
  AppleDocumentRecognitionService service(std::make_shared<DocumentRecognitionBridgeHelper>(recognizer));
  EXPECT_EQ(service.recognize({}), ImageTextRecognition::Empty);
  // Empty alone could also mean a failed recognition; the empty record shows that the recognizer
  // was not called.
  EXPECT_TRUE(recognizer->seen().empty());
  EXPECT_EQ(service.recognize(bytesOf("page")), (ImageTextRecognition{"page", "layout"}));
  EXPECT_EQ(service.recognizeText(bytesOf("page")), "page");
}

TEST(RecognitionServiceThreads, ANewRecognitionCancelsTheOneInFlight) {
  auto recognizer = std::make_shared<HeldRecognizer>();
  AppleDocumentRecognitionService first(std::make_shared<DocumentRecognitionBridgeHelper>(recognizer));
  // recognize blocks until there is an outcome, so it needs a thread of its own while the test
  // goes on.
  auto earlier = std::async(std::launch::async, [&] { return first.recognize(bytesOf("first")); });
  // Without this wait the second recognition could start first and be the one that gets cancelled.
  recognizer->waitForStarts(1);
  // Another service over the same bridge: the bridge's one slot decides.
  AppleDocumentRecognitionService second(first);
  auto later = std::async(std::launch::async, [&] { return second.recognize(bytesOf("second")); });
  // Nothing has been released yet, so the earlier call can only have ended through cancellation.
  EXPECT_EQ(earlier.get(), ImageTextRecognition::Empty);
  recognizer->waitForStarts(2);
  // Released only after the earlier call has ended; an earlier release could let it finish with
  // its own transcript.
  recognizer->release();
  EXPECT_EQ(later.get(), (ImageTextRecognition{"second", "layout"}));
}

TEST(RecognitionServiceThreads, ACancelledWaitStopsTheRecognitionAndDropsItsLateCompletion) {
  auto recognizer = std::make_shared<HeldRecognizer>();
  AppleDocumentRecognitionService service(std::make_shared<DocumentRecognitionBridgeHelper>(recognizer));
  auto scope = platform::Scope::create(platform::Job::Kind::Supervisor);
  auto waiting = scope.async([&] { return service.recognize(bytesOf("page")); });
  recognizer->waitForStarts(1);
  waiting.cancel();
  // The waiter gets the cancellation itself, not an Empty result that would look like a page
  // without text.
  EXPECT_THROW(waiting.await(), platform::CancellationError);
  // The throw alone does not show that the recognizer stopped; this returns once it has seen the
  // flag, and would block if the flag never reached it.
  recognizer->waitForCancellations(1);  // the engine was told to stop
  scope.job()->cancelAndJoin();
}

TEST(RecognitionBridgeThreads, TheCompletionReportsEachOutcomeOnce) {
  struct Failing : DocumentRecognizer {
    std::optional<DocumentRecognitionResult> recognize(const std::vector<std::uint8_t>&,
                                                       const std::function<bool()>&) override {
      throw RecognitionError("The image could not be read.");
    }
  };
  DocumentRecognitionBridgeHelper bridge(std::make_shared<Failing>());
  // A promise can be set once: a second completion would throw from set_value instead of passing
  // unseen.
  std::promise<std::pair<std::optional<DocumentRecognitionResult>, std::optional<std::string>>> outcome;
  bridge.recognize(bytesOf("x"), [&](auto result, auto error) { outcome.set_value({result, error}); });
  // Waits for the completion, which writes to outcome by reference, so outcome must still exist
  // when it runs.
  auto [result, error] = outcome.get_future().get();
  EXPECT_EQ(result, std::nullopt);
  EXPECT_EQ(error, "The image could not be read.");
  // The service turns a failure into Empty.
  AppleDocumentRecognitionService service(std::make_shared<DocumentRecognitionBridgeHelper>(std::make_shared<Failing>()));
  EXPECT_EQ(service.recognize(bytesOf("x")), ImageTextRecognition::Empty);
}

// The real recognizer (no `threads` test runs it).
TEST(TextRecognizer, UnreadableBytesAndMissingLanguageDataGiveEmpty) {
  AppleDocumentRecognitionService service(std::make_shared<DocumentRecognitionBridgeHelper>());
  EXPECT_EQ(service.recognize(bytesOf("not an image")), ImageTextRecognition::Empty);

  auto page = openPdfDocument(testpdf::writePdf({testpdf::invoicePage()}))->renderPageData(1, 600);
  ASSERT_TRUE(page);
  // The process id keeps test programs that run at the same time out of each other's folders.
  const auto empty = std::filesystem::temp_directory_path() / ("no-tessdata-" + std::to_string(::getpid()));
  std::filesystem::create_directories(empty);
  auto withoutData = createTextRecognizer(empty.string());
  // Missing language data gives a result with two empty strings, not nullopt, which stands for a
  // cancelled recognition; the service then turns it into Empty.
  EXPECT_EQ(withoutData->recognize(*page, [] { return false; }), DocumentRecognitionResult("", ""));
  AppleDocumentRecognitionService unavailable(std::make_shared<DocumentRecognitionBridgeHelper>(withoutData));
  EXPECT_EQ(unavailable.recognize(*page), ImageTextRecognition::Empty);
  std::filesystem::remove_all(empty);
}

TEST(TextRecognizer, ReadsTheLinesOfARenderedPage) {
  testpdf::Page page;
  page.texts.push_back({72, 700, 28, "Quarterly invoice"});
  page.texts.push_back({72, 640, 20, "Total due 96.50"});
  // 1600 pixels over the 792 points of the page's height is about 2 pixels per point, so the two
  // lines are drawn at roughly 57 and 40 pixels.
  auto image = openPdfDocument(testpdf::writePdf({page}))->renderPageData(1, 1600);
  ASSERT_TRUE(image);
  auto recognition = createTextRecognizer()->recognize(*image, [] { return false; });
  ASSERT_TRUE(recognition);
  EXPECT_NE(recognition->transcript.find("Quarterly invoice"), std::string::npos) << recognition->transcript;
  EXPECT_NE(recognition->transcript.find("Total due 96.50"), std::string::npos) << recognition->transcript;
  EXPECT_EQ(recognition->structuredEvidence.rfind("Structured document layout:\n\nPositioned OCR line groups", 0), 0u)
      << recognition->structuredEvidence;
  // The bracket closes an item's bounds, so this finds the text as a positioned item and not just
  // anywhere in the evidence.
  EXPECT_NE(recognition->structuredEvidence.find("] Quarterly invoice"), std::string::npos);
  // A cancelled recognition gives none.
  EXPECT_EQ(createTextRecognizer()->recognize(*image, [] { return true; }), std::nullopt);
}

}  // namespace
}  // namespace vorla::desktop::document_recognition_test
