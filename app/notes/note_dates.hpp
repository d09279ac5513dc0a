#pragma once
// The dates of a note in words: the relative day label of lists and chips, the visible text of
// a body moment, and the day and "when" phrases of a calendar event. Each reads the locale, the
// zone and the clock on every call; a style fixes them (tests), an empty field takes the
// process's own.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "shared/sharedviewmodel/notes/note_body.hpp"

namespace vorla::app {

struct NoteDateStyle {
  // An ICU locale id ("en_US"); empty: the process's default locale.
  std::string locale;
  // An ICU time zone id ("America/New_York"); empty: the process's default zone.
  std::string timeZone;
  // The current time in epoch milliseconds; none: the system clock.
  std::optional<std::int64_t> nowMillis;
};

// "Today", "Tomorrow" or "Yesterday" on whole calendar days, else the short date (weekday,
// month and day in the current year; month, day and year otherwise); with `includesTime`,
// ", " and the short time follow.
QString dayLabel(std::int64_t atMillis, bool includesTime, const NoteDateStyle& style = {});

// Weekday, month and day, the year outside the current one, the time when the moment has
// one; "" when the calendar cannot form the moment's date.
QString noteMomentText(const sharedviewmodel::NoteBodyMoment& moment, const NoteDateStyle& style = {});

// "Today"/"today", "Tomorrow"/"tomorrow", the weekday alone 2 to 6 days ahead, else the full
// weekday, month and day (with the year outside the current one).
QString noteDayPhrase(std::int64_t atMillis, bool capitalized, const NoteDateStyle& style = {});
// The day phrase, or "<day> at <short time>" unless all-day.
QString noteWhenPhrase(std::int64_t atMillis, bool isAllDay, bool capitalized, const NoteDateStyle& style = {});
// Both instants lie on one calendar day of the style's zone.
bool onSameCalendarDay(std::int64_t firstMillis, std::int64_t secondMillis, const NoteDateStyle& style = {});
// The short time of day alone.
QString noteShortTime(std::int64_t atMillis, const NoteDateStyle& style = {});

}  // namespace vorla::app
