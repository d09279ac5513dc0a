/*
 * Implements the checked page image limits and the text and hash forms of a page image. The
 * rendering policy validates its numbers once when it is built, and admitCloudPage relies on that
 * while the caller carries the running total from page to page.
 */
#include "shared/desktop/extraction/document_extraction.hpp"

#include <fmt/format.h>

#include <functional>
#include <string_view>

#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "shared/services/inference/inference_exception.hpp"

namespace vorla::desktop {

DocumentPageRenderingPolicy::DocumentPageRenderingPolicy(std::int32_t localMaxPixelDimension,
                                                         std::int32_t cloudMaxPixelDimension,
                                                         std::int64_t cloudMaxRenderedBytes)
    : localMaxPixelDimension(localMaxPixelDimension),
      cloudMaxPixelDimension(cloudMaxPixelDimension),
      cloudMaxRenderedBytes(cloudMaxRenderedBytes) {
  // Both dimensions are checked before the budget, so arguments wrong in both ways report the
  // dimensions.
  if (localMaxPixelDimension <= 0 || cloudMaxPixelDimension <= 0) {
    throw platform::IllegalArgumentError("Page dimensions must be positive.");
  }
  if (cloudMaxRenderedBytes <= 0) throw platform::IllegalArgumentError("The document image budget must be positive.");
}

std::int32_t DocumentPageRenderingPolicy::maxPixelDimension(DocumentExtractionPolicy policy) const {
  return policy == DocumentExtractionPolicy::BOUNDED_LOCAL ? localMaxPixelDimension : cloudMaxPixelDimension;
}

std::int64_t DocumentPageRenderingPolicy::admitCloudPage(std::int64_t accumulatedBytes, std::int32_t pageBytes) const {
  if (accumulatedBytes < 0 || accumulatedBytes > cloudMaxRenderedBytes || pageBytes < 0) {
    throw platform::IllegalArgumentError();
  }
  // Subtracting cannot overflow, because the check above keeps accumulatedBytes between 0 and the
  // budget. With a budget of 8388608 and 8388600 used, 8 bytes are left: a page of 8 fits exactly
  // and a page of 9 throws.
  if (cloudMaxRenderedBytes - accumulatedBytes < pageBytes) throw services::pageImagesTooLargeException();
  return accumulatedBytes + pageBytes;
}

std::string DocumentVisualPage::toText() const {
  // A missing buffer prints as null, an empty one as [].
  std::string bytesText = "null";
  if (bytes) {
    bytesText = "[";
    for (std::size_t i = 0; i < bytes->size(); ++i) {
      if (i > 0) bytesText += ", ";
      // The cast to a signed byte turns 255 into -1, and the cast to int makes it print as a
      // number.
      bytesText += std::to_string(static_cast<int>(static_cast<std::int8_t>((*bytes)[i])));
    }
    bytesText += "]";
  }
  return fmt::format("DocumentVisualPage(unitIndex={}, pageNumber={}, bytes={}, viewLabel={}, ocrText={}, "
                     "documentStructure={})",
                     unitIndex, pageNumber, bytesText, viewLabel, ocrText, documentStructure);
}

std::size_t DocumentVisualPage::hash() const {
  std::size_t h = 17;
  auto mix = [&h](std::size_t v) { h = h * 31 + v; };
  mix(std::hash<std::int32_t>{}(unitIndex));
  mix(std::hash<std::int32_t>{}(pageNumber));
  // Hashing content agrees with equality by buffer: equal pages share one buffer and so hash
  // alike. Separate buffers with the same bytes also hash alike but compare unequal, which a hash
  // may do. A missing buffer adds nothing.
  if (bytes) {
    mix(std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
  }
  mix(std::hash<std::string>{}(viewLabel));
  mix(std::hash<std::string>{}(ocrText));
  mix(std::hash<std::string>{}(documentStructure));
  return h;
}

}  // namespace vorla::desktop
