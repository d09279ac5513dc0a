/*
 * Covers the note payload as a value and as JSON: which format version it needs, how the copying
 * changes treat that version, what is written or left out, and what reading fills in or refuses.
 * Most cases start from minimalPayload and change one thing. JSON passes through noteFormat, or
 * through a RecordJson with its own settings where the output must not depend on them. The
 * remaining tests cover the key order and equality of watches, and the text forms used for
 * printing.
 */
#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "shared/note/tests/note_fixtures.hpp"

namespace vorla::note::note_payload_test {
namespace {

using namespace testing;

// The rules run from the highest version down: a page or merge pointer gives 6, an ask or answer
// 5, a cover 4, parts 3, and none of these 1. A payload with parts, a cover and an ask is
// therefore 5, not 3 or 4.
TEST(NotePayloadTest, VersionedTakesTheFirstRuleThatApplies) {
  NotePart question = part("q1");
  // An ask that is present but empty is not the same as no ask, and it still needs version 5.
  question.ask = std::vector<std::string>{};
  NotePart answered = part("q2");
  answered.answer = "yes";
  NoteCover cover{"🍋", "Lemons", std::nullopt, NoteCoverColor::YELLOW};

  struct Case {
    const char* name;
    std::function<void(NotePayload&)> change;
    std::int32_t expected;
  };
  // The last two rows start with a version already set. It is worked out anew and may go down: 6
  // becomes 1, since a wake time needs no later format.
  const std::vector<Case> cases = {
      {"nothing", [](NotePayload&) {}, 1},
      {"one part", [](NotePayload& p) { p.parts = {part("p1")}; }, 3},
      {"cover and parts", [&](NotePayload& p) { p.parts = {part("p1")}; p.cover = cover; }, 4},
      {"empty ask", [&](NotePayload& p) { p.parts = {question}; p.cover = cover; }, 5},
      {"answer only", [&](NotePayload& p) { p.parts = {answered}; }, 5},
      {"page", [&](NotePayload& p) { p.page = "more"; p.parts = {question}; }, 6},
      {"merge pointer", [](NotePayload& p) { p.mergedInto = kOther; }, 6},
      {"marked 6, nothing needs it", [](NotePayload& p) { p.version = 6; p.wake = 5; }, 1},
      {"marked 2", [](NotePayload& p) { p.version = 2; }, 1},
  };
  for (const Case& c : cases) {
    // A new payload for each case, so that changes do not add up from row to row.
    NotePayload payload = minimalPayload();
    c.change(payload);
    EXPECT_EQ(payload.versioned().version, c.expected) << c.name;
    EXPECT_NE(payload.versioned().version, NotePayload::VERSION_WITH_BODY) << c.name;
  }
}

TEST(NotePayloadTest, WithPartsWithPageAndWithPartState) {
  NotePayload payload = minimalPayload();
  payload.cover = NoteCover{"🍋", "Lemons"};
  payload.page = "the page";
  payload.version = 6;
  // Taking the page away leaves the cover, so the version falls from 6 to 4.
  EXPECT_EQ(payload.withPage(std::nullopt).version, 4);
  EXPECT_EQ(minimalPayload().withPage("page").version, 6);
  payload.page.reset();
  // The version is still the 6 set by hand above. withParts works it out again even when given an
  // empty list.
  EXPECT_EQ(payload.withParts({}).version, 4);

  // The id "a" appears twice on purpose: withPartState changes each part that carries the id, not
  // just the first.
  NotePayload parted = minimalPayload().withParts({part("a"), part("b"), part("a")});
  NotePayload changed = parted.withPartState("a", NotePartState::DONE);
  EXPECT_EQ(changed.parts[0].state, NotePartState::DONE);
  EXPECT_EQ(changed.parts[1].state, NotePartState::OPEN);
  EXPECT_EQ(changed.parts[2].state, NotePartState::DONE);
  // An id that matches no part leaves the payload equal to what it was.
  EXPECT_EQ(parted.withPartState("zz", NotePartState::DONE), parted);
  NotePayload oddVersion = parted;
  // withPartState keeps the version it finds, unlike withParts and withPage. Worked out again,
  // this payload would have version 3, not 9.
  oddVersion.version = 9;
  EXPECT_EQ(oddVersion.withPartState("b", NotePartState::OPEN).version, 9);
}

TEST(NotePayloadTest, MembersWrittenOnlyWhenSetStayOutWhateverTheFormat) {
  NotePayload payload = minimalPayload();
  payload.sources = {connectorSource()};
  // Unset members must stay out even when the format is told to write defaults, so both settings
  // are tried.
  for (bool defaults : {true, false}) {
    model::codec::RecordJson format(model::codec::JsonConfig{.encodeDefaults = defaults, .explicitNulls = false});
    std::string text = format.encodeToString(payload);
    // The bare word null catches a null under any key. This works because no value in the payload
    // contains that word.
    for (const char* key : {"\"parts\"", "\"cover\"", "\"merged_into\"", "\"page\"", "\"message_ids\"", "null"}) {
      EXPECT_EQ(text.find(key), std::string::npos) << key << " in " << text;
    }
  }
  // A default source is written as an empty object, and reading that object gives the same source
  // back.
  EXPECT_EQ(noteFormat().encodeToString(NoteSource{}), "{}");
  EXPECT_EQ(noteFormat().decodeFromJson<NoteSource>(Json::object()), NoteSource{});
}

TEST(NotePayloadTest, ReadingTakesDefaultsAndRefusesWhatItCannotHold) {
  NotePayload read = noteFormat().decodeFromJson<NotePayload>(json(R"({"text":"a","weight":0.5,"size":"full"})"));
  EXPECT_EQ(read.version, 1);
  EXPECT_EQ(read.state, NoteState::HELD);
  EXPECT_FALSE(read.pinned);
  // A part without a state is open, and a cover without a colour is yellow.
  EXPECT_EQ(noteFormat().decodeFromJson<NotePart>(json(R"({"id":"p","text":"t"})")).state, NotePartState::OPEN);
  EXPECT_EQ(noteFormat().decodeFromJson<NoteCover>(json(R"({"emoji":"x","headline":"h"})")).color,
            NoteCoverColor::YELLOW);
  EXPECT_EQ(noteFormat()
                .decodeFromJson<NotePayload>(json(R"({"text":"a","weight":0.5,"size":"full","state":"held"})"))
                .state,
            NoteState::HELD);

  // Refused in turn: a missing weight, a missing size, a state in capitals where the written form
  // is "held", a wake time with a fraction point, and a watch that is an array instead of an
  // object.
  for (const char* body : {R"({"text":"a","size":"full"})", R"({"text":"a","weight":0.5})",
                           R"({"text":"a","weight":0.5,"size":"full","state":"HELD"})",
                           R"({"text":"a","weight":0.5,"size":"full","wake":5.0})",
                           R"({"text":"a","weight":0.5,"size":"full","watches":[[1]]})"}) {
    EXPECT_THROW(noteFormat().decodeFromJson<NotePayload>(json(body)), platform::JsonError) << body;
  }
}

TEST(NotePayloadTest, WatchesAreWrittenSortedByUtf16UnitsAndCompareWithoutOrder) {
  // The keys are out of order at three depths, one of them inside an array, and sorting has to
  // reach them all.
  NoteWatch watch{json(R"({"b":1,"a":{"d":2,"c":[{"f":0,"e":1}]}})")};
  EXPECT_EQ(platform::toJsonText(NoteWatchCodec::encode(watch, noteFormat().config())),
            R"({"a":{"c":[{"e":1,"f":0}],"d":2},"b":1})");
  // U+1F600 is a surrogate pair (0xD83D...), which sorts before U+FF21 in UTF-16, not in UTF-8.
  NoteWatch wide{json(R"({"Ａ":1,"😀":2})")};
  // In UTF-8 the order would be reversed, since U+FF21 starts with byte 0xEF and U+1F600 with
  // 0xF0.
  EXPECT_EQ(platform::toJsonText(NoteWatchCodec::encode(wide, noteFormat().config())), R"({"😀":2,"Ａ":1})");

  // Key order does not matter for equality, at the top or in nested objects; a differing value
  // does.
  EXPECT_EQ(NoteWatch{json(R"({"a":1,"b":{"x":1,"y":2}})")}, NoteWatch{json(R"({"b":{"y":2,"x":1},"a":1})")});
  EXPECT_NE(NoteWatch{json(R"({"a":1})")}, NoteWatch{json(R"({"a":2})")});
  EXPECT_EQ(NoteWatch{json(R"({"type":"rain"})")}.type(), "rain");
  // A type that is not text reads as absent instead of raising an error.
  EXPECT_EQ(NoteWatch{json(R"({"type":3})")}.type(), std::nullopt);
}

TEST(NotePayloadTest, TextFormsShowNoContent) {
  NotePayload payload = minimalPayload();
  payload.text = "secret";
  EXPECT_EQ(platform::toText(payload), "NotePayload(REDACTED)");
  EXPECT_EQ(platform::toText(NoteCover{"x", "secret"}), "NoteCover(REDACTED)");
  // A part prints its id and its state's constant name, but not its text.
  NotePart done = part("p1", "secret");
  done.state = NotePartState::DONE;
  EXPECT_EQ(platform::toText(done), "NotePart(p1, DONE)");
  // A watch prints its fields in full, and an absent toolkit in the wake basis below prints as
  // null.
  EXPECT_EQ(platform::toText(NoteWatch{json(R"({"type":"x"})")}), R"(NoteWatch(fields={"type":"x"}))");
  EXPECT_EQ(platform::toText(NoteWakeBasis{NoteBasisKind::NOTE, std::nullopt, "n"}),
            "NoteWakeBasis(type=NOTE, toolkit=null, id=n)");
}

}  // namespace
}  // namespace vorla::note::note_payload_test
