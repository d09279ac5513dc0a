/*
 * Runs text recognition in the background for a caller that wants only its latest request. The
 * helper starts each request on the default dispatcher with a Task of its own, and a new request
 * sets the cancelled flag of the one before. The recognizer borrows an engine from its idle pool
 * or makes one, and turns the engine's paragraphs into a transcript and layout evidence. The pool
 * and the current Task each have their own mutex, and neither is held while an engine works.
 */
#include "shared/desktop/pdf_ocr/document_recognition.hpp"

#include <atomic>
#include <utility>

#include "platform/async/dispatcher.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/desktop/pdf_ocr/document_engines_loader.hpp"
#include "shared/desktop/pdf_ocr/page_layout.hpp"

namespace vorla::desktop {
namespace {

// Tesseract over English data. Engines are made on demand and kept for the next recognition;
// a cancelled recognition may still be winding down while the next one starts.
class TesseractRecognizer final : public DocumentRecognizer {
 public:
  explicit TesseractRecognizer(std::string dataPath) : dataPath_(std::move(dataPath)) {}

  std::optional<DocumentRecognitionResult> recognize(const std::vector<std::uint8_t>& imageData,
                                                     const std::function<bool()>& isCancelled) override {
    const auto* engines = documentEngines();
    if (!engines) throw RecognitionError("The text could not be recognised.");
    auto engine = take(*engines);
    if (!engine) {
      // No English data: recognition unavailable, though an image that does not read is still said.
      if (!engines->readsImage(imageData)) throw RecognitionError("The image could not be read.");
      return DocumentRecognitionResult("", "");
    }
    struct Returner {
      TesseractRecognizer* owner;
      std::unique_ptr<engines::TextEngine>& engine;
      // Runs on every way out below, throws included. Being declared after the engine, it is
      // destroyed first, while there is still an engine to hand back.
      ~Returner() { owner->giveBack(std::move(engine)); }
    } returner{this, engine};

    engines::RecognizedText text;
    switch (engine->recognize(imageData, isCancelled, text)) {
      case engines::RecognitionOutcome::unreadableImage:
        throw RecognitionError("The image could not be read.");
      case engines::RecognitionOutcome::cancelled:
        // None means cancelled; an image without text still gives a result, with an empty
        // transcript.
        return std::nullopt;
      case engines::RecognitionOutcome::failed:
        throw RecognitionError("The text could not be recognised.");
      case engines::RecognitionOutcome::recognized:
        break;
    }
    std::string transcript = platform::trim(text.text);
    std::string evidence = recognitionLayoutEvidence(paragraphs(text));
    return DocumentRecognitionResult(std::move(transcript), std::move(evidence));
  }

 private:
  static std::vector<PositionedTextBlock> paragraphs(const engines::RecognizedText& text) {
    std::vector<PositionedTextBlock> blocks;
    const double width = text.imageWidth;
    const double height = text.imageHeight;
    // Guards the divisions below; the transcript is kept even when there are no blocks.
    if (width <= 0 || height <= 0) return blocks;
    for (const auto& paragraph : text.paragraphs) {
      // Whitespace is normalized before the cut, so the limit applies to the normalized text.
      auto value = cutToCharacters(normalizeWhitespace(paragraph.text), RECOGNITION_PARAGRAPH_LIMIT);
      if (value.empty()) continue;
      // Pixels become fractions of the image: in one 1000 wide, a paragraph from 200 to 600 spans
      // 0.2 to 0.6.
      blocks.push_back(PositionedTextBlock{std::move(value), paragraph.left / width, paragraph.right / width,
                                           paragraph.top / height, paragraph.bottom / height});
    }
    return blocks;
  }

  std::unique_ptr<engines::TextEngine> take(const engines::DocumentEngines& engines) {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        auto engine = std::move(idle_.back());
        idle_.pop_back();
        return engine;
      }
    }
    // Made outside the lock, so others can take or return engines meanwhile; null when no engine
    // could be made.
    return engines.makeTextEngine(dataPath_);
  }

  void giveBack(std::unique_ptr<engines::TextEngine> engine) {
    if (!engine) return;
    // Cleared before it joins the pool, so no idle engine waits there uncleared.
    engine->clear();
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(engine));
  }

  const std::string dataPath_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<engines::TextEngine>> idle_;
};

}  // namespace

struct DocumentRecognitionBridgeHelper::Task {
  std::atomic<bool> cancelled{false};
};

std::shared_ptr<DocumentRecognizer> createTextRecognizer(std::string dataPath) {
  return std::make_shared<TesseractRecognizer>(std::move(dataPath));
}

DocumentRecognitionBridgeHelper::DocumentRecognitionBridgeHelper(std::shared_ptr<DocumentRecognizer> recognizer)
    : recognizer_(recognizer ? std::move(recognizer) : createTextRecognizer()) {}

std::shared_ptr<DocumentRecognitionBridgeHelper> DocumentRecognitionBridgeHelper::shared() {
  // Never destroyed: its engines must not outlive tesseract's own process-wide dictionary cache,
  // which static destruction would end first.
  static const auto* instance = new std::shared_ptr<DocumentRecognitionBridgeHelper>(
      std::make_shared<DocumentRecognitionBridgeHelper>());
  return *instance;
}

void DocumentRecognitionBridgeHelper::recognize(std::vector<std::uint8_t> imageData,
                                                DocumentRecognitionCompletion completion) {
  auto task = std::make_shared<Task>();
  {
    std::lock_guard lock(mutex_);
    // Done under the same lock that installs the new Task, so at most one request is current. The
    // older one keeps its Task alive through its own capture and still sees the flag.
    if (recognitionTask_) recognitionTask_->cancelled = true;
    recognitionTask_ = task;
  }
  // Captures the recognizer rather than the helper, so a running request does not depend on the
  // helper's lifetime.
  platform::Dispatchers::defaultDispatcher()->dispatch(
      [task, recognizer = recognizer_, data = std::move(imageData), completion = std::move(completion)] {
        std::optional<DocumentRecognitionResult> result;
        std::optional<std::string> error;
        auto isCancelled = [&task] { return task->cancelled.load(); };
        // A request cancelled while still queued never reaches the recognizer.
        if (!isCancelled()) {
          try {
            result = recognizer->recognize(data, isCancelled);
          } catch (const std::exception& failure) {
            error = failure.what();
          }
        }
        // A cancellation that came during the work discards its result or error, so the completion
        // gets two empty values.
        if (isCancelled()) {
          result.reset();
          error.reset();
        }
        completion(std::move(result), std::move(error));
      });
}

// Does not wait for the work to stop. The completion is still called, and carries a result if the
// last check had already passed.
void DocumentRecognitionBridgeHelper::cancelRecognition() {
  std::lock_guard lock(mutex_);
  if (recognitionTask_) recognitionTask_->cancelled = true;
  recognitionTask_.reset();
}

}  // namespace vorla::desktop
