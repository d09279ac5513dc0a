#pragma once
// Text recognition of one encoded image: the engine, and the process-wide bridge that runs one
// recognition at a time on the default pool.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorla::desktop {

struct DocumentRecognitionResult {
  std::string transcript;
  std::string structuredEvidence;

  DocumentRecognitionResult(std::string transcript, std::string structuredEvidence)
      : transcript(std::move(transcript)), structuredEvidence(std::move(structuredEvidence)) {}
  bool operator==(const DocumentRecognitionResult&) const = default;
};

// A recognition that failed; what() describes it.
class RecognitionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Recognises the text of an image. Blocking; polls `isCancelled` while it works and gives none
// once it answered true. Failures throw RecognitionError.
class DocumentRecognizer {
 public:
  virtual ~DocumentRecognizer() = default;
  virtual std::optional<DocumentRecognitionResult> recognize(const std::vector<std::uint8_t>& imageData,
                                                             const std::function<bool()>& isCancelled) = 0;
};

// The system's recognizer: English text, from the language data in `dataPath` (empty: the
// installed data). Without that data every recognition gives empty texts and no error.
std::shared_ptr<DocumentRecognizer> createTextRecognizer(std::string dataPath = {});

// Called once per recognition, on a pool thread: a result and no error, none and an error, or
// none and none (cancelled).
using DocumentRecognitionCompletion =
    std::function<void(std::optional<DocumentRecognitionResult> result, std::optional<std::string> error)>;

class DocumentRecognitionBridgeHelper {
 public:
  // `recognizer` defaults to createTextRecognizer().
  explicit DocumentRecognitionBridgeHelper(std::shared_ptr<DocumentRecognizer> recognizer = nullptr);
  // The process-wide bridge, made once on first use.
  static std::shared_ptr<DocumentRecognitionBridgeHelper> shared();

  // Cancels the recognition in flight, then starts this one; returns at once.
  void recognize(std::vector<std::uint8_t> imageData, DocumentRecognitionCompletion completion);
  // Cancels the recognition in flight, whoever started it.
  void cancelRecognition();

 private:
  struct Task;

  std::shared_ptr<DocumentRecognizer> recognizer_;
  std::mutex mutex_;
  std::shared_ptr<Task> recognitionTask_;
};

}  // namespace vorla::desktop
