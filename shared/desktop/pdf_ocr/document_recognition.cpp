#include "shared/desktop/pdf_ocr/document_recognition.hpp"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <atomic>
#include <utility>

#include "platform/async/dispatcher.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/desktop/pdf_ocr/page_layout.hpp"

namespace vorla::desktop {
namespace {

struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};

std::string takeText(char* text) {
  if (!text) return {};
  std::string copy(text);
  delete[] text;
  return copy;
}

// Tesseract over English data. Engines are made on demand and kept for the next recognition;
// a cancelled recognition may still be winding down while the next one starts.
class TesseractRecognizer final : public DocumentRecognizer {
 public:
  explicit TesseractRecognizer(std::string dataPath) : dataPath_(std::move(dataPath)) {}

  ~TesseractRecognizer() override {
    for (auto& engine : idle_) engine->End();
  }

  std::optional<DocumentRecognitionResult> recognize(const std::vector<std::uint8_t>& imageData,
                                                     const std::function<bool()>& isCancelled) override {
    static std::once_flag quiet;
    std::call_once(quiet, [] { setMsgSeverity(L_SEVERITY_NONE); });
    std::unique_ptr<PIX, PixDeleter> pix(pixReadMem(imageData.data(), imageData.size()));
    if (!pix) throw RecognitionError("The image could not be read.");
    auto engine = take();
    if (!engine) return DocumentRecognitionResult("", "");  // no English data: recognition unavailable
    struct Returner {
      TesseractRecognizer* owner;
      std::unique_ptr<tesseract::TessBaseAPI>& engine;
      ~Returner() { owner->giveBack(std::move(engine)); }
    } returner{this, engine};

    engine->SetImage(pix.get());
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = [](void* cancelThis, int) { return (*static_cast<const std::function<bool()>*>(cancelThis))(); };
    monitor.cancel_this = const_cast<std::function<bool()>*>(&isCancelled);
    const int status = engine->Recognize(&monitor);
    if (isCancelled()) return std::nullopt;
    if (status != 0) throw RecognitionError("The text could not be recognised.");
    std::string transcript = platform::trim(takeText(engine->GetUTF8Text()));
    std::string evidence = recognitionLayoutEvidence(paragraphs(*engine, pixGetWidth(pix.get()), pixGetHeight(pix.get())));
    return DocumentRecognitionResult(std::move(transcript), std::move(evidence));
  }

 private:
  static std::vector<PositionedTextBlock> paragraphs(tesseract::TessBaseAPI& engine, int width, int height) {
    std::vector<PositionedTextBlock> blocks;
    std::unique_ptr<tesseract::ResultIterator> it(engine.GetIterator());
    if (!it || width <= 0 || height <= 0) return blocks;
    do {
      auto value = cutToCharacters(normalizeWhitespace(takeText(it->GetUTF8Text(tesseract::RIL_PARA))),
                                   RECOGNITION_PARAGRAPH_LIMIT);
      int left = 0, top = 0, right = 0, bottom = 0;
      if (value.empty() || !it->BoundingBox(tesseract::RIL_PARA, &left, &top, &right, &bottom)) continue;
      blocks.push_back(PositionedTextBlock{std::move(value), double(left) / width, double(right) / width,
                                           double(top) / height, double(bottom) / height});
    } while (it->Next(tesseract::RIL_PARA));
    return blocks;
  }

  std::unique_ptr<tesseract::TessBaseAPI> take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        auto engine = std::move(idle_.back());
        idle_.pop_back();
        return engine;
      }
    }
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    engine->SetVariable("debug_file", "/dev/null");
    if (engine->Init(dataPath_.empty() ? nullptr : dataPath_.c_str(), "eng", tesseract::OEM_LSTM_ONLY) != 0) {
      return nullptr;
    }
    engine->SetVariable("debug_file", "/dev/null");
    return engine;
  }

  void giveBack(std::unique_ptr<tesseract::TessBaseAPI> engine) {
    if (!engine) return;
    engine->Clear();
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(engine));
  }

  const std::string dataPath_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<tesseract::TessBaseAPI>> idle_;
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
    if (recognitionTask_) recognitionTask_->cancelled = true;
    recognitionTask_ = task;
  }
  platform::Dispatchers::defaultDispatcher()->dispatch(
      [task, recognizer = recognizer_, data = std::move(imageData), completion = std::move(completion)] {
        std::optional<DocumentRecognitionResult> result;
        std::optional<std::string> error;
        auto isCancelled = [&task] { return task->cancelled.load(); };
        if (!isCancelled()) {
          try {
            result = recognizer->recognize(data, isCancelled);
          } catch (const std::exception& failure) {
            error = failure.what();
          }
        }
        if (isCancelled()) {
          result.reset();
          error.reset();
        }
        completion(std::move(result), std::move(error));
      });
}

void DocumentRecognitionBridgeHelper::cancelRecognition() {
  std::lock_guard lock(mutex_);
  if (recognitionTask_) recognitionTask_->cancelled = true;
  recognitionTask_.reset();
}

}  // namespace vorla::desktop
