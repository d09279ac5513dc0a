#pragma once
// What the shared core asks of the platform to read a document attachment.

#include <functional>
#include <string>

#include "shared/desktop/extraction/document_extraction.hpp"

namespace vorla::desktop {

using DocumentProgressCallback = std::function<void(const DocumentExtractionProgress&)>;
using DocumentCancelledCallback = std::function<bool()>;

class IDocumentTextExtractor {
 public:
  virtual ~IDocumentTextExtractor() = default;

  // Blocking; never on the main thread. The policy comes before the two callbacks so that
  // they can default (no progress, never cancelled). The callbacks run on the extraction's
  // worker thread. Only the cloud byte budget's InferenceException and the waiting task's
  // cancellation leave without a result.
  virtual DocumentExtraction extractDocument(const std::string& attachmentId, const std::string& fileName,
                                             const DocumentBytes& bytes, DocumentExtractionPolicy policy,
                                             DocumentProgressCallback onProgress = {},
                                             DocumentCancelledCallback isCancelled = {}) = 0;
  // The units' texts joined with blank lines; "" for any failure or cancellation.
  virtual std::string extractText(const std::string& fileName, const DocumentBytes& bytes) = 0;
};

}  // namespace vorla::desktop
