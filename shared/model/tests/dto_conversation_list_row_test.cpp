/*
 * Pins how ConversationListRow is read from and written to JSON, and how it prints as text. Three
 * shared codecs differ in two switches, whether unknown keys are refused and whether default
 * values are written, and a test picks the codec whose switch it needs. Expected output is
 * compared as exact text, so key order and spacing are part of the contract. Bad input is checked
 * through the exception type, and where it matters through the error's kind, key and names.
 */
#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "platform/core/values.hpp"
#include "shared/model/codec/record_json.hpp"
#include "shared/model/dto/conversation_list_row.hpp"

namespace vorla::model::dto::dto_conversation_list_row_test {
namespace {

using codec::Json;
using codec::JsonConfig;
using codec::RecordJson;

const RecordJson lenient(JsonConfig{.ignoreUnknownKeys = true, .encodeDefaults = false});
const RecordJson strict(JsonConfig{.ignoreUnknownKeys = false, .encodeDefaults = false});
const RecordJson withDefaults(JsonConfig{.ignoreUnknownKeys = false, .encodeDefaults = true});

// Returns the keys named by the MissingFieldError and stores the record's serial name. serialName
// must point to a string, since it is written in the handler. Other exceptions pass through to the
// test.
std::vector<std::string> missingKeys(const RecordJson& json, std::string_view text, std::string* serialName) {
  try {
    json.decodeFromString<ConversationListRow>(text);
  } catch (const codec::MissingFieldError& error) {
    *serialName = error.serialName();
    return error.missingKeys();
  }
  // Reached when decoding succeeds: the list is empty and *serialName keeps its earlier value.
  return {};
}

TEST(DtoConversationListRow, MinimalRowRoundTripsWithFourKeys) {
  const char* minimal = R"({"id":"c1","name":"","created_at":"2024-01-01T00:00:00Z","last_activity_at":"2024-01-02T00:00:00Z"})";
  // The empty name is a value, not an absence, so it reads back as "" and is written again. The
  // other seven fields are at their defaults, which is why the strict codec gives back the
  // four-key input unchanged.
  auto row = strict.decodeFromString<ConversationListRow>(minimal);
  EXPECT_EQ(row, (ConversationListRow{"c1", "", "2024-01-01T00:00:00Z", "2024-01-02T00:00:00Z"}));
  EXPECT_EQ(strict.encodeToString(row), minimal);
  EXPECT_EQ(withDefaults.encodeToString(row),
            R"({"id":"c1","name":"","created_at":"2024-01-01T00:00:00Z","last_activity_at":"2024-01-02T00:00:00Z",)"
            R"("pinned_at":null,"isShared":false,"note_ids":[],"revision":null,"turn_state":null,)"
            R"("turn_is_mine":false,"title_follows":false})");
  // Explicit nulls read like absent keys.
  EXPECT_EQ(strict.decodeFromString<ConversationListRow>(withDefaults.encodeToString(row)), row);
}

TEST(DtoConversationListRow, FullRowAndItsKeys) {
  // Values are given by position, so reordering the record's fields changes what this line means.
  // The text form at the end of the test shows which value landed in which field.
  ConversationListRow row{"c1", "Trip", "a", "b", "p", true, {"n1", "n2"}, 9'007'199'254'740'993,
                          ThreadTurnState::AWAITING_REVIEW, true, true};
  EXPECT_EQ(strict.encodeToString(row),
            R"({"id":"c1","name":"Trip","created_at":"a","last_activity_at":"b","pinned_at":"p","isShared":true,)"
            R"("note_ids":["n1","n2"],"revision":9007199254740993,"turn_state":"AWAITING_REVIEW",)"
            R"("turn_is_mine":true,"title_follows":true})");
  // Had the revision passed through a double, 9007199254740993 would have come back as
  // 9007199254740992.
  auto read = strict.decodeFromString<ConversationListRow>(strict.encodeToString(row));
  EXPECT_EQ(read, row);
  EXPECT_EQ(*read.revision, 9'007'199'254'740'993);  // 2^53 + 1: not representable as a double

  ConversationListRow maxRevision{"c", "n", "a", "b"};
  // The largest accepted revision. One more, 9223372036854775808, is among the refused values in
  // RejectedValues.
  maxRevision.revision = INT64_MAX;
  EXPECT_EQ(strict.decodeFromString<ConversationListRow>(strict.encodeToString(maxRevision)), maxRevision);
  // The text form uses member names such as createdAt, while the JSON uses keys such as
  // created_at.
  EXPECT_EQ(platform::toText(row),
            "ConversationListRow(id=c1, name=Trip, createdAt=a, lastActivityAt=b, pinnedAt=p, isShared=true, "
            "noteIds=[n1, n2], revision=9007199254740993, turnState=AWAITING_REVIEW, turnIsMine=true, "
            "titleFollows=true)");
}

TEST(DtoConversationListRow, SharingFlagIsCamelCase) {
  const char* snake = R"({"id":"c","name":"n","created_at":"a","last_activity_at":"b","is_shared":true})";
  // The snake-case key is unknown, so the lenient codec drops its true without an error and
  // isShared keeps its default, false.
  EXPECT_FALSE(lenient.decodeFromString<ConversationListRow>(snake).isShared);
  try {
    strict.decodeFromString<ConversationListRow>(snake);
    // Makes the test fail when nothing is thrown; without it a successful decode would skip the
    // handler and pass.
    FAIL() << "decoded";
  } catch (const platform::JsonError& error) {
    EXPECT_EQ(error.kind(), platform::JsonErrorKind::UnknownKey);
    EXPECT_EQ(error.key(), "is_shared");
  }
}

TEST(DtoConversationListRow, RejectedValues) {
  // Holds the required members without the outer braces, so a further member can be appended
  // before the object is closed.
  const std::string base = R"("id":"c","name":"n","created_at":"a","last_activity_at":"b")";
  // The turn state must be an exact known name, lists and flags may not be null, a flag may not be
  // quoted, and a revision must be an unquoted whole number that fits in 64 signed bits.
  for (const char* extra : {R"("turn_state":"ended")", R"("turn_state":"DONE")", R"("turn_state":3)",
                            R"("isShared":null)", R"("note_ids":null)", R"("note_ids":[1])", R"("turn_is_mine":null)",
                            R"("title_follows":"true")", R"("revision":1.5)", R"("revision":"7")",
                            R"("revision":9223372036854775808)"}) {
    EXPECT_THROW(strict.decodeFromString<ConversationListRow>("{" + base + "," + extra + "}"), platform::JsonError)
        << extra;
  }
  EXPECT_THROW(strict.decodeFromString<ConversationListRow>(R"({"id":null,"name":"n","created_at":"a","last_activity_at":"b"})"),
               platform::JsonError);
  // In contrast to the flags and lists above, pinned_at is optional, so a null is accepted and
  // reads as no value.
  auto ended = strict.decodeFromString<ConversationListRow>("{" + base + R"(,"turn_state":"ENDED","pinned_at":null})");
  EXPECT_EQ(ended.turnState, ThreadTurnState::ENDED);
  EXPECT_EQ(ended.pinnedAt, std::nullopt);
}

TEST(DtoConversationListRow, MissingKeysAreNamedTogether) {
  std::string serialName;
  // Both absences arrive in one error, in field order: name comes before created_at.
  EXPECT_EQ(missingKeys(strict, R"({"id":"c","last_activity_at":"b"})", &serialName),
            (std::vector<std::string>{"name", "created_at"}));
  // The serial name is its own string and differs from the C++ namespace path, so moving the class
  // does not by itself excuse a change here.
  EXPECT_EQ(serialName, "model.dto.ConversationListRow");
}

}  // namespace
}  // namespace vorla::model::dto::dto_conversation_list_row_test
