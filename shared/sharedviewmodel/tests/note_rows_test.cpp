/*
 * Checks how stored notes become what the feed shows: part rows, the cover face and the calendar
 * event line. Times enter as text and are read by noteTimeMillis in a given zone; partRows sorts
 * and marks the parts, coverFace takes those rows together with the payload and event, and
 * noteEventLine takes the event with a headline and the current time. The tests follow that path,
 * mostly as tables of cases. Expected times are computed with the platform's own date functions,
 * for Berlin unless a case needs another zone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/values.hpp"
#include "platform/time/iso8601.hpp"
#include "platform/time/zoned_instant.hpp"
#include "shared/sharedviewmodel/notes/note_rows.hpp"

namespace vorla::sharedviewmodel::note_rows_test {
namespace {

using note::NoteCoverColor;
using note::NotePartState;
using platform::TimeZone;
using ::testing::ElementsAre;

// Built once and kept for the whole run, so the tables below can hold pointers to it.
const TimeZone& berlin() {
  static const TimeZone zone = TimeZone::of("Europe/Berlin");
  return zone;
}

// Uses the tick count as it stands, which relies on Instant counting milliseconds since the epoch.
std::int64_t millisOf(platform::Instant instant) { return instant.time_since_epoch().count(); }
std::int64_t millisOf(const char* iso) { return millisOf(platform::parseInstant(iso)); }
// Without a time this is the start of the day in Berlin, the value a date without a time should
// read as.
std::int64_t berlinMillis(platform::CivilDate date, platform::TimeOfDay time = {}) {
  return millisOf(platform::instantOf(date, time, berlin()));
}
platform::Instant berlinInstant(platform::CivilDate date, platform::TimeOfDay time = {}) {
  return platform::instantOf(date, time, berlin());
}

// The text is "do " plus the id, so a next step in the results names the part it came from.
note::NotePart part(std::string id, std::optional<std::string> when, NotePartState state = NotePartState::OPEN) {
  return note::NotePart{.id = id, .text = "do " + id, .when = std::move(when), .state = state};
}

std::vector<std::string> idsOf(const std::vector<NotePartRow>& rows) {
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row.id);
  return ids;
}

// The start stays plain text, which lets tests pass values that do not read as a time, such as
// "soon".
note::NoteEvent event(std::string start, std::optional<std::string> end = std::nullopt) {
  note::NoteEvent e;
  e.toolkit = "googlecalendar";
  e.id = "ev1";
  e.start = std::move(start);
  e.end = std::move(end);
  return e;
}

TEST(NoteTimeMillis, ReadsDatesAtTheStartOfTheDayInTheZoneAndInstantsWithTheirOffsets) {
  const TimeZone tokyo = TimeZone::of("Asia/Tokyo");
  struct Case {
    const char* text;
    const TimeZone* zone;
    std::optional<std::int64_t> expected;
  };
  // A date needs the zone: 4 March starts at 23:00 UTC the day before in Berlin, but at 15:00 UTC
  // in Tokyo. A text with an offset ignores the zone. A time without an offset gives nothing
  // instead of being read in the zone, and 30 February is refused, not moved into March. Digits
  // beyond the milliseconds are cut off.
  const Case cases[] = {
      {"2025-03-04", &berlin(), millisOf("2025-03-03T23:00:00Z")},
      {"2025-03-04", &tokyo, millisOf("2025-03-03T15:00:00Z")},
      // Summer time: the day starts at 22:00 UTC the evening before.
      {"2025-07-01", &berlin(), millisOf("2025-06-30T22:00:00Z")},
      {"2025-03-04T09:30:00Z", &tokyo, millisOf("2025-03-04T09:30:00Z")},
      {"2025-03-04T10:30:00+01:00", &berlin(), millisOf("2025-03-04T09:30:00Z")},
      {"2025-03-04T09:30:00.123456789Z", &berlin(), millisOf("2025-03-04T09:30:00.123Z")},
      // Beyond the 64-bit milliseconds: saturated.
      {"+999999999-12-31T23:59:59Z", &berlin(), std::numeric_limits<std::int64_t>::max()},
      {"next week", &berlin(), std::nullopt},
      {"2025-02-30", &berlin(), std::nullopt},
      {"2025/03/04", &berlin(), std::nullopt},
      {"2025-03-04T09:30:00", &berlin(), std::nullopt},
      {"", &berlin(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(noteTimeMillis(c.text, *c.zone), c.expected) << c.text;
}

TEST(PartRows, OpenBeforeDoneTimedBeforeUntimedEarliestFirstAndStableOtherwise) {
  // Stored: A (open, untimed), B (done, 09:00), C (open, 10:00), D (open, 08:00), E (done,
  // untimed), F let go, G (open, unreadable), H (open, untimed, stored after A).
  const std::vector<note::NotePart> parts{
      part("A", std::nullopt),
      part("B", "2025-05-10T09:00:00+02:00", NotePartState::DONE),
      part("C", "2025-05-10T10:00:00+02:00"),
      part("D", "2025-05-10T08:00:00+02:00"),
      part("E", std::nullopt, NotePartState::DONE),
      part("F", "2025-05-10T07:00:00+02:00", NotePartState::LET_GO),
      part("G", "next week"),
      part("H", std::nullopt),
  };
  const auto rows = partRows(parts, berlin());
  // Open parts come first: D (08:00) and C (10:00), then the untimed A, G and H in stored order,
  // since G's unreadable time counts as none. The done parts B and E follow although B at 09:00 is
  // earlier than C. F was let go and gets no row.
  EXPECT_THAT(idsOf(rows), ElementsAre("D", "C", "A", "G", "H", "B", "E"));

  const auto& g = rows[3];
  EXPECT_EQ(g.atMillis, std::nullopt);
  EXPECT_FALSE(g.isAllDay);
  // Row 5 is B: its time is an instant, not a date, so it is not all day.
  EXPECT_FALSE(rows[5].isAllDay);
  EXPECT_TRUE(rows[5].isDone);
  EXPECT_EQ(rows[0].atMillis, berlinMillis({2025, 5, 10}, {8, 0}));
  EXPECT_EQ(rows[0].text, "do D");
}

TEST(PartRows, ADateIsAllDayAndQuestionsKeepTheirAskAndAnswer) {
  note::NotePart asked = part("Q", "2025-03-04");
  asked.ask = std::vector<std::string>{"Yes", "No"};
  asked.answer = "Yes";
  note::NotePart answeredOnly = part("R", std::nullopt);
  answeredOnly.answer = "later";

  // The untimed part is passed first, so the dated one in row 0 shows that sorting took place.
  const auto rows = partRows({answeredOnly, asked}, berlin());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (NotePartRow{"Q", "do Q", berlinMillis({2025, 3, 4}), true, false,
                                  std::vector<std::string>{"Yes", "No"}, "Yes"}));
  EXPECT_TRUE(rows[0].isQuestion());
  // An answer alone does not make a question; the part has to offer something to ask.
  EXPECT_FALSE(rows[1].isQuestion());
  EXPECT_EQ(rows[1].answer, "later");
  // The same date is another instant in another zone: the day starts at 23:00 UTC on the 3rd in
  // Berlin and at 05:00 UTC on the 4th in New York.
  EXPECT_NE(partRows({asked}, TimeZone::of("America/New_York"))[0].atMillis, rows[0].atMillis);
}

TEST(NoteRow, NextPartsAreTheFirstThreeOpenOnesAndTheRestIsCounted) {
  struct Case {
    std::vector<bool> done;
    std::vector<std::string> next;
    std::size_t more;
  };
  // In the third case p0 and p2 are done, leaving p1, p3, p4 and p5 open: three are next and one
  // is counted as more. With three or fewer open parts the count is 0 and must not wrap below it.
  const Case cases[] = {
      {{false, false, false, false, false}, {"p0", "p1", "p2"}, 2},
      {{false, false}, {"p0", "p1"}, 0},
      {{true, false, true, false, false, false}, {"p1", "p3", "p4"}, 1},
      {{true, true}, {}, 0},
      {{}, {}, 0},
  };
  for (const auto& c : cases) {
    NoteRow row;
    for (std::size_t i = 0; i < c.done.size(); ++i) {
      row.parts.push_back(NotePartRow{.id = "p" + std::to_string(i), .isDone = c.done[i]});
    }
    EXPECT_EQ(idsOf(row.nextParts()), c.next);
    EXPECT_EQ(row.moreOpenParts(), c.more);
  }
  NoteRow row{.spaceId = "s1", .objectId = "o1", .size = note::NoteSize::FULL};
  EXPECT_EQ(row.id(), "s1/o1");
  EXPECT_TRUE(row.isFull());
}

TEST(CoverFace, TheDefaultColourIsTheUnsignedHashOfTheUtf16UnitsModuloFive) {
  struct Case {
    const char* objectId;
    NoteCoverColor color;
  };
  // Each unit is added to 31 times the hash so far: "abc" gives 97*961 + 98*31 + 99 = 96354, and
  // modulo 5 that is 4, PURPLE. The eight z's wrap at 32 bits to 2384944384, also 4; read as
  // signed the number is negative and so is its remainder, which would be no valid index.
  const Case cases[] = {
      {"abc", NoteCoverColor::PURPLE},       // 96354
      {"a", NoteCoverColor::BLUE},           // 97
      {"", NoteCoverColor::YELLOW},          // 0
      {"zzzzzzzz", NoteCoverColor::PURPLE},  // negative as a signed 32-bit number
      {"\xC3\xA9", NoteCoverColor::GREEN},   // "é": one unit, 233 (its UTF-8 bytes would give PURPLE)
      {"\xF0\x9F\x98\x80", NoteCoverColor::PURPLE},  // a surrogate pair (the code point would give BLUE)
  };
  for (const auto& c : cases) {
    // Without a written cover the headline comes from the note's text, and the emoji is a fixed
    // default.
    const auto face = coverFace(c.objectId, note::NotePayload{.text = "t"}, {}, std::nullopt, berlin());
    EXPECT_EQ(face.cover.color, c.color) << c.objectId;
    EXPECT_EQ(face.cover.emoji, "📝");
    EXPECT_EQ(face.cover.headline, "t");
    EXPECT_EQ(face.cover.detail, std::nullopt);
    EXPECT_FALSE(face.isWritten);
  }
}

TEST(CoverFace, TheTimeComesFromALiveEventThenTheWakeTimeThenTheFirstTimedOpenPart) {
  const std::int64_t wake = millisOf("2025-05-09T07:00:00Z");
  // The done part has the earliest time, so using it by mistake would show up in the "parts only"
  // case.
  const auto parts = partRows({part("done", "2025-05-08T08:00:00Z", NotePartState::DONE), part("open", std::nullopt),
                               part("day", "2025-05-12")},
                              berlin());
  note::NoteEvent timed = event("2025-05-10T09:00:00+02:00");
  note::NoteEvent allDay = event("2025-05-10");
  note::NoteEvent cancelled = timed;
  cancelled.cancelled = true;
  note::NoteEvent unreadable = event("soon");

  struct Case {
    const char* name;
    std::optional<note::NoteEvent> event;
    std::optional<std::int64_t> wake;
    std::optional<std::int64_t> atMillis;
    bool isAllDay;
    bool isEvent;
  };
  // An event that is cancelled or whose start does not read is passed over, and the wake time
  // takes its place. Without a wake time the first open part with a time decides, here a date, so
  // the face becomes all day. Only a time taken from the event sets isEvent.
  const Case cases[] = {
      {"event and wake", timed, wake, berlinMillis({2025, 5, 10}, {9, 0}), false, true},
      {"all-day event", allDay, wake, berlinMillis({2025, 5, 10}), true, true},
      {"cancelled event", cancelled, wake, wake, false, false},
      {"unreadable event", unreadable, wake, wake, false, false},
      {"parts only", cancelled, std::nullopt, berlinMillis({2025, 5, 12}), true, false},
  };
  for (const auto& c : cases) {
    const auto face = coverFace("o1", note::NotePayload{.text = "t", .wake = c.wake}, parts, c.event, berlin());
    EXPECT_EQ(face.atMillis, c.atMillis) << c.name;
    EXPECT_EQ(face.isAllDay, c.isAllDay) << c.name;
    EXPECT_EQ(face.isEvent, c.isEvent) << c.name;
    // The next step comes from the parts alone: "do day" stays the same whichever source gave the
    // time.
    EXPECT_EQ(face.nextStep, "do day") << c.name;
  }
  const auto bare = coverFace("o1", note::NotePayload{.text = "t"}, partRows({part("x", std::nullopt)}, berlin()),
                              std::nullopt, berlin());
  // An untimed part supplies a next step but no time.
  EXPECT_EQ(bare.atMillis, std::nullopt);
  EXPECT_FALSE(bare.isAllDay);
  EXPECT_EQ(bare.nextStep, "do x");
}

TEST(CoverFace, AWrittenCoverWithACancelledEventIgnoresTheEventWhileItsLineShowsCancelled) {
  note::NotePayload payload{.text = "Dinner with Ana", .wake = millisOf("2025-05-09T18:00:00Z")};
  payload.cover = note::NoteCover{"🍝", "Dinner", "At Ana's", NoteCoverColor::PINK};
  note::NoteEvent cancelled = event("2025-05-10T19:00:00+02:00");
  cancelled.cancelled = true;
  cancelled.title = "Dinner at Ana's";

  const auto face = coverFace("o1", payload, {}, cancelled, berlin());
  EXPECT_TRUE(face.isWritten);
  EXPECT_EQ(face.cover, *payload.cover);
  EXPECT_FALSE(face.isEvent);
  // With the event cancelled the face falls back to the wake time, one day before the event's
  // start.
  EXPECT_EQ(face.atMillis, payload.wake);

  const auto line = noteEventLine(cancelled, face.cardHeadline(), berlinInstant({2025, 5, 9}), berlin());
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->isCancelled);
  EXPECT_EQ(line->startMillis, berlinMillis({2025, 5, 10}, {19, 0}));
  // The title is kept because the headline is just "Dinner": the headline has to contain the
  // title, not the other way round.
  EXPECT_EQ(line->title, "Dinner at Ana's");
}

TEST(CoverFace, CardHeadlineAndLine) {
  struct Case {
    const char* name;
    std::optional<note::NoteCover> cover;
    std::string text;
    std::vector<note::NotePart> parts;
    std::string headline;
    std::optional<std::string> line;
  };
  const note::NoteCover written{"🧳", "  Trip to Rome ", "Pack light", NoteCoverColor::BLUE};
  const note::NoteCover writtenNoDetail{"🧳", "Trip", std::nullopt, NoteCoverColor::BLUE};
  // Without a written cover the headline is the trimmed first line, and the card line prefers the
  // second text line to a part. With a written cover the headline keeps its spaces, the note's
  // text is not used, and the next step comes before the cover's detail. A blank second line
  // counts as none.
  const Case cases[] = {
      {"two lines", std::nullopt, "Groceries\n milk and bread \n", {part("p", std::nullopt)}, "Groceries",
       "milk and bread"},
      {"one line with a part", std::nullopt, "Groceries", {part("p", std::nullopt)}, "Groceries", "do p"},
      {"one line", std::nullopt, "Groceries", {}, "Groceries", std::nullopt},
      {"blank second line", std::nullopt, " Groceries \n  \n", {}, "Groceries", std::nullopt},
      {"carriage return and line feed", std::nullopt, "Call\r\nthe plumber", {}, "Call", "the plumber"},
      {"carriage return alone", std::nullopt, "Call\rthe plumber", {}, "Call", std::nullopt},
      {"written with a next step", written, "x", {part("p", std::nullopt)}, "  Trip to Rome ", "do p"},
      {"written without a next step", written, "x", {}, "  Trip to Rome ", "Pack light"},
      {"written without a detail", writtenNoDetail, "x", {}, "Trip", std::nullopt},
  };
  for (const auto& c : cases) {
    note::NotePayload payload{.text = c.text};
    payload.cover = c.cover;
    const auto face = coverFace("o1", payload, partRows(c.parts, berlin()), std::nullopt, berlin());
    EXPECT_EQ(face.cardHeadline(), c.headline) << c.name;
    EXPECT_EQ(face.cardLine(), c.line) << c.name;
  }
}

// The headline is taken from the note's text, so printing the cover would print private words. The
// other fields, such as atMillis, stay readable.
TEST(CoverFace, ItsTextFormHidesTheCover) {
  note::NotePayload payload{.text = "Secret plans"};
  const std::string text = platform::toText(coverFace("o1", payload, {}, std::nullopt, berlin()));
  EXPECT_THAT(text, ::testing::StartsWith("NoteCoverFace(cover=NoteCover(REDACTED), atMillis=null"));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("Secret")));
}

TEST(NoteEventLine, TheTitleIsDroppedWhenTheHeadlineSaysIt) {
  struct Case {
    std::optional<std::string> title;
    const char* headline;
    std::optional<std::string> shown;
  };
  // Letter case does not matter, and the whole title has to be found: "Dentist check" is shown
  // because the headline lacks "check". An empty title is treated like a missing one.
  const Case cases[] = {
      {"Dentist", "Call the dentist", std::nullopt},
      {"Dentist check", "Call the dentist", "Dentist check"},
      {"DENTIST", "call the Dentist", std::nullopt},
      {"", "Call the dentist", std::nullopt},
      {std::nullopt, "Call the dentist", std::nullopt},
  };
  for (const auto& c : cases) {
    note::NoteEvent e = event("2025-05-10T09:00:00Z");
    e.title = c.title;
    const auto line = noteEventLine(e, c.headline, berlinInstant({2025, 5, 1}), berlin());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->title, c.shown) << c.title.value_or("(none)");
  }
}

TEST(NoteEventLine, CopiesTheEventAndGivesNoLineForAStartThatDoesNotRead) {
  note::NoteEvent e = event("2025-05-10T09:00:00Z", "2025-05-10T10:30:00Z");
  e.calendar = "Family";
  e.link = "https://calendar.example/e/1";
  const auto line = noteEventLine(e, "Meeting", berlinInstant({2025, 5, 1}), berlin());
  // The title is empty because the event has none, and nothing was moved, so the last field is
  // empty too.
  EXPECT_EQ(line, (NoteEventLine{millisOf("2025-05-10T09:00:00Z"), millisOf("2025-05-10T10:30:00Z"), false, "Family",
                                 std::nullopt, "https://calendar.example/e/1", false, std::nullopt}));
  // Without a readable start there is no line at all, rather than a line without a time.
  EXPECT_EQ(noteEventLine(event("tomorrow"), "Meeting", berlinInstant({2025, 5, 1}), berlin()), std::nullopt);
}

TEST(NoteEventLine, EarlierTimesShowOnlyUntilTheEventIsOver) {
  note::NoteEvent allDay = event("2025-05-10");
  allDay.was = note::NoteEventTimes{"2025-05-08", std::nullopt};
  // The copies are taken after the earlier times were set, so each variant inherits them and
  // differs in one point.
  note::NoteEvent allDayTillTwelfth = allDay;
  allDayTillTwelfth.end = "2025-05-12";
  note::NoteEvent allDaySameEnd = allDay;
  allDaySameEnd.end = "2025-05-10";
  note::NoteEvent timed = event("2025-05-10T09:00:00+02:00", "2025-05-10T10:00:00+02:00");
  timed.was = note::NoteEventTimes{"2025-05-09T09:00:00+02:00", "2025-05-09T10:00:00+02:00"};
  note::NoteEvent timedNoEnd = timed;
  timedNoEnd.end.reset();
  note::NoteEvent cancelled = timed;
  cancelled.cancelled = true;
  note::NoteEvent notMoved = timed;
  notMoved.was.reset();

  const NoteEventMove fromEighth{berlinMillis({2025, 5, 8}), std::nullopt, true};
  const NoteEventMove fromNinth{berlinMillis({2025, 5, 9}, {9, 0}), berlinMillis({2025, 5, 9}, {10, 0}), false};
  struct Case {
    const char* name;
    const note::NoteEvent* event;
    platform::Instant now;
    std::optional<NoteEventMove> movedFrom;
  };
  // An end is exclusive: an all-day event till the 12th still shows its move at 23:59 on the 11th,
  // but not at midnight. With no end, or an end equal to the start, it lasts that one day. A timed
  // event is over exactly at its end, or at its start when it has no end.
  const Case cases[] = {
      {"all day, 23:00 on the day", &allDay, berlinInstant({2025, 5, 10}, {23, 0}), fromEighth},
      {"all day, midnight after", &allDay, berlinInstant({2025, 5, 11}), std::nullopt},
      {"all day till the 12th, the 11th", &allDayTillTwelfth, berlinInstant({2025, 5, 11}, {23, 59}), fromEighth},
      {"all day till the 12th, the 12th", &allDayTillTwelfth, berlinInstant({2025, 5, 12}), std::nullopt},
      {"all day ending on its start", &allDaySameEnd, berlinInstant({2025, 5, 10}, {23, 59}), fromEighth},
      {"all day ending on its start, after", &allDaySameEnd, berlinInstant({2025, 5, 11}), std::nullopt},
      {"timed, during", &timed, berlinInstant({2025, 5, 10}, {9, 59, 59, 999}), fromNinth},
      {"timed, at its end", &timed, berlinInstant({2025, 5, 10}, {10, 0}), std::nullopt},
      {"timed without an end, before", &timedNoEnd, berlinInstant({2025, 5, 10}, {8, 59}), fromNinth},
      {"timed without an end, at its start", &timedNoEnd, berlinInstant({2025, 5, 10}, {9, 0}), std::nullopt},
      {"cancelled", &cancelled, berlinInstant({2025, 5, 1}), std::nullopt},
      {"never moved", &notMoved, berlinInstant({2025, 5, 1}), std::nullopt},
  };
  for (const auto& c : cases) {
    // The line itself is still given after the event is over; only the earlier times disappear
    // from it.
    const auto line = noteEventLine(*c.event, "x", c.now, berlin());
    ASSERT_TRUE(line) << c.name;
    EXPECT_EQ(line->movedFrom, c.movedFrom) << c.name;
  }
}

// The space comes first, then the object id. Both are plain strings, so swapping them would
// compile.
TEST(NoteRecordKey, IsTheRecordsSpaceAndObjectId) {
  note::NoteRecord record;
  record.spaceId = "space-1";
  record.objectId = "note-9";
  EXPECT_EQ(key(record), (flowcoordinator::NoteKey{"space-1", "note-9"}));
}

}  // namespace
}  // namespace vorla::sharedviewmodel::note_rows_test
