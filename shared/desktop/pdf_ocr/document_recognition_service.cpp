/*
 * Turns the bridge's callback into a blocking call that the current job can cancel. The completion
 * settles a deferred, the caller waits on it, and a cancel hook on the job passes cancellation on
 * to the bridge. The completion's error text is dropped, so a failed and a cancelled recognition
 * both settle as Empty.
 */
#include "shared/desktop/pdf_ocr/document_recognition_service.hpp"

#include <atomic>
#include <utility>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"

namespace vorla::desktop {

using services::ImageTextRecognition;

AppleDocumentRecognitionService::AppleDocumentRecognitionService()
    : AppleDocumentRecognitionService(DocumentRecognitionBridgeHelper::shared()) {}

AppleDocumentRecognitionService::AppleDocumentRecognitionService(std::shared_ptr<DocumentRecognitionBridgeHelper> bridge)
    : bridge_(std::move(bridge)) {}

ImageTextRecognition AppleDocumentRecognitionService::recognize(const std::vector<std::uint8_t>& imageBytes) {
  return platform::withDispatcher(platform::Dispatchers::defaultDispatcher(), [&] {
    if (imageBytes.empty()) return ImageTextRecognition::Empty;
    platform::CompletableDeferred<ImageTextRecognition> answer;
    bridge_->recognize(imageBytes, [answer](std::optional<DocumentRecognitionResult> result,
                                            std::optional<std::string>) mutable {
      // A completion after the waiter left settles a deferred nobody awaits.
      answer.complete(result ? ImageTextRecognition{std::move(result->transcript), std::move(result->structuredEvidence)}
                             : ImageTextRecognition::Empty);
    });
    auto job = platform::currentJob();
    // Shared with the hook, and tells the catch block whether the bridge was already cancelled.
    // The bridge cancels whatever is in flight, so a second call could stop a recognition that
    // someone else has started since.
    auto hookRan = std::make_shared<std::atomic<bool>>(false);
    std::uint64_t hook = 0;
    if (job) {
      hook = job->addCancelHook([bridge = bridge_, hookRan] {
        hookRan->store(true);
        bridge->cancelRecognition();
      });
    }
    try {
      auto recognition = answer.await();
      if (job) job->removeCancelHook(hook);
      return recognition;
    } catch (...) {
      // The hook goes on both ways out, so it cannot fire for a later wait of the same job.
      if (job) job->removeCancelHook(hook);
      // Cancelled before the hook was in place: the recognition is still to be stopped.
      if (!hookRan->load()) bridge_->cancelRecognition();
      throw;
    }
  });
}

void AppleDocumentRecognitionService::cancelRecognition() { bridge_->cancelRecognition(); }

std::shared_ptr<services::IOcrService> createOcrService() { return std::make_shared<AppleDocumentRecognitionService>(); }

}  // namespace vorla::desktop
