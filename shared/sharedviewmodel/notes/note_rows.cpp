/*
 * Turns stored notes into the plain values that the notes screens draw. Stored time texts go
 * through noteTimeMillis to become epoch milliseconds, and partRows uses it while it filters and
 * sorts the checklist. coverFace then relies on that order to pick the next step and the card's
 * time, and noteEventLine compares the event title with the face's headline. The calls therefore
 * run in the order partRows, coverFace, noteEventLine.
 */
#include "shared/sharedviewmodel/notes/note_rows.hpp"

#include <algorithm>
#include <array>

#include "platform/text/search.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "platform/time/calendar.hpp"
#include "platform/time/iso8601.hpp"
#include "platform/time/zoned_instant.hpp"
#include "shared/note/note_text_checks.hpp"

namespace vorla::sharedviewmodel {

namespace {

using note::NoteCoverColor;

// Shared by nextParts and moreOpenParts, so that the parts listed and the number left over add up
// to the open parts.
constexpr std::size_t kShownNextParts = 3;
// defaultColor picks by position, so reordering or resizing this array recolours notes that have
// no written cover.
constexpr std::array<NoteCoverColor, 5> kDefaultColors{NoteCoverColor::YELLOW, NoteCoverColor::PINK,
                                                       NoteCoverColor::BLUE, NoteCoverColor::GREEN,
                                                       NoteCoverColor::PURPLE};

bool isCalendarDateLength(std::string_view text) { return platform::utf16Length(text) == 10; }

// Checks nothing itself: the range must lie inside the text and hold digits. For "2024-03-09" with
// at 5 and count 2, value goes 0, then 3.
int digitsValue(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// yyyy-mm-dd that exists; none otherwise.
std::optional<platform::CivilDate> calendarDate(std::string_view text) {
  // Validation comes first because the fixed offsets 0, 5 and 8 are read without further checks.
  if (!note::validDate(text)) return std::nullopt;
  return platform::CivilDate{digitsValue(text, 0, 4), digitsValue(text, 5, 2), digitsValue(text, 8, 2)};
}

std::int64_t millisOf(platform::Instant instant) { return instant.time_since_epoch().count(); }

// The hash h = h * 31 + c over the UTF-16 units, wrapping at 32 bits, read unsigned.
NoteCoverColor defaultColor(std::string_view objectId) {
  // Unsigned arithmetic makes the wrap well defined. "ab" gives 97 * 31 + 98 = 3105, and 3105 % 5
  // = 0 picks YELLOW; an empty id also stays at 0.
  std::uint32_t hash = 0;
  for (char16_t unit : platform::toUtf16(objectId)) hash = hash * 31u + static_cast<std::uint32_t>(unit);
  return kDefaultColors[hash % kDefaultColors.size()];
}

// When the event is over: all day, at the start of its end day (its `end` date when after the
// start, else the next day); timed, at its end, or its start without one.
std::int64_t eventEndMillis(const note::NoteEvent& event, std::int64_t startMillis, const platform::TimeZone& zone) {
  if (event.isAllDay()) {
    const auto start = calendarDate(event.start);
    if (!start) return startMillis;
    // The end date is exclusive. From 2024-03-09 to 2024-03-11 the event is over as the 11th
    // starts; an end of 2024-03-09 is not after the start, so the 10th stands.
    std::int64_t endDay = platform::epochDayOf(*start) + 1;
    if (event.end && isCalendarDateLength(*event.end)) {
      if (const auto end = calendarDate(*event.end); end && platform::epochDayOf(*end) > platform::epochDayOf(*start)) {
        endDay = platform::epochDayOf(*end);
      }
    }
    // Counts in calendar days and asks the zone for the start of the day, since a day with a clock
    // change does not last 24 hours.
    return millisOf(platform::startOfDay(platform::civilDateOf(endDay), zone));
  }
  if (event.end) {
    if (const auto end = platform::tryParseInstant(*event.end)) return millisOf(*end);
  }
  return startMillis;
}

std::optional<NoteEventMove> earlierTimes(const note::NoteEvent& event, std::int64_t startMillis,
                                          platform::Instant now, const platform::TimeZone& zone) {
  if (!event.was || event.cancelled) return std::nullopt;
  // The end instant itself already counts as over.
  if (millisOf(now) >= eventEndMillis(event, startMillis, zone)) return std::nullopt;
  const auto wasStart = noteTimeMillis(event.was->start, zone);
  if (!wasStart) return std::nullopt;
  // An unreadable earlier end costs just the end, while an unreadable earlier start drops the
  // whole move.
  const auto wasEnd = event.was->end ? noteTimeMillis(*event.was->end, zone) : std::nullopt;
  return NoteEventMove{*wasStart, wasEnd, event.was->isAllDay()};
}

}  // namespace

std::string NoteCoverFace::cardHeadline() const {
  if (isWritten) return cover.headline;
  // Without a line break find_first_of returns npos, and substr then takes the whole headline.
  return platform::trim(std::string_view(cover.headline).substr(0, cover.headline.find_first_of("\r\n")));
}

std::optional<std::string> NoteCoverFace::cardLine() const {
  if (isWritten) return nextStep ? nextStep : cover.detail;
  // Searching for the line feed also handles "\r\n": "Milk\r\nEggs" gives the headline "Milk" and
  // the line "Eggs".
  const auto lineFeed = cover.headline.find('\n');
  if (lineFeed == std::string::npos) return nextStep;
  std::string rest = platform::trim(std::string_view(cover.headline).substr(lineFeed + 1));
  if (rest.empty()) return nextStep;
  return rest;
}

std::vector<NotePartRow> NoteRow::nextParts() const {
  std::vector<NotePartRow> next;
  for (const NotePartRow& part : parts) {
    if (next.size() == kShownNextParts) break;
    if (!part.isDone) next.push_back(part);
  }
  return next;
}

std::size_t NoteRow::moreOpenParts() const {
  const auto open = static_cast<std::size_t>(
      std::count_if(parts.begin(), parts.end(), [](const NotePartRow& part) { return !part.isDone; }));
  // The min keeps the unsigned subtraction from wrapping: 2 open parts give 2 - 2 = 0, and 5 give
  // 5 - 3 = 2.
  return open - std::min(open, kShownNextParts);
}

std::optional<std::int64_t> noteTimeMillis(std::string_view text, const platform::TimeZone& zone) {
  // A text of ten units that is no real date yields none; it is not tried as an instant.
  if (isCalendarDateLength(text)) {
    const auto date = calendarDate(text);
    if (!date) return std::nullopt;
    return millisOf(platform::startOfDay(*date, zone));
  }
  const auto instant = platform::tryParseInstant(text);
  if (!instant) return std::nullopt;
  return millisOf(*instant);
}

std::vector<NotePartRow> partRows(const std::vector<note::NotePart>& parts, const platform::TimeZone& zone) {
  std::vector<NotePartRow> rows;
  rows.reserve(parts.size());
  for (const note::NotePart& part : parts) {
    if (part.state == note::NotePartState::LET_GO) continue;
    NotePartRow row;
    row.id = part.id;
    row.text = part.text;
    if (part.when) {
      row.atMillis = noteTimeMillis(*part.when, zone);
      // Set only when the time was read, so an unreadable date does not leave an all-day row
      // without a time.
      row.isAllDay = row.atMillis && isCalendarDateLength(*part.when);
    }
    row.isDone = part.state == note::NotePartState::DONE;
    row.ask = part.ask;
    row.answer = part.answer;
    rows.push_back(std::move(row));
  }
  // Two untimed parts compare as equal and keep their stored order. A done part at 9:00, an open
  // untimed one and an open one at 10:00 come out as 10:00, untimed, done.
  std::stable_sort(rows.begin(), rows.end(), [](const NotePartRow& a, const NotePartRow& b) {
    if (a.isDone != b.isDone) return !a.isDone;
    if (a.atMillis.has_value() != b.atMillis.has_value()) return a.atMillis.has_value();
    return a.atMillis && *a.atMillis < *b.atMillis;
  });
  return rows;
}

NoteCoverFace coverFace(std::string_view objectId, const note::NotePayload& payload,
                        const std::vector<NotePartRow>& parts, const std::optional<note::NoteEvent>& event,
                        const platform::TimeZone& zone) {
  NoteCoverFace face;
  face.isWritten = payload.cover.has_value();
  // The default cover takes the whole note text, line breaks included, which is why cardHeadline
  // and cardLine split it.
  face.cover = payload.cover ? *payload.cover
                             : note::NoteCover{"📝", payload.text, std::nullopt, defaultColor(objectId)};
  const auto firstOpen = std::find_if(parts.begin(), parts.end(), [](const NotePartRow& p) { return !p.isDone; });
  if (firstOpen != parts.end()) face.nextStep = firstOpen->text;

  // The card's time comes from the event, then the wake time, then the first open timed part. A
  // cancelled event or one with an unreadable start falls through to the next source.
  if (const auto start = event && !event->cancelled ? noteTimeMillis(event->start, zone) : std::nullopt) {
    face.atMillis = start;
    face.isAllDay = event->isAllDay();
    face.isEvent = true;
  } else if (payload.wake) {
    face.atMillis = payload.wake;
  } else if (const auto timed = std::find_if(parts.begin(), parts.end(),
                                             [](const NotePartRow& p) { return !p.isDone && p.atMillis; });
             timed != parts.end()) {
    face.atMillis = timed->atMillis;
    face.isAllDay = timed->isAllDay;
  }
  return face;
}

std::optional<NoteEventLine> noteEventLine(const note::NoteEvent& event, std::string_view headline,
                                           platform::Instant now, const platform::TimeZone& zone) {
  const auto start = noteTimeMillis(event.start, zone);
  if (!start) return std::nullopt;
  NoteEventLine line;
  line.startMillis = *start;
  if (event.end) line.endMillis = noteTimeMillis(*event.end, zone);
  line.isAllDay = event.isAllDay();
  line.calendarName = event.calendar;
  line.link = event.link;
  line.isCancelled = event.cancelled;
  // A title that the headline already contains is left out: "Dentist" is not repeated under
  // "dentist at 9".
  if (event.title && !event.title->empty() && !platform::findIgnoringCase(headline, *event.title)) {
    line.title = event.title;
  }
  line.movedFrom = earlierTimes(event, *start, now, zone);
  return line;
}

flowcoordinator::NoteKey key(const note::NoteRecord& record) { return {record.spaceId, record.objectId}; }

}  // namespace vorla::sharedviewmodel
