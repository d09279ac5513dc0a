/*
 * Checks the empty recognition value, its text form and the default recognizeText of the
 * interface.
 */
#include "shared/services/ocr/ocr_service.hpp"

#include <gtest/gtest.h>

#include "platform/core/values.hpp"

namespace vorla::services::ocr_service_test {
namespace {

// Overrides only the pure virtual methods, so recognizeText below runs the inherited version,
// which calls recognize and drops the structured evidence.
class FixedOcr : public IOcrService {
 public:
  ImageTextRecognition recognize(const std::vector<std::uint8_t>&) override { return {"Total 96.50", "- table"}; }
  void cancelRecognition() override {}
};

TEST(ImageTextRecognition, EmptyAndTheTranscriptShortcut) {
  EXPECT_EQ(ImageTextRecognition::Empty, (ImageTextRecognition{"", ""}));
  EXPECT_EQ(platform::toText(ImageTextRecognition{"a", "b"}), "ImageTextRecognition(transcript=a, structuredEvidence=b)");
  FixedOcr ocr;
  EXPECT_EQ(ocr.recognizeText({1, 2}), "Total 96.50");
}

}  // namespace
}  // namespace vorla::services::ocr_service_test
