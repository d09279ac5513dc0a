#include "shared/chat/conversation/conversation_read_doc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/values.hpp"
#include "platform/json/json_error.hpp"
#include "shared/chat/fuzz/conversation_read_fuzzing.hpp"
#include "shared/space/space_record_reader.hpp"
#include "shared/space/tests/conversation_world.hpp"

namespace vorla::chat::conversation_read_doc_test {
namespace {

using namespace space::testing_support;
using space::SpaceRecordKind;

Bytes bytesOfText(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string textOfBytes(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Copies the marks into a vector so that a test can check their order, which comparing two
// ReadMarks does not look at.
std::vector<std::pair<std::string, std::int64_t>> entriesOf(const ReadMarks& marks) {
  return {marks.begin(), marks.end()};
}

TEST(ConversationReadDocTest, TheStoredFormKeepsItsKeysAndOrder) {
  const ConversationReadDoc empty{1, 1700000000000, {}};
  EXPECT_EQ(textOfBytes(ConversationReadCodec::encode(empty)),
            R"({"version":1,"baseline_at_ms":1700000000000,"seen":{}})");
  EXPECT_EQ(platform::toText(empty), "ConversationReadDoc(0)");

  // Unknown keys are read past and never written back; the marks keep the text's order.
  const auto read = ConversationReadCodec::decode(
      bytesOfText(R"({"seen":{"c2":5,"c1":-3},"extra":{"a":1},"baseline_at_ms":7,"version":1})"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(entriesOf(read->seen), (std::vector<std::pair<std::string, std::int64_t>>{{"c2", 5}, {"c1", -3}}));
  EXPECT_EQ(textOfBytes(ConversationReadCodec::encode(*read)), R"({"version":1,"baseline_at_ms":7,"seen":{"c2":5,"c1":-3}})");
  EXPECT_EQ(platform::toText(*read), "ConversationReadDoc(2)");
  EXPECT_EQ(*read, (ConversationReadDoc{1, 7, {{"c1", -3}, {"c2", 5}}})) << "equality ignores the order of the marks";

  // A missing version reads as 1 and missing marks as none, while the baseline has no default.
  // Version 2 gives nullopt instead of an error, so a caller can tell a document in another format
  // from broken text.
  EXPECT_EQ(ConversationReadCodec::decode(bytesOfText(R"({"baseline_at_ms":7})")), (ConversationReadDoc{1, 7, {}}));
  EXPECT_EQ(ConversationReadCodec::decode(bytesOfText(R"({"version":2,"baseline_at_ms":7,"seen":{}})")),
            std::nullopt);
}

TEST(ConversationReadDocTest, TextsThatAreNoDocumentFail) {
  // Leaving a key out differs from giving it null: version and seen may be absent, yet null is
  // refused for both. Types are not converted, so the string "5" is no revision and 1.5 is not cut
  // down to 1.
  const char* refused[] = {
      R"({"version":1,"seen":{}})",
      R"({"version":1,"baseline_at_ms":null,"seen":{}})",
      R"({"version":null,"baseline_at_ms":1,"seen":{}})",
      R"({"version":1,"baseline_at_ms":1,"seen":null})",
      R"({"version":1,"baseline_at_ms":1,"seen":{"c1":null}})",
      R"({"version":1,"baseline_at_ms":1,"seen":{"c1":"5"}})",
      R"({"version":1,"baseline_at_ms":1,"seen":[]})",
      R"({"version":"1","baseline_at_ms":1})",
      R"({"version":1,"baseline_at_ms":1.5})",
      R"([])",
      R"({"version":1,)",
      "",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ConversationReadCodec::decode(bytesOfText(text)), platform::JsonError);
  }
}

TEST(ConversationReadDocTest, NumbersBeyondTheirFieldAreJsonErrors) {
  // Past a double (the parser's refusal) or past the field's integer type (the reader's): both
  // are OutOfRange, never another exception type.
  const std::string huge = "1" + std::string(399, '0');
  const std::string fields[] = {
      R"({"version":#,"baseline_at_ms":1,"seen":{}})",
      R"({"version":1,"baseline_at_ms":#,"seen":{}})",
      R"({"version":1,"baseline_at_ms":1,"seen":{"c1":2,"c2":#}})",
  };
  for (const std::string& field : fields) {
    // The first four overflow a double. 1e300 fits in a double but in no 64-bit integer, and
    // 9223372036854775808 is one above the largest signed 64-bit value.
    for (const std::string& number : {std::string("1e400"), std::string("-1e400"), huge, "-" + huge,
                                      std::string("1e300"), std::string("9223372036854775808")}) {
      std::string text = field;
      text.replace(text.find('#'), 1, number);
      SCOPED_TRACE(text.substr(0, 80));
      try {
        (void)ConversationReadCodec::decode(bytesOfText(text));
        ADD_FAILURE() << "decoded";
      } catch (const platform::JsonError& e) {
        EXPECT_EQ(e.kind(), platform::JsonErrorKind::OutOfRange) << e.what();
      }
    }
  }

  // Just past the least 64-bit integer the parser reads a double, which rounds to that least
  // value for the first 1024 integers below it: refused all the same, while the least value
  // itself, written as an integer, reads.
  for (const std::string& field : {fields[1], fields[2]}) {
    // Doubles just below this value lie 2048 apart, so all three numbers round to
    // -9223372036854775808. The last is 1024 below it, exactly half way to the next double, and
    // the tie goes to the even neighbour. A range check on the rounded double would let them
    // through.
    for (const std::string& number : {std::string("-9223372036854775809"), std::string("-9223372036854776000"),
                                      std::string("-9223372036854776832")}) {
      std::string text = field;
      text.replace(text.find('#'), 1, number);
      SCOPED_TRACE(text);
      try {
        (void)ConversationReadCodec::decode(bytesOfText(text));
        ADD_FAILURE() << "decoded";
      } catch (const platform::JsonError& e) {
        EXPECT_EQ(e.kind(), platform::JsonErrorKind::OutOfRange) << e.what();
        EXPECT_EQ(e.path(), field == fields[1] ? "/baseline_at_ms" : "/seen/c2") << e.what();
      }
    }
  }
  const auto least = ConversationReadCodec::decode(
      bytesOfText(R"({"version":1,"baseline_at_ms":-9223372036854775808,"seen":{"c1":-9223372036854775808}})"));
  ASSERT_TRUE(least);
  EXPECT_EQ(least->baselineAtMs, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(*least->seen.find("c1"), std::numeric_limits<std::int64_t>::min());

  try {
    (void)ConversationReadCodec::decode(bytesOfText(R"({"baseline_at_ms":1,"seen":{"c1":2,"c1":3}})"));
    ADD_FAILURE() << "decoded";
  } catch (const platform::JsonError& e) {
    EXPECT_EQ(e.kind(), platform::JsonErrorKind::DuplicateKey);
    EXPECT_EQ(e.path(), "/seen/c1");
  }
}

TEST(ConversationReadDocTest, AWrittenDocumentAtTheBoundRoundTrips) {
  // Cut back to the bound by a merge, so the marks are in the trim's order, not the ids'.
  ConversationReadDoc doc{1, 1700000000000, {}};
  // The loop includes the bound itself, so there is one mark too many before the merge adds
  // another, and two must go. 7919 and 5000 share no factor, which keeps the revisions distinct
  // and scattered: c0 gets -2500, c1 gets 7919 % 5000 - 2500 = 419.
  for (int i = 0; i <= static_cast<int>(ConversationReadDoc::MAX_MARKS); ++i) {
    doc.seen.put("c" + std::to_string(i), (i * 7919) % 5000 - 2500);
  }
  doc = doc.mergedMarks({{"max", std::numeric_limits<std::int64_t>::max()}});
  ASSERT_EQ(doc.seen.size(), ConversationReadDoc::MAX_MARKS);
  const Bytes text = ConversationReadCodec::encode(doc);
  const auto read = ConversationReadCodec::decode(text);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(entriesOf(read->seen), entriesOf(doc.seen));
  EXPECT_EQ(read->baselineAtMs, doc.baselineAtMs);
  EXPECT_EQ(ConversationReadCodec::encode(*read), text);
}

TEST(ConversationReadDocTest, TheFuzzSeedsDecodeOrFailAsTheContractSays) {
  std::vector<std::string> accepted;
  for (const auto& entry : std::filesystem::directory_iterator(VORLA_CHAT_FUZZ_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const Bytes bytes = bytesOfText(text);
    if (fuzzing::runReadDocOnce(bytes.data(), bytes.size())) accepted.push_back(entry.path().filename().string());
  }
  std::sort(accepted.begin(), accepted.end());
  // The list is exact: a new seed that decodes must be added here, while a refused one needs no
  // entry.
  EXPECT_EQ(accepted, (std::vector<std::string>{"empty.json", "one_mark.json", "unknown_keys.json"}));
}

TEST(ConversationReadDocTest, ADocumentWithFarMoreMarksThanAnyDeviceKeepsIsRefused) {
  auto documentOf = [](std::size_t marks) {
    ConversationReadDoc doc{1, 1700000000000, {}};
    for (std::size_t i = 0; i < marks; ++i) doc.seen.put(std::to_string(i), static_cast<std::int64_t>(i));
    return ConversationReadCodec::encode(doc);
  };
  // Decoding allows more marks than a merge keeps and does not trim, so all 16384 come back.
  const auto most = ConversationReadCodec::decode(documentOf(ConversationReadDoc::MAX_DECODED_MARKS));
  ASSERT_TRUE(most.has_value());
  EXPECT_EQ(most->seen.size(), ConversationReadDoc::MAX_DECODED_MARKS);
  EXPECT_EQ(entriesOf(most->seen).back(),
            (std::pair<std::string, std::int64_t>{"16383", 16383}));

  std::ifstream in(std::filesystem::path(VORLA_CHAT_FUZZ_CORPUS) / "marks_65536.json", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The first text is a single mark over the limit. The message names the limit and not the count
  // found, so both texts must give the same words.
  for (const Bytes& bytes : {documentOf(ConversationReadDoc::MAX_DECODED_MARKS + 1), bytesOfText(text)}) {
    try {
      (void)ConversationReadCodec::decode(bytes);
      ADD_FAILURE() << "decoded";
    } catch (const platform::JsonError& e) {
      EXPECT_EQ(e.kind(), platform::JsonErrorKind::OutOfRange);
      EXPECT_EQ(e.path(), "/seen");
      EXPECT_STREQ(e.what(), "More than 16384 members at /seen");
    }
  }
}

TEST(ConversationReadDocTest, UnseenIsStrictlyNewerThanTheMarkOrTheBaseline) {
  // The second argument is measured against the mark, the third against the baseline, which counts
  // just when the id has no mark. So c1 at 9 is seen although 5000 lies past the baseline, and c2,
  // which has no mark, turns unseen between 1000 and 1001.
  const ConversationReadDoc doc{1, 1000, {{"c1", 10}}};
  EXPECT_FALSE(doc.isUnseen("c1", 10, 5000));
  EXPECT_TRUE(doc.isUnseen("c1", 11, 0));
  EXPECT_FALSE(doc.isUnseen("c1", 9, 5000)) << "the mark wins over the baseline";
  EXPECT_FALSE(doc.isUnseen("c2", 1, 1000));
  EXPECT_TRUE(doc.isUnseen("c2", 1, 1001));
}

TEST(ConversationReadDocTest, MergingNeverLowersAMark) {
  const ConversationReadDoc doc{1, 5, {{"c1", 10}, {"c2", 20}}};
  // c2 keeps 20 over 19, and c1 rises from 10 to 12 in place. The least 64-bit value adds no entry
  // for c3, whereas -1 does for c4, which goes to the end.
  const ConversationReadDoc merged =
      doc.mergedMarks({{"c2", 19}, {"c3", std::numeric_limits<std::int64_t>::min()}, {"c1", 12}, {"c4", -1}});
  EXPECT_EQ(entriesOf(merged.seen),
            (std::vector<std::pair<std::string, std::int64_t>>{{"c1", 12}, {"c2", 20}, {"c4", -1}}));
  EXPECT_EQ(merged.baselineAtMs, 5);
  EXPECT_EQ(entriesOf(doc.seen), (std::vector<std::pair<std::string, std::int64_t>>{{"c1", 10}, {"c2", 20}}));
}

TEST(ConversationReadDocTest, OverTheBoundTheLowestMarksGo) {
  // 4,096 marks at revision i + 10, except three that share the lowest revision 1.
  ConversationReadDoc doc{1, 0, {}};
  for (int i = 0; i < 4096; ++i) {
    const bool lowest = i == 5 || i == 100 || i == 4095;
    doc.seen.put("c" + std::to_string(i), lowest ? 1 : i + 10);
  }
  // This makes 4097 marks, one over the bound. The trim sorts by revision from high to low and
  // keeps ties in their old order, so c5, c100 and c4095 come last in that order and c4095 is cut.
  const ConversationReadDoc merged = doc.mergedMarks({{"new", 100000}});
  ASSERT_EQ(merged.seen.size(), ConversationReadDoc::MAX_MARKS);
  EXPECT_FALSE(merged.seen.contains("c4095")) << "of the equal lowest, the last in order goes";
  const auto entries = entriesOf(merged.seen);
  EXPECT_EQ(entries.front(), (std::pair<std::string, std::int64_t>{"new", 100000}));
  EXPECT_EQ(entries[1], (std::pair<std::string, std::int64_t>{"c4094", 4104}));
  for (std::size_t i = 1; i < entries.size(); ++i) ASSERT_GE(entries[i - 1].second, entries[i].second) << i;
  EXPECT_EQ(entries[entries.size() - 2].first, "c5");
  EXPECT_EQ(entries.back().first, "c100");

  // At the bound, nothing is sorted.
  const ConversationReadDoc same = doc.mergedMarks({{"c0", 1}});
  EXPECT_EQ(entriesOf(same.seen), entriesOf(doc.seen));
}

class SpaceConversationReadRecordsTest : public ::testing::Test, public ConversationWorld {
 protected:
  void storeReadState(const std::string& object, const std::string& body, std::int64_t revision = 1) {
    standIn.put(seal(kPersonal, object, SpaceRecordKind::CONVERSATION_READ_STATE, std::nullopt, revision,
                     bytesOfText(body)));
  }
  SpaceConversationReadRecords records{reader, writer};
};

TEST_F(SpaceConversationReadRecordsTest, TheRecordIsTheSpacesOwnAndWrittenConditionally) {
  EXPECT_EQ(records.read(accountId, kPersonal), std::nullopt);
  records.write(accountId, kPersonal, 0, ConversationReadDoc{1, 9, {{"c1", 4}}});
  EXPECT_EQ(records.read(accountId, kPersonal), (ConversationReadRecord{1, ConversationReadDoc{1, 9, {{"c1", 4}}}}));
  // The record's object id is the space's own id, so a space has one read state.
  const auto stored = standIn.stored(kPersonal, kPersonal);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->kind, encryption::wireValue(SpaceRecordKind::CONVERSATION_READ_STATE));
  EXPECT_EQ(stored->parentId, std::nullopt);

  // Another device wrote first: the stale write fails and changes nothing.
  EXPECT_ANY_THROW(records.write(accountId, kPersonal, 0, ConversationReadDoc{1, 9, {{"c2", 1}}}));
  EXPECT_EQ(records.read(accountId, kPersonal)->doc->seen, (ReadMarks{{"c1", 4}}));

  storeReadState(kPersonal, R"({"version":2,"baseline_at_ms":1})", 5);
  // A record in another version still reports its revision, but without a document. That keeps it
  // apart from a missing record, which reads as nullopt altogether.
  EXPECT_EQ(records.read(accountId, kPersonal), (ConversationReadRecord{5, std::nullopt}));
  // A record the reader cannot decode counts as none.
  storeReadState(kPersonal, R"({"version":1})", 6);
  EXPECT_EQ(records.read(accountId, kPersonal), std::nullopt);
  EXPECT_EQ(skipped.size(), 1u);
}

}  // namespace
}  // namespace vorla::chat::conversation_read_doc_test
