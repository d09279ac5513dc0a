/*
 * Pins down the behaviour of the extraction vocabulary that callers can observe: which arguments
 * the rendering policy refuses and with what message, where the cloud budget ends, and how page
 * images and results compare, hash and print. The expected texts are compared in full, so a
 * changed message, field name or field order fails here.
 */
#include "shared/desktop/extraction/document_extraction.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "shared/services/inference/inference_exception.hpp"

namespace vorla::desktop::document_extraction_test {
namespace {

TEST(DocumentPageRenderingPolicy, RefusesNonPositiveDimensionsBeforeTheBudget) {
  struct Case {
    std::int32_t local, cloud;
    std::int64_t budget;
    const char* message;
  };
  // The third case is wrong in both dimension and budget and expects the dimension message, which
  // fixes the order of the checks.
  for (const auto& c : {Case{0, 2048, 1, "Page dimensions must be positive."},
                        Case{1024, -1, 1, "Page dimensions must be positive."},
                        Case{0, 2048, 0, "Page dimensions must be positive."},
                        Case{1024, 2048, 0, "The document image budget must be positive."}}) {
    try {
      DocumentPageRenderingPolicy(c.local, c.cloud, c.budget);
      // Reached only when the constructor did not throw.
      ADD_FAILURE() << "accepted " << c.local << ", " << c.cloud << ", " << c.budget;
    } catch (const platform::IllegalArgumentError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(DocumentPageRenderingPolicy, DimensionPerPolicyAndTheCloudBudget) {
  DocumentPageRenderingPolicy policy(1024, 2048, 8388608);
  EXPECT_EQ(policy.maxPixelDimension(DocumentExtractionPolicy::BOUNDED_LOCAL), 1024);
  EXPECT_EQ(policy.maxPixelDimension(DocumentExtractionPolicy::COMPLETE_CLOUD), 2048);
  // Filling the budget to the last byte is allowed: 8388600 + 8 is exactly 8388608. An empty page
  // is admitted too.
  EXPECT_EQ(policy.admitCloudPage(8388600, 8), 8388608);
  EXPECT_EQ(policy.admitCloudPage(0, 0), 0);
  try {
    // One byte over the budget raises the services' exception, not the argument error that the
    // cases below expect.
    policy.admitCloudPage(8388600, 9);
    ADD_FAILURE();
  } catch (const services::InferenceException& error) {
    EXPECT_STREQ(error.what(),
                 "This document\u2019s page images are too large for one private AI request. Try a smaller document.");
  }
  // A negative total, a total already one byte over the budget and a negative page size are caller
  // mistakes, each refused by a different part of the condition.
  for (auto [accumulated, page] : {std::pair<std::int64_t, std::int32_t>{-1, 0}, {8388609, 0}, {0, -1}}) {
    try {
      policy.admitCloudPage(accumulated, page);
      ADD_FAILURE() << accumulated << " + " << page;
    } catch (const platform::IllegalArgumentError& error) {
      EXPECT_STREQ(error.what(), "Failed requirement.");
    }
  }
  EXPECT_EQ(platform::toText(policy),
            "DocumentPageRenderingPolicy(localMaxPixelDimension=1024, cloudMaxPixelDimension=2048, "
            "cloudMaxRenderedBytes=8388608)");
}

TEST(DocumentVisualPage, EqualByBufferIdentityHashedByContent) {
  auto bytes = std::make_shared<const DocumentBytes>(DocumentBytes{0xFF, 0x00, 0x7F});
  // Same bytes in a second buffer, so that identity and content can be told apart.
  auto copy = std::make_shared<const DocumentBytes>(*bytes);
  DocumentVisualPage page{0, 1, bytes, "Full page", "", ""};
  DocumentVisualPage same = page;
  DocumentVisualPage separate{0, 1, copy, "Full page", "", ""};
  // Shares the buffer and differs only in the page number, which must count in both equality and
  // hash.
  DocumentVisualPage other{0, 2, bytes, "Full page", "", ""};
  EXPECT_EQ(page, same);
  EXPECT_NE(page, separate);
  EXPECT_EQ(std::hash<DocumentVisualPage>{}(page), std::hash<DocumentVisualPage>{}(separate));
  EXPECT_NE(page, other);
  EXPECT_NE(std::hash<DocumentVisualPage>{}(page), std::hash<DocumentVisualPage>{}(other));
  // 0xFF prints as -1 because bytes are shown as signed values.
  EXPECT_EQ(page.toText(),
            "DocumentVisualPage(unitIndex=0, pageNumber=1, bytes=[-1, 0, 127], viewLabel=Full page, ocrText=, "
            "documentStructure=)");
}

TEST(DocumentExtraction, EqualityAndTextForms) {
  EXPECT_EQ(DocumentExtraction(Cancelled{}), DocumentExtraction(Cancelled{}));
  EXPECT_EQ(platform::toText(DocumentExtraction(Cancelled{})), "Cancelled");
  Completed a{model::DocumentAttachmentContext{.attachmentId = "a", .fileName = "f.md"}, {}};
  Completed b = a;
  EXPECT_EQ(DocumentExtraction(a), DocumentExtraction(b));
  // Changing one field of the copied context must reach the comparison through the variant.
  b.context.fileName = "g.md";
  EXPECT_NE(DocumentExtraction(a), DocumentExtraction(b));
  EXPECT_NE(DocumentExtraction(a), DocumentExtraction(Cancelled{}));
  // Absent counters print as null, not as 0 or an empty text.
  EXPECT_EQ(platform::toText(DocumentExtractionProgress{DocumentExtractionPhase::UNDERSTANDING_STRUCTURE, {}, {}}),
            "DocumentExtractionProgress(phase=UNDERSTANDING_STRUCTURE, current=null, total=null)");
  EXPECT_EQ(platform::toText(DocumentExtractionProgress{DocumentExtractionPhase::READING, 1, 1}),
            "DocumentExtractionProgress(phase=READING, current=1, total=1)");
}

}  // namespace
}  // namespace vorla::desktop::document_extraction_test
