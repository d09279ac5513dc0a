/*
 * Checks the rules an attachment reference must meet, its JSON form, and how document ids and
 * evidence units behave. The same rules are tested twice, once through the constructor and once
 * through decoding, since decoding must not let in a value the constructor would refuse. Error
 * messages are compared as exact text, which also shows which rule was applied first.
 */
#include "shared/model/attachment_context.hpp"

#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "platform/json/json_error.hpp"
#include "shared/model/codec/record_json.hpp"

namespace vorla::model::attachment_context_test {
namespace {

// Sixty-four lower-case hexadecimal digits, the form the constructor accepts, so tests can break
// the other fields one at a time.
const std::string kId(64, 'a');

// Returns the text of the broken rule, or an empty string when the reference is accepted. An
// exception of another type is not caught and fails the calling test.
std::string failureOf(const std::string& id, std::int32_t byteCount, const std::string& mediaType) {
  try {
    AttachmentBlobReference(id, byteCount, mediaType);
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
  return "";
}

TEST(AttachmentBlobReferenceTest, ConstructorAppliesTheRulesInOrder) {
  const std::string upper(64, 'A');
  struct Case {
    std::string id;
    std::int32_t byteCount;
    std::string mediaType;
    const char* expected;
  };
  // The id is checked first, then the size, then the media type. The row with the upper-case id
  // breaks all three rules and reports the id; the row with size 0 and no type reports the size.
  // Sizes run from 1 to 20,971,520 bytes (20 × 1024 × 1024) and media types from 1 to 100 units,
  // both ends included.
  const Case cases[] = {
      {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", 1, "i", ""},
      {kId, 20'971'520, std::string(100, 'm'), ""},
      {upper, 0, "", "Invalid attachment reference"},
      {std::string(63, 'a'), 1, "image/png", "Invalid attachment reference"},
      {std::string(65, 'a'), 1, "image/png", "Invalid attachment reference"},
      {std::string(63, 'a') + "g", 1, "image/png", "Invalid attachment reference"},
      {kId, 0, "", "Invalid attachment size"},
      {kId, -1, "image/png", "Invalid attachment size"},
      {kId, 20'971'521, "image/png", "Invalid attachment size"},
      {kId, 1, "", "Invalid attachment media type"},
      {kId, 1, std::string(101, 'm'), "Invalid attachment media type"},
      // 100 UTF-16 units in 200 bytes is within the limit.
      {kId, 1, [] { std::string s; for (int i = 0; i < 100; ++i) s += "\u00e9"; return s; }(), ""},
  };
  for (const auto& c : cases) {
    // The trace prints the inputs, because the compared message alone would not tell which row
    // failed.
    SCOPED_TRACE(c.id + " " + std::to_string(c.byteCount) + " " + c.mediaType);
    EXPECT_EQ(failureOf(c.id, c.byteCount, c.mediaType), c.expected);
  }
}

TEST(AttachmentBlobReferenceTest, JsonFormRoundTripsAndRechecksTheRules) {
  codec::RecordJson json;
  AttachmentBlobReference reference(kId, 42, "image/png");
  std::string text = json.encodeToString(reference);
  EXPECT_EQ(text, R"({"id":")" + kId + R"(","byteCount":42,"mediaType":"image/png"})");
  EXPECT_EQ(json.decodeFromString<AttachmentBlobReference>(text), reference);
  // The same fields in reverse order must give an equal reference.
  EXPECT_EQ(json.decodeFromString<AttachmentBlobReference>(R"({"mediaType":"image/png","byteCount":42,"id":")" +
                                                           kId + R"("})"),
            reference);
  try {
    json.decodeFromString<AttachmentBlobReference>(R"({"id":")" + kId + R"(","mediaType":"image/png"})");
    FAIL() << "decoded without byteCount";
  } catch (const codec::MissingFieldError& error) {
    EXPECT_EQ(error.missingKeys(), std::vector<std::string>{"byteCount"});
    EXPECT_EQ(error.serialName(), "model.AttachmentBlobReference");
  }
  try {
    // All keys are present and well typed, so the JSON layer has nothing to object to. The failure
    // is the constructor's own exception, passed through unchanged.
    json.decodeFromString<AttachmentBlobReference>(R"({"id":")" + kId + R"(","byteCount":0,"mediaType":"x"})");
    FAIL() << "decoded a zero size";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Invalid attachment size");
  }
  // A valid reference plus one unknown key: the default codec refuses it and the lenient one reads
  // the rest.
  const std::string extra = R"({"id":")" + kId + R"(","byteCount":1,"mediaType":"x","more":1})";
  EXPECT_THROW(json.decodeFromString<AttachmentBlobReference>(extra), platform::JsonError);
  codec::RecordJson lenient(codec::JsonConfig{.ignoreUnknownKeys = true});
  EXPECT_EQ(lenient.decodeFromString<AttachmentBlobReference>(extra).byteCount(), 1);
  // A number in quotes is not converted.
  EXPECT_THROW(json.decodeFromString<AttachmentBlobReference>(R"({"id":")" + kId + R"(","byteCount":"1","mediaType":"x"})"),
               platform::JsonError);
}

TEST(AttachmentContextTest, IdsFallBackPerEnumeration) {
  EXPECT_EQ(documentFormatFromId("pdf"), DocumentFormat::PDF);
  // Matching is case-sensitive, and each enumeration has its own fallback: UNSUPPORTED for
  // formats, FAILED for extraction states.
  EXPECT_EQ(documentFormatFromId("PDF"), DocumentFormat::UNSUPPORTED);
  EXPECT_EQ(documentFormatFromId("docx"), DocumentFormat::UNSUPPORTED);
  EXPECT_EQ(documentFormatFromId(std::nullopt), DocumentFormat::UNSUPPORTED);
  EXPECT_EQ(documentFormatFromId("delimited_text"), DocumentFormat::DELIMITED_TEXT);
  EXPECT_EQ(documentExtractionStatusFromId("partial"), DocumentExtractionStatus::PARTIAL);
  EXPECT_EQ(documentExtractionStatusFromId("PARTIAL"), DocumentExtractionStatus::FAILED);
  EXPECT_EQ(id(DocumentFormat::RICH_TEXT), "rich_text");
}

TEST(AttachmentContextTest, EvidenceUnitsCompareEveryField) {
  DocumentEvidenceUnit unit{"Page 1", std::nullopt, std::nullopt, "text", "", "", "", std::nullopt, std::nullopt,
                            false};
  // Each variant starts from a copy of the same unit, so a single field accounts for the
  // inequality.
  DocumentEvidenceUnit truncated = unit;
  truncated.isTruncated = true;
  EXPECT_NE(unit, truncated);
  DocumentEvidenceUnit pageZero = unit;
  // Page 0 and no page number are different values.
  pageZero.pageNumber = 0;
  EXPECT_NE(unit, pageZero);
  DocumentEvidenceUnit withBlob = unit;
  withBlob.imageBlob = AttachmentBlobReference(kId, 3, "image/jpeg");
  // The optional is printed as the value it holds, with no wrapper around it.
  EXPECT_EQ(platform::toText(withBlob.imageBlob),
            "AttachmentBlobReference(id=" + kId + ", byteCount=3, mediaType=image/jpeg)");
}

}  // namespace
}  // namespace vorla::model::attachment_context_test
