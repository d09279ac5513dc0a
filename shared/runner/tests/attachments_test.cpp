#include "shared/runner/attachments.hpp"

#include <gtest/gtest.h>

#include "platform/bytes/base64.hpp"
#include "platform/core/values.hpp"

namespace vorla::runner::attachments_test {
namespace {

platform::Bytes pngBytes(std::size_t size) {
  platform::Bytes bytes(size, 0x42);
  const std::uint8_t magic[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  std::copy(std::begin(magic), std::end(magic), bytes.begin());
  return bytes;
}

platform::Bytes jpegBytes(std::size_t size) {
  platform::Bytes bytes(size, 0x11);
  bytes[0] = 0xFF;
  bytes[1] = 0xD8;
  bytes[2] = 0xFF;
  return bytes;
}

RunnerAttachment png(std::size_t size) { return RunnerAttachmentImage{"image/png", platform::toBase64(pngBytes(size))}; }

RunnerAttachmentProblem problemOf(std::string_view text, const std::vector<RunnerAttachment>& list) {
  try {
    requireSendableAttachments(text, list);
  } catch (const RunnerAttachmentException& e) {
    return e.problem();
  }
  ADD_FAILURE() << "accepted";
  return RunnerAttachmentProblem::TOO_MANY;
}

// The user interface reads these numbers directly; the preparer and the check apply the same.
TEST(RunnerAttachmentLimitsTest, NumbersOfOneMessage) {
  using L = RunnerAttachmentLimits;
  const std::pair<std::int32_t, std::int32_t> rows[] = {
      {L::MAX_ATTACHMENTS, 4},          {L::MAX_IMAGE_BYTES, 163'840},         {L::MAX_IMAGE_PIXELS, 1'536},
      {L::MAX_DOCUMENT_TEXT_BYTES, 131'072}, {L::MAX_ATTACHMENT_BYTES, 655'360}, {L::MAX_NAME_CHARS, 255},
      {L::MAX_COMMAND_BYTES, 983'040},
  };
  for (const auto& [actual, expected] : rows) EXPECT_EQ(actual, expected);
}

TEST(RunnerAttachmentCheckTest, AcceptsWhatThePreparerMakes) {
  std::vector<RunnerAttachment> list{png(100), RunnerAttachmentImage{"image/jpeg", platform::toBase64(jpegBytes(50))},
                                     RunnerAttachmentDocument{"notes.txt", "some text"}};
  Json array = requireSendableAttachments("hello", list);
  ASSERT_EQ(array.size(), 3u);
  EXPECT_EQ(compactJson(array[2]), R"({"kind":"document","name":"notes.txt","text":"some text"})");
  EXPECT_EQ(array[0].begin().key(), "kind");
  EXPECT_EQ(compactJson(requireSendableAttachments("", {})), "[]");
}

TEST(RunnerAttachmentCheckTest, RefusesListsThePreparerWouldNotMake) {
  using P = RunnerAttachmentProblem;
  std::string pngData = platform::toBase64(pngBytes(20));
  std::string nonCanonical = pngData;
  // The last sextet before "=" carries two unused bits: setting one gives text that a lax decoder
  // reads as the same bytes but that does not encode back to itself.
  ASSERT_EQ(nonCanonical[nonCanonical.size() - 2], 'I');
  nonCanonical[nonCanonical.size() - 2] = 'J';
  const std::pair<const char*, std::vector<RunnerAttachment>> rows[] = {
      {"five attachments", {png(10), png(10), png(10), png(10), png(10)}},
      {"one byte over the image limit", {png(163'841)}},
      {"png labelled jpeg", {RunnerAttachmentImage{"image/jpeg", pngData}}},
      {"not an image", {RunnerAttachmentImage{"image/png", platform::toBase64(platform::Bytes(20, 1))}}},
      {"other media type", {RunnerAttachmentImage{"image/gif", pngData}}},
      {"non-canonical base64", {RunnerAttachmentImage{"image/png", nonCanonical}}},
      {"base64 with a line break", {RunnerAttachmentImage{"image/png", pngData.substr(0, 4) + "\n" + pngData.substr(4)}}},
      {"blank document", {RunnerAttachmentDocument{"a.txt", " \t\u3000"}}},
      {"unclean name", {RunnerAttachmentDocument{" a.txt", "x"}}},
      {"unsupported", {RunnerAttachmentUnsupported{RawJson{parseWireJson(R"({"kind":"audio"})")}}}},
      {"document text over budget",
       {RunnerAttachmentDocument{"a", std::string(100'000, 'x')}, RunnerAttachmentDocument{"b", std::string(40'000, 'x')}}},
  };
  for (const auto& [why, list] : rows) {
    EXPECT_EQ(problemOf("", list), P::REJECTED) << why;
  }
  EXPECT_NO_THROW(requireSendableAttachments("", {png(163'840)}));
  // Four images at the limit are exactly the attachment budget.
  EXPECT_NO_THROW(requireSendableAttachments("", {png(163'840), png(163'840), png(163'840), png(163'840)}));
  EXPECT_EQ(problemOf("", {png(163'840), png(163'840), png(163'840), png(163'840),
                           RunnerAttachmentDocument{"a", "x"}}),
            P::REJECTED);  // five attachments
}

TEST(RunnerAttachmentCheckTest, EncodedSizeCountsTheMessageText) {
  // The check leaves 1,024 bytes of the command limit for the rest of the command; the empty
  // array adds two bytes, the quotes of the text two more.
  const std::size_t budget = RunnerAttachmentLimits::MAX_COMMAND_BYTES - 1'024;
  ASSERT_EQ(budget, 982'016u);
  EXPECT_NO_THROW(requireSendableAttachments(std::string(budget - 4, 'a'), {}));
  EXPECT_EQ(problemOf(std::string(budget - 3, 'a'), {}), RunnerAttachmentProblem::TOO_LARGE);
  // Escapes count as written.
  EXPECT_EQ(problemOf(std::string(491'007, '"'), {}), RunnerAttachmentProblem::TOO_LARGE);
}

TEST(RunnerAttachmentCodecTest, ReadsKnownAndKeepsUnknownKinds) {
  auto image = decodeWire<RunnerAttachment>(parseWireJson(R"({"data":"AA==","kind":"image","media_type":"image/png"})"),
                                      lenientReplies());
  EXPECT_EQ(image, RunnerAttachment(RunnerAttachmentImage{"image/png", "AA=="}));
  EXPECT_EQ(compactJson(encodeWire(image)), R"({"kind":"image","media_type":"image/png","data":"AA=="})");

  Json unknown = parseWireJson(R"({"kind":"audio","z":1,"a":[true]})");
  auto kept = decodeWire<RunnerAttachment>(unknown, exactReplies());
  ASSERT_TRUE(std::holds_alternative<RunnerAttachmentUnsupported>(kept));
  EXPECT_EQ(compactJson(encodeWire(kept)), R"({"kind":"audio","z":1,"a":[true]})");

  EXPECT_THROW(decodeWire<RunnerAttachment>(parseWireJson(R"({"kind":"document","name":"n","text":"t","x":1})"),
                                      exactReplies()),
               WireFormatError);
  EXPECT_NO_THROW(decodeWire<RunnerAttachment>(parseWireJson(R"({"kind":"document","name":"n","text":"t","x":1})"),
                                         lenientReplies()));
  const std::pair<const char*, const char*> failures[] = {
      {R"({"kind":1})", "Attachment kind"},        {R"({"kind":null})", "Attachment kind"},
      {R"({"name":"n"})", "Attachment kind"},      {R"([])", "An attachment is an object"},
      {R"("image")", "An attachment is an object"},
  };
  for (const auto& [text, message] : failures) {
    try {
      decodeWire<RunnerAttachment>(parseWireJson(text), lenientReplies());
      ADD_FAILURE() << text;
    } catch (const WireFormatError& e) {
      EXPECT_STREQ(e.what(), message) << text;
    }
  }
}

TEST(RunnerAttachmentTest, TextFormsAndException) {
  EXPECT_EQ(platform::toText(RunnerAttachment(RunnerAttachmentImage{"image/png", "AA=="})),
            "RunnerAttachment.Image(REDACTED)");
  EXPECT_EQ(platform::toText(RunnerAttachment(RunnerAttachmentDocument{"n", "t"})),
            "RunnerAttachment.Document(REDACTED)");
  EXPECT_STREQ(RunnerAttachmentException(RunnerAttachmentProblem::TOO_MANY).what(),
               "Attachments could not be sent: TOO_MANY");
}

TEST(CleanDocumentNameTest, Rules) {
  const std::pair<std::string, std::string> rows[] = {
      {"  re\x01port\x7f.pdf \t", "report.pdf"},
      {"\x01\x02   \u00a0", "Document"},
      {"", "Document"},
      {"a\u0085b", "ab"},  // C1 control
      {std::string(255, 'n'), std::string(255, 'n')},
      {std::string(300, 'n'), std::string(255, 'n')},
      {std::string(254, 'n') + " tail", std::string(254, 'n')},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(cleanDocumentName(in), out) << in;
  // Code points, not bytes: 300 two-unit emoji keep 255 of them.
  std::string emoji;
  for (int i = 0; i < 300; ++i) emoji += "\U0001F600";
  EXPECT_EQ(cleanDocumentName(emoji).size(), 255u * 4);
}

}  // namespace
}  // namespace vorla::runner::attachments_test
