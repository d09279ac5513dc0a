/*
 * Pins the wording that notes use for days, moments, countdowns, places, quotes and calendar
 * events, and which chip icons and links they get. Texts with a date are formatted from a style
 * that holds a locale, a time zone and the present moment, so the expected strings do not depend
 * on the machine's clock. Instants are built as offsets from one fixed New York midnight. The
 * speech, chip and event tests use the same style, handed to the constructor or to the call.
 */
#include <gtest/gtest.h>

#include <QString>

#include "app/notes/note_body_speech.hpp"
#include "app/notes/note_dates.hpp"
#include "app/notes/note_event_words.hpp"

namespace vorla::app::note_dates_test {
namespace {

using sharedviewmodel::NoteBodyBlock;
using sharedviewmodel::NoteBodyBlockKind;
using sharedviewmodel::NoteBodyMoment;

// Wednesday, 4 March 2026, 12:00 in New York (17:00 UTC).
constexpr std::int64_t kNow = 1772643600000;
// Durations are in milliseconds. The 64-bit type matters for the far dates: 400 * kDay is
// 34,560,000,000, which does not fit in 32 bits.
constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;
// A fixed 24 hours, not a calendar day. New York moves its clocks forward on 8 March 2026, so
// kMidnight + 8 * kDay is 1:00 on 12 March, which is still the intended day.
constexpr std::int64_t kDay = 24 * kHour;
// Midnight that starts Wednesday 4 March in New York.
constexpr std::int64_t kMidnight = kNow - 12 * kHour;
// The last value is the moment that "today", "tomorrow" and the current year are judged against.
const NoteDateStyle kNewYork{"en_US", "America/New_York", kNow};

// ICU puts a narrow no-break space before the day period.
QString pm(const char* time) { return QString::fromUtf8(time) + QChar(0x202F) + QStringLiteral("PM"); }
QString am(const char* time) { return QString::fromUtf8(time) + QChar(0x202F) + QStringLiteral("AM"); }

// Days are compared by calendar date in the zone, not by elapsed hours.
TEST(DayLabel, WordsTheDayOnWholeCalendarDaysElseTheShortDate) {
  struct Row {
    std::int64_t at;
    bool includesTime;
    QString expected;
  };
  // With now at Wednesday noon, 0:01 on Thursday is only 12 hours and 1 minute away yet reads
  // "Tomorrow", and 23:59 on Tuesday reads "Yesterday". Two days back falls to the short date. 400
  // days on is 8 April 2027, so the year is added.
  const Row rows[] = {
      {kNow, false, QStringLiteral("Today")},
      {kMidnight + kDay + kMinute, false, QStringLiteral("Tomorrow")},
      {kMidnight - kMinute, false, QStringLiteral("Yesterday")},
      {kMidnight + kDay - kMinute, false, QStringLiteral("Today")},
      {kMidnight - 2 * kDay + kHour, false, QStringLiteral("Mon, Mar 2")},
      {kMidnight + 15 * kHour + 5 * kMinute, true, QStringLiteral("Today, ") + pm("3:05")},
      {kMidnight - 2 * kDay + 15 * kHour + 5 * kMinute, true, QStringLiteral("Mon, Mar 2, ") + pm("3:05")},
      {kMidnight + 400 * kDay, false, QStringLiteral("Apr 8, 2027")},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(dayLabel(row.at, row.includesTime, kNewYork), row.expected) << row.at;
  }
  // 31 December 2025 seen on 2 January 2026.
  const std::int64_t secondJanuary = 1767373200000;  // 2 Jan 2026, 12:00 in New York
  // Only two days back, but in another year, so the year is shown.
  EXPECT_EQ(dayLabel(secondJanuary - 2 * kDay, false, {"en_US", "America/New_York", secondJanuary}),
            QStringLiteral("Dec 31, 2025"));
}

// The same two instants get different words in two zones, which a comparison in UTC or in the
// machine's own zone would miss.
TEST(DayLabel, FollowsTheZone) {
  // 8:00 on 4 March in New York is 22:00 in Tokyo; 11:00 in New York is 1:00 on 5 March there.
  const std::int64_t now = kMidnight + 8 * kHour;
  const std::int64_t at = kMidnight + 11 * kHour;
  EXPECT_EQ(dayLabel(at, false, {"en_US", "America/New_York", now}), QStringLiteral("Today"));
  EXPECT_EQ(dayLabel(at, false, {"en_US", "Asia/Tokyo", now}), QStringLiteral("Tomorrow"));
}

// The first three numbers are the calendar date; the optional fourth is an instant that adds the
// clock time.
TEST(NoteMomentText, ShowsTheYearOutsideTheCurrentOneAndTheTimeWhenThereIsOne) {
  EXPECT_EQ(noteMomentText({2026, 3, 6, std::nullopt}, kNewYork), QStringLiteral("Fri, Mar 6"));
  EXPECT_EQ(noteMomentText({2027, 3, 6, std::nullopt}, kNewYork), QStringLiteral("Sat, Mar 6, 2027"));
  EXPECT_EQ(noteMomentText({2026, 3, 4, kMidnight + 15 * kHour + 5 * kMinute}, kNewYork),
            QStringLiteral("Wed, Mar 4, ") + pm("3:05"));
  // A date that does not exist gives an empty text and is not rolled over to 2 March. The huge
  // year below ends the same way.
  EXPECT_EQ(noteMomentText({2026, 2, 30, std::nullopt}, kNewYork), QString());
  EXPECT_EQ(noteMomentText({2147483647, 1, 1, std::nullopt}, kNewYork), QString());
}

// Spoken texts join their pieces with commas, except a moment, which keeps the middle dot. The
// sign of the day count picks the wording: 2 is "2 days left", -1 is "1 day ago", 0 is "Today".
TEST(NoteBodySpeech, JoinsLabelsAddressesAndSources) {
  const NoteBodySpeech speech(kNewYork);
  EXPECT_EQ(speech.countdown(0, std::nullopt), "Today");
  EXPECT_EQ(speech.countdown(2, "Trip"), "Trip, 2 days left");
  EXPECT_EQ(speech.countdown(-1, std::nullopt), "1 day ago");
  // A label that is present but empty still brings its separator; only an absent one drops it.
  EXPECT_EQ(speech.countdown(3, ""), ", 3 days left");
  EXPECT_EQ(speech.moment({2026, 3, 6, std::nullopt}, "Dinner"), "Dinner \u00B7 Fri, Mar 6");
  // The unusable date becomes an empty text, and the label and dot stay.
  EXPECT_EQ(speech.moment({2147483647, 1, 1, std::nullopt}, "L"), "L \u00B7 ");
  EXPECT_EQ(speech.place("Caf\u00E9", "1 Main St"), "Caf\u00E9, 1 Main St");
  EXPECT_EQ(speech.place("Caf\u00E9", std::nullopt), "Caf\u00E9");
  EXPECT_EQ(speech.quote("Be kind", "Ann"), "Be kind, said Ann");
  EXPECT_EQ(speech.quote("Be kind", std::nullopt), "Be kind");
  // Compares addresses: each call must return the same instance.
  EXPECT_EQ(&NoteBodySpeech::shared(), &NoteBodySpeech::shared());
}

NoteBodyBlock place(std::string name, std::optional<std::string> address) {
  NoteBodyBlock block;
  block.kind = NoteBodyBlockKind::PLACE;
  block.text = std::move(name);
  block.address = std::move(address);
  return block;
}

TEST(NoteBodyChip, TextIconAndPlaceAddress) {
  EXPECT_EQ(noteChipText(place("Caf\u00E9", "1 Main St")), QString::fromUtf8("Caf\u00E9 \u00B7 1 Main St"));
  EXPECT_EQ(noteChipText(place("Caf\u00E9", std::nullopt)), QString::fromUtf8("Caf\u00E9"));
  EXPECT_EQ(noteChipIcon(place("Caf\u00E9", std::nullopt)), QStringLiteral("ic_map_pin"));
  // Name and address are joined with a comma into one query, with the accented letter and the
  // spaces percent-encoded.
  const std::optional<QString> url = notePlaceURL(place("Caf\u00E9", "1 Main St"));
  ASSERT_TRUE(url);
  EXPECT_TRUE(url->contains(QStringLiteral("q=Caf%C3%A9,%201%20Main%20St"))) << url->toStdString();
  // Without a name or an address there is nothing to search for, so there is no link. Blanks count
  // as nothing, as the next case shows, while an address alone is enough.
  EXPECT_EQ(notePlaceURL(place("", std::nullopt)), std::nullopt);
  EXPECT_EQ(notePlaceURL(place("  ", "")), std::nullopt);
  EXPECT_TRUE(notePlaceURL(place("", "1 Main St")));

  NoteBodyBlock when;
  when.kind = NoteBodyBlockKind::WHEN;
  when.label = "Dinner";
  when.moment = NoteBodyMoment{2026, 3, 4, kMidnight + 19 * kHour};
  EXPECT_EQ(noteChipText(when, kNewYork), QStringLiteral("Dinner \u00B7 Wed, Mar 4, ") + pm("7:00"));
  EXPECT_EQ(noteChipIcon(when), QStringLiteral("ic_clock"));
  // The clock icon needs a time of day. A date alone, or no moment at all, gets the calendar icon.
  when.moment = NoteBodyMoment{2026, 3, 4, std::nullopt};
  EXPECT_EQ(noteChipIcon(when), QStringLiteral("ic_calendar"));
  when.moment.reset();
  EXPECT_EQ(noteChipIcon(when), QStringLiteral("ic_calendar"));
  EXPECT_EQ(noteChipText(when, kNewYork), QStringLiteral("Dinner \u00B7 "));
}

using sharedviewmodel::NoteEventLine;
using sharedviewmodel::NoteEventMove;

// By default an event is untitled and has a clock time, so each test names only what it changes.
NoteEventLine event(std::int64_t start, std::optional<std::string> title = std::nullopt, bool isAllDay = false) {
  NoteEventLine line;
  line.startMillis = start;
  line.title = std::move(title);
  line.isAllDay = isAllDay;
  return line;
}

// An untitled line opens with the day in capitals, "Today at"; after a title the day word is lower
// case. All-day events leave out the time. Two days ahead is the weekday alone, eight days ahead
// adds the date, and another year adds the year. The day before is worded by date here, unlike in
// dayLabel, which says "Yesterday".
TEST(NoteEventWords, TheLineSaysWhatWhenAndOnWhichCalendar) {
  const std::int64_t nineToday = kMidnight + 9 * kHour;
  EXPECT_EQ(eventLineText(event(nineToday), kNewYork), QStringLiteral("Today at ") + am("9:00"));
  EXPECT_EQ(eventLineText(event(nineToday, "Dentist"), kNewYork), QStringLiteral("Dentist, today at ") + am("9:00"));
  EXPECT_EQ(eventLineText(event(kMidnight + kDay + 9 * kHour, "Dentist"), kNewYork),
            QStringLiteral("Dentist, tomorrow at ") + am("9:00"));
  EXPECT_EQ(eventLineText(event(kMidnight + 2 * kDay, std::nullopt, true), kNewYork), QStringLiteral("Friday"));
  EXPECT_EQ(eventLineText(event(kMidnight + 8 * kDay, std::nullopt, true), kNewYork),
            QStringLiteral("Thursday, March 12"));
  EXPECT_EQ(eventLineText(event(kMidnight + 400 * kDay, std::nullopt, true), kNewYork),
            QStringLiteral("Thursday, April 8, 2027"));
  EXPECT_EQ(eventLineText(event(kMidnight - kDay + 9 * kHour), kNewYork),
            QStringLiteral("Tuesday, March 3 at ") + am("9:00"));

  struct Row {
    std::optional<std::string> calendar;
    const char* suffix;
  };
  // A name that already ends in "calendar", in either case, is not given the word again or the
  // leading "the". Outer spaces are trimmed and inner ones kept, and a blank name counts as none.
  const Row rows[] = {
      {"Work", ", on the Work calendar"},
      {"FAMILY CALENDAR", ", on FAMILY CALENDAR"},
      {"  Family   calendar ", ", on Family   calendar"},
      {"   ", ""},
      {std::nullopt, ""},
  };
  for (const Row& row : rows) {
    NoteEventLine line = event(nineToday, "Dentist");
    line.calendarName = row.calendar;
    EXPECT_EQ(eventLineText(line, kNewYork), QStringLiteral("Dentist, today at ") + am("9:00") + row.suffix);
  }
}

TEST(NoteEventWords, CancelledAndMovedEvents) {
  NoteEventLine cancelled = event(kMidnight + 9 * kHour);
  cancelled.isCancelled = true;
  // Cancellation wins over a move: the line drops the day and time, and no moved text is given
  // although the earlier start is set.
  cancelled.movedFrom = NoteEventMove{kMidnight + 8 * kHour, std::nullopt, false};
  cancelled.calendarName = "Work";
  EXPECT_EQ(eventLineText(cancelled, kNewYork), QStringLiteral("This event was cancelled, on the Work calendar"));
  EXPECT_EQ(eventMovedText(cancelled, kNewYork), std::nullopt);
  cancelled.title = "Dentist";
  EXPECT_EQ(eventLineText(cancelled, kNewYork), QStringLiteral("Dentist was cancelled, on the Work calendar"));

  NoteEventLine moved = event(kMidnight + 10 * kHour + 30 * kMinute);
  EXPECT_EQ(eventMovedText(moved, kNewYork), std::nullopt);
  // Old and new start share a day, so both clock times are given and the day is left out.
  moved.movedFrom = NoteEventMove{kMidnight + 9 * kHour, std::nullopt, false};
  EXPECT_EQ(eventMovedText(moved, kNewYork), QStringLiteral("Moved from ") + am("9:00") + " to " + am("10:30"));
  // From another day, only the old day and time are named.
  moved.movedFrom = NoteEventMove{kMidnight + kDay + 9 * kHour, std::nullopt, false};
  EXPECT_EQ(eventMovedText(moved, kNewYork), QStringLiteral("Moved from tomorrow at ") + am("9:00"));
  // An all-day origin has no clock time to show, so the day alone is named even though it is the
  // new start's day too.
  moved.movedFrom = NoteEventMove{kMidnight, std::nullopt, true};
  EXPECT_EQ(eventMovedText(moved, kNewYork), QStringLiteral("Moved from today"));
}

// The scheme decides, whatever its letter case; any other scheme, or text that is no URL, yields
// no link.
TEST(NoteEventWords, OnlyAnHttpsLinkOpens) {
  struct Row {
    std::optional<std::string> link;
    bool opens;
  };
  const Row rows[] = {
      {std::nullopt, false}, {"http://x", false}, {"not a url", false}, {"javascript:alert(1)", false},
      {"HTTPS://x", true},   {"https://cal.example/e/1", true},
  };
  for (const Row& row : rows) {
    NoteEventLine line = event(kNow);
    line.link = row.link;
    EXPECT_EQ(eventLinkURL(line).has_value(), row.opens) << row.link.value_or("(none)");
  }
}

}  // namespace
}  // namespace vorla::app::note_dates_test
