/*
 * Pins down two properties of the evidence record: equality that looks at the contents and order
 * of both lists, and a text form that spells out each list with its contexts.
 */
#include "shared/model/prepared_attachment_evidence.hpp"

#include <gtest/gtest.h>

#include "platform/core/values.hpp"

namespace vorla::model::prepared_attachment_evidence_test {
namespace {

// The text form below shows where these values land: the two empty strings are documentStructure
// and visualAnalysis, and the three nulls are the image data and blobs.
ImageAttachmentContext image(const std::string& id) { return {id, "ocr", "", "", std::nullopt, std::nullopt, std::nullopt}; }

DocumentAttachmentContext document(const std::string& id) {
  DocumentAttachmentContext context;
  context.attachmentId = id;
  context.fileName = "a.pdf";
  context.format = DocumentFormat::PDF;
  context.status = DocumentExtractionStatus::COMPLETE;
  return context;
}

TEST(PreparedAttachmentEvidenceTest, ComparesBothListsByValueAndInOrder) {
  const PreparedAttachmentEvidence evidence{{image("i1"), image("i2")}, {document("d1")}};
  // The extra parentheses keep the preprocessor from splitting the braced initializer at its
  // commas. The contexts are built afresh, so equality cannot rest on shared objects.
  EXPECT_EQ(evidence, (PreparedAttachmentEvidence{{image("i1"), image("i2")}, {document("d1")}}));
  // Same two images, swapped.
  EXPECT_NE(evidence, (PreparedAttachmentEvidence{{image("i2"), image("i1")}, {document("d1")}}));
  EXPECT_NE(evidence, (PreparedAttachmentEvidence{{image("i1"), image("i2")}, {}}));
  // The same contexts on the other side are a different record.
  EXPECT_NE((PreparedAttachmentEvidence{{}, {}}), (PreparedAttachmentEvidence{{image("i1")}, {}}));
}

TEST(PreparedAttachmentEvidenceTest, TextFormNamesBothLists) {
  EXPECT_EQ(platform::toText(PreparedAttachmentEvidence{}),
            "PreparedAttachmentEvidence(imageContexts=[], documentContexts=[])");
  const std::string text = platform::toText(PreparedAttachmentEvidence{{image("i1")}, {}});
  EXPECT_EQ(text,
            "PreparedAttachmentEvidence(imageContexts=[ImageAttachmentContext(attachmentId=i1, ocrText=ocr, "
            "documentStructure=, visualAnalysis=, imageBase64=null, imageBlob=null, thumbnailBlob=null)], "
            "documentContexts=[])");
}

}  // namespace
}  // namespace vorla::model::prepared_attachment_evidence_test
