#pragma once
// Text recognition of images for the shared core, over the process-wide recognition bridge.

#include <cstdint>
#include <memory>
#include <vector>

#include "shared/desktop/pdf_ocr/document_recognition.hpp"
#include "shared/services/ocr/ocr_service.hpp"

namespace vorla::desktop {

class AppleDocumentRecognitionService : public services::IOcrService {
 public:
  // Over DocumentRecognitionBridgeHelper::shared(): every instance shares its one task slot.
  AppleDocumentRecognitionService();
  explicit AppleDocumentRecognitionService(std::shared_ptr<DocumentRecognitionBridgeHelper> bridge);

  // Runs on the default pool and waits cancellably. Empty bytes never reach the bridge; a
  // failed or overtaken recognition gives Empty. Cancelling the waiting job cancels the
  // bridge's recognition; its late completion is dropped.
  services::ImageTextRecognition recognize(const std::vector<std::uint8_t>& imageBytes) override;
  void cancelRecognition() override;

 private:
  std::shared_ptr<DocumentRecognitionBridgeHelper> bridge_;
};

std::shared_ptr<services::IOcrService> createOcrService();

}  // namespace vorla::desktop
