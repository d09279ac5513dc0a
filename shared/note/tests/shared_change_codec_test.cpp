/*
 * Checks the codec that turns a shared change into record bytes and back. Encoding starts from a
 * valid payload and breaks one rule at a time; decoding starts from encoded text and replaces one
 * fragment at a time, so each failure has a single cause. The messages are compared exactly,
 * because they show which check fired first. Record metadata counts as well: the kind, the parent
 * and the writer must fit the payload.
 */
#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "shared/note/shared_change_codec.hpp"
#include "shared/note/tests/note_fixtures.hpp"

namespace vorla::note::shared_change_codec_test {
namespace {

using namespace testing;

const SharedChangeCodec& codec() { return SharedChangeCodec::shared(); }

// Uses kMember as the sender because the fixture's metadata names the same writer; decoding
// refuses a payload whose sender differs.
SharedChangePayload payload(std::string change = "Moved to Friday") {
  return SharedChangePayload{1, kObject, std::move(change), kMember, kOther};
}

// Repeats a whole UTF-8 sequence, which the character constructor of `std::string` cannot do.
std::string repeated(std::string_view unit, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

// The message of the expected state error; the metadata can be swapped to fail before the text is
// looked at.
std::string decodeFailure(std::string_view text, space::SpaceRecordMetadata m = metadata(16)) {
  return failureOf<platform::IllegalStateError>([&] { codec().decode(m, bytesOf(text)); });
}

TEST(SharedChangeCodecTest, ChangeTextIsCountedInUtf16Units) {
  EXPECT_TRUE(codec().validChange(std::string(280, 'x')));
  EXPECT_FALSE(codec().validChange(std::string(281, 'x')));
  // Each emoji is a surrogate pair in UTF-16, so 140 of them make 280 units, the longest text
  // allowed, though they take 560 bytes in UTF-8.
  EXPECT_TRUE(codec().validChange(repeated("😀", 140)));
  EXPECT_FALSE(codec().validChange(repeated("😀", 140) + "x"));
  EXPECT_FALSE(codec().validChange(" \t\n\r"));
  EXPECT_FALSE(codec().validChange(""));
}

TEST(SharedChangeCodecTest, EncodesTheFiveMembersInOrderAndRefusesWhatBreaksTheContract) {
  EXPECT_EQ(textOf(codec().encode(payload("say \"hi\""))),
            fmt::format(R"({{"version":1,"note_id":"{}","change":"say \"hi\"","from_member":"{}",)"
                        R"("suggested_update_id":"{}"}})",
                        kObject, kMember, kOther));
  using Change = void (*)(SharedChangePayload&);
  // Each function breaks one rule: the version, an uppercase id, an all-zero id, an id of the
  // wrong shape, and a text one unit too long.
  for (Change broken : std::initializer_list<Change>{[](SharedChangePayload& p) { p.version = 2; },
                      [](SharedChangePayload& p) { p.noteId = "AAAAAAAA-2222-4222-8222-222222222222"; },
                      [](SharedChangePayload& p) { p.fromMember = "00000000-0000-0000-0000-000000000000"; },
                      [](SharedChangePayload& p) { p.suggestedUpdateId = "4444444444444444844444444444444"; },
                      [](SharedChangePayload& p) { p.change = std::string(281, 'x'); }}) {
    SharedChangePayload p = payload();
    broken(p);
    EXPECT_FALSE(codec().valid(p));
    EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { codec().encode(p); }),
              "Shared change outside the record contract");
  }
}

TEST(SharedChangeCodecTest, DecodeFailuresInTheirOrder) {
  const std::string good = textOf(codec().encode(payload()));
  SharedChangeRecord record = codec().decode(metadata(16), bytesOf(good));
  EXPECT_EQ(record, (SharedChangeRecord{kSpace, kObject, 3, payload()}));

  auto withParent = metadata(16);
  withParent.parentId = kOther;
  // These bytes are not valid UTF-8, so getting the metadata failure shows that kind and parent
  // are checked before decoding.
  EXPECT_EQ(decodeFailure("\xff", metadata(12)), "Check failed.");
  EXPECT_EQ(decodeFailure("\xff", withParent), "Check failed.");
  EXPECT_THROW(codec().decode(metadata(16), bytesOf("\xff")), platform::CharacterCodingError);

  // Edits a fresh copy of the valid text. The fragment must occur in it, otherwise `replace`
  // throws for its position.
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  EXPECT_EQ(decodeFailure("[1]"), "Shared change is not an object");
  EXPECT_EQ(decodeFailure("{"), "Shared change could not be decoded");
  EXPECT_EQ(decodeFailure(replaced(R"("version":1,)", "")), "Shared change fields differ");
  EXPECT_EQ(decodeFailure(replaced(R"("version":1,)", R"("version":1,"extra":1,)")), "Shared change fields differ");
  EXPECT_EQ(decodeFailure(replaced(R"("change":"Moved to Friday")", R"("change":null)")),
            "Shared change fields differ");
  EXPECT_EQ(decodeFailure(replaced(R"("version":1)", R"("version":2)")), "Shared change outside the record contract");
  // A number with a fraction part is refused even when its value is whole, and a repeated member
  // is refused even when both values agree.
  EXPECT_EQ(decodeFailure(replaced(R"("version":1)", R"("version":1.0)")), "Shared change could not be decoded");
  EXPECT_EQ(decodeFailure(replaced(fmt::format(R"("note_id":"{}")", kObject), R"("note_id":5)")),
            "Shared change could not be decoded");
  EXPECT_EQ(decodeFailure(replaced(R"("version":1)", R"("version":1,"version":1)")),
            "Shared change could not be decoded");

  auto otherWriter = metadata(16);
  otherWriter.updatedBy = kOther;
  // The text itself is valid; it fails because the last writer is not the sender it names.
  EXPECT_EQ(decodeFailure(good, otherWriter), "Shared change writer");
}

// The text forms carry ids and a revision but not the change, so printing a record does not reveal
// what was written.
TEST(SharedChangeCodecTest, TextFormsHideTheChange) {
  EXPECT_EQ(platform::toText(payload()), fmt::format("SharedChangePayload({})", kObject));
  EXPECT_EQ(platform::toText(SharedChangeRecord{"s", "o", 7, payload()}), "SharedChangeRecord(s, o, 7)");
}

}  // namespace
}  // namespace vorla::note::shared_change_codec_test
