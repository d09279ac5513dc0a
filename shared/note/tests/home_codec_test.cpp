/*
 * Exercises HomeCodec in both directions: JSON text goes through read() to a HomeDoc with a flag,
 * and a HomeDoc goes through encode() back to bytes. basis() and document() describe the same
 * content, one as JSON and one as a value, so a change to one has to be matched in the other. A
 * body ends in one of three ways: a document, nullopt for one that is passed over, or an exception
 * whose message tells the failures apart. The last test adds record metadata, which supplies the
 * id and revision of the record itself.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <string>

#include "platform/core/values.hpp"
#include "shared/encryption/protocol/space_record_kind.hpp"
#include "shared/note/home_codec.hpp"
#include "shared/note/tests/note_fixtures.hpp"

namespace vorla::note::home_codec_test {
namespace {

using namespace testing;

constexpr std::int32_t kHome = encryption::wireValue(encryption::SpaceRecordKind::HOME);

const HomeCodec& codec() { return HomeCodec::shared(); }

// The extra text is pasted straight after the revision, so it has to bring its own leading comma:
// ,"why":"x" gives "revision":2,"why":"x"} at the end.
std::string basis(const char* extra = "") {
  return fmt::format(R"({{"space_id":"{}","note_id":"{}","revision":2{}}})", kSpace, kObject, extra);
}

std::optional<std::pair<HomeDoc, bool>> read(const std::string& text) { return codec().decodePayload(bytesOf(text)); }

// Revision 2 matches the number written by basis(), which lets decoded text compare equal to this
// value.
HomeDoc document(std::string doc = "Today: the dentist at four.") {
  return HomeDoc{1, std::move(doc), {HomeBasis{kSpace, kObject, 2}}};
}

// The version decides how strictly the rest is held. Versions 0, -3 and 4294967296 (2^32) are
// numbers, so they are passed over rather than reported. A blank or missing doc throws in version
// 1 but only yields nullopt in version 2.
TEST(HomeCodecTest, BodiesReadAsDocumentsIgnoredOrRefused) {
  const std::string base = basis();
  const HomeDoc doc = document();
  HomeDoc later = doc;
  later.version = 2;
  // nullopt: ignored without a report.
  const struct {
    const char* name;
    std::string text;
    // The flag is true in the rows whose body has a member HomeDoc cannot hold, at the top level
    // or inside a basis. Rows that expect a failure leave this unset, and it is not compared for
    // them.
    std::optional<std::pair<HomeDoc, bool>> read;
    // Empty means the read has to return normally, with a document or with nullopt.
    std::string failure;
  } cases[] = {
      {"version 1", fmt::format(R"({{"version":1,"doc":"{}","based_on":[{}]}})", doc.doc, base),
       std::pair{doc, false}, ""},
      {"members in another order", fmt::format(R"({{"based_on":[{}],"doc":"{}","version":1}})", base, doc.doc),
       std::pair{doc, false}, ""},
      {"an extra top-level member", fmt::format(R"({{"version":1,"doc":"{}","based_on":[{}],"x":1}})", doc.doc, base),
       std::pair{doc, true}, ""},
      {"an extra member in a basis",
       fmt::format(R"({{"version":1,"doc":"{}","based_on":[{}]}})", doc.doc, basis(R"(,"why":"x")")),
       std::pair{doc, true}, ""},
      {"no basis", fmt::format(R"({{"version":1,"doc":"{}","based_on":[]}})", doc.doc),
       std::pair{HomeDoc{1, doc.doc, {}}, false}, ""},
      {"version 2, valid", fmt::format(R"({{"version":2,"doc":"{}","based_on":[{}],"y":[]}})", doc.doc, base),
       std::pair{later, true}, ""},
      {"version 2 without doc", fmt::format(R"({{"version":2,"based_on":[{}]}})", base), std::nullopt, ""},
      {"version 2, blank doc", fmt::format(R"({{"version":2,"doc":" ","based_on":[]}})"), std::nullopt, ""},
      {"version 2 beyond 32 bits", R"({"version":4294967296,"doc":"a","based_on":[]})", std::nullopt, ""},
      {"version 0", R"({"version":0,"doc":"a","based_on":[]})", std::nullopt, ""},
      {"version -3 without doc", R"({"version":-3})", std::nullopt, ""},
      {"no version", R"({"doc":"a","based_on":[]})", std::nullopt, "Home version is not a number"},
      {"version as a string", R"({"version":"1","doc":"a","based_on":[]})", std::nullopt,
       "Home version is not a number"},
      {"version null", R"({"version":null,"doc":"a","based_on":[]})", std::nullopt, "Home version is not a number"},
      {"version 1.5", R"({"version":1.5,"doc":"a","based_on":[]})", std::nullopt, "Home version is not a number"},
      {"an array", R"([1])", std::nullopt, "Home version is not a number"},
      {"not JSON", R"({"version":1,)", std::nullopt, "Home could not be decoded"},
      {"version 1 without doc", R"({"version":1,"based_on":[]})", std::nullopt, "Home could not be decoded"},
      {"version 1 without based_on", R"({"version":1,"doc":"a"})", std::nullopt, "Home could not be decoded"},
      {"a basis revision as text",
       fmt::format(R"({{"version":1,"doc":"a","based_on":[{{"space_id":"{}","note_id":"{}","revision":"2"}}]}})",
                   kSpace, kObject),
       std::nullopt, "Home could not be decoded"},
      {"version 1, blank doc", "{\"version\":1,\"doc\":\" \\t\\u3000\",\"based_on\":[]}", std::nullopt,
       "Home outside the record contract"},
      {"an upper-case id",
       fmt::format(R"({{"version":1,"doc":"a","based_on":[{{"space_id":"{}","note_id":"{}","revision":2}}]}})",
                   "AAAAAAAA-1111-4111-8111-111111111111", kObject),
       std::nullopt, "Home outside the record contract"},
      {"a basis at revision 0",
       fmt::format(R"({{"version":1,"doc":"a","based_on":[{{"space_id":"{}","note_id":"{}","revision":0}}]}})",
                   kSpace, kObject),
       std::nullopt, "Home outside the record contract"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.failure.empty()) {
      EXPECT_EQ(read(c.text), c.read);
    } else {
      // The failures in the table share one exception type, so only the exact message separates a
      // bad version, an undecodable body and a broken contract.
      EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { read(c.text); }), c.failure);
    }
  }
  // Stands outside the table because its exception type differs: the byte 0xff cannot occur in
  // UTF-8, so the text fails before it counts as JSON.
  EXPECT_THROW(codec().decodePayload(bytesOf("{\"version\":1,\"doc\":\"\xff\",\"based_on\":[]}")),
               platform::CharacterCodingError);
}

TEST(HomeCodecTest, TheDocumentMayHoldUpTo65536Bytes) {
  // Each 'd' is one byte, so the string length equals the byte count being limited.
  const std::string atLimit(HomeCodec::MAX_DOC_BYTES, 'd');
  const auto body = [](const std::string& doc) {
    return fmt::format(R"({{"version":1,"doc":"{}","based_on":[]}})", doc);
  };
  EXPECT_EQ(read(body(atLimit)), (std::pair{HomeDoc{1, atLimit, {}}, false}));
  // One byte over the limit is refused outright; the document is not cut to fit.
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { read(body(atLimit + "d")); }),
            "Home outside the record contract");
  EXPECT_TRUE(codec().valid(HomeDoc{1, atLimit, {}}));
  EXPECT_FALSE(codec().valid(HomeDoc{1, atLimit + "d", {}}));
  // valid() rejects version 0, while decoding a version 0 body returns nullopt without an error.
  EXPECT_FALSE(codec().valid(HomeDoc{0, "a", {}}));
}

TEST(HomeCodecTest, EncodeWritesTheVersionFirstAndOnlyValidVersionOne) {
  EXPECT_EQ(textOf(codec().encode(document())),
            fmt::format(R"({{"version":1,"doc":"Today: the dentist at four.","based_on":[{}]}})", basis()));
  EXPECT_EQ(textOf(codec().encode(HomeDoc{1, "a", {}})), R"({"version":1,"doc":"a","based_on":[]})");
  HomeDoc later = document();
  later.version = 2;
  // Each value breaks one rule: the version, the empty doc, the basis revision. Encoding raises
  // IllegalArgumentError where decoding raises IllegalStateError, with the same message.
  for (const HomeDoc& refused : {later, document(""), HomeDoc{1, "a", {HomeBasis{kSpace, kObject, 0}}}}) {
    EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { codec().encode(refused); }),
              "Home outside the record contract");
  }
  // The keys are listed in the order in which encode() writes them.
  EXPECT_EQ(codec().documentKeys(), (std::vector<std::string_view>{"version", "doc", "based_on"}));
  EXPECT_EQ(codec().basisKeys(), (std::vector<std::string_view>{"space_id", "note_id", "revision"}));
}

TEST(HomeCodecTest, DecodeTakesTheRecordsIdAndRevisionAndRefusesOtherKinds) {
  const auto record = codec().decode(metadata(kHome), codec().encode(document()));
  // Revision 3 comes from the metadata; the 2 inside the document belongs to its basis and must
  // not be mistaken for it.
  EXPECT_EQ(record, (HomeRecord{kObject, 3, document(), false}));
  EXPECT_EQ(platform::toText(*record), fmt::format("HomeRecord({}, 3)", kObject));
  // The text form of a document hides its content, so printing one does not reveal what the user
  // reads.
  EXPECT_EQ(platform::toText(record->home), "HomeDoc(REDACTED)");
  EXPECT_EQ(codec().decode(metadata(kHome), bytesOf(R"({"version":0})")), std::nullopt);

  space::SpaceRecordMetadata child = metadata(kHome);
  child.parentId = kOther;
  // The body is valid in both rounds, so only the metadata can cause the refusal: first another
  // kind, then the right kind with a parent.
  for (const auto& refused : {metadata(12), child}) {
    EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { codec().decode(refused, codec().encode(document())); }),
              "Check failed.");
  }
}

}  // namespace
}  // namespace vorla::note::home_codec_test
