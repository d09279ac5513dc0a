/*
 * Turns epoch times into localized day, date and time words with ICU. For relative phrases,
 * relationOf counts the calendar days between a time and now and compares the years; that result
 * picks a fixed word or a skeleton, and formatted turns the skeleton into the locale's own
 * pattern. Locale, zone and clock come from the style on each call, and nothing is kept between
 * calls. When ICU cannot build a formatter, the text helpers return an empty string.
 */
#include "app/notes/note_dates.hpp"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <QDateTime>

#include <memory>

#include "app/notes/localized_text.hpp"
#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {
namespace {

QString fromIcu(const icu::UnicodeString& text) {
  // Both string types hold UTF-16, so the buffer can be read as QChar. The length is passed
  // because getBuffer does not promise a terminating null, and QString copies the characters, so
  // the ICU string may go away afterwards.
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::Locale localeOf(const NoteDateStyle& style) {
  return style.locale.empty() ? icu::Locale::getDefault() : icu::Locale(style.locale.c_str());
}

// Returns a new object that the caller must pass to something that takes ownership, as
// createInstance and adoptTimeZone do. For an id it does not know, ICU gives a zone that behaves
// like GMT, not null.
icu::TimeZone* zoneOf(const NoteDateStyle& style) {
  if (style.timeZone.empty()) return icu::TimeZone::createDefault();
  return icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(style.timeZone));
}

UDate nowOf(const NoteDateStyle& style) {
  // nowMillis is tested for presence, not for its value, so 0 means the epoch itself.
  return static_cast<UDate>(style.nowMillis ? *style.nowMillis : QDateTime::currentMSecsSinceEpoch());
}

// The locale's calendar in the style's zone; null when ICU cannot make one.
std::unique_ptr<icu::Calendar> calendarOf(const NoteDateStyle& style) {
  UErrorCode status = U_ZERO_ERROR;
  // createInstance takes ownership of the zone, so nothing here frees it.
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zoneOf(style), localeOf(style), status));
  if (U_FAILURE(status)) return nullptr;
  return calendar;
}

// The Julian day rises by one per calendar day, so two of them can be subtracted across month and
// year ends. The era keeps equal year numbers apart in calendars that restart their count, such as
// the Japanese one.
struct DayAndYear {
  std::int32_t julianDay = 0;
  std::int32_t era = 0;
  std::int32_t year = 0;
};

// Moves the given calendar to `at` and copies the fields out, so one calendar can serve several
// instants in turn. The Julian day follows local midnight in the calendar's zone, not midnight
// UTC.
DayAndYear dayAndYear(icu::Calendar& calendar, UDate at) {
  UErrorCode status = U_ZERO_ERROR;
  calendar.setTime(at, status);
  DayAndYear out;
  out.julianDay = calendar.get(UCAL_JULIAN_DAY, status);
  out.era = calendar.get(UCAL_ERA, status);
  out.year = calendar.get(UCAL_YEAR, status);
  return out;
}

// The calendar days from today to the day of `at`, and whether `at` lies in the current year.
struct Relation {
  std::int32_t daysAhead = 0;
  bool sameYear = true;
};

Relation relationOf(UDate at, const NoteDateStyle& style) {
  std::unique_ptr<icu::Calendar> calendar = calendarOf(style);
  if (calendar == nullptr) return {};
  const DayAndYear date = dayAndYear(*calendar, at);
  const DayAndYear now = dayAndYear(*calendar, nowOf(style));
  // Days are subtracted, not hours: at 23:50, a time of 00:10 the next day is 1 day ahead although
  // only 20 minutes away.
  return {date.julianDay - now.julianDay, date.era == now.era && date.year == now.year};
}

// `at` formatted by the locale's best pattern for `skeleton`, in the style's zone.
QString formatted(UDate at, const char* skeleton, const NoteDateStyle& style) {
  const icu::Locale locale = localeOf(style);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return {};
  // A skeleton names the wanted fields, not their order: EEEMMMd can give "Tue, Mar 4" in US
  // English and another order elsewhere. The j in the time skeletons stands for the locale's
  // preferred hour cycle.
  const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
  if (U_FAILURE(status)) return {};
  icu::SimpleDateFormat formatter(pattern, locale, status);
  if (U_FAILURE(status)) return {};
  // The formatter takes ownership of the zone. Without this call it would use the default zone and
  // could print another day than the one relationOf counted.
  formatter.adoptTimeZone(zoneOf(style));
  icu::UnicodeString out;
  formatter.format(at, out);
  return fromIcu(out);
}

QString shortTime(UDate at, const NoteDateStyle& style) {
  std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, localeOf(style)));
  // This ICU factory signals failure with null instead of a status code.
  if (formatter == nullptr) return {};
  formatter->adoptTimeZone(zoneOf(style));
  icu::UnicodeString out;
  formatter->format(at, out);
  return fromIcu(out);
}

}  // namespace

QString dayLabel(std::int64_t atMillis, bool includesTime, const NoteDateStyle& style) {
  const auto at = static_cast<UDate>(atMillis);
  const Relation relation = relationOf(at, style);
  QString day;
  // The day count is looked at before the year, so on 31 December the following day is still
  // "Tomorrow".
  if (relation.daysAhead == 0) {
    day = platform::localized("Today", QStringLiteral("Today"));
  } else if (relation.daysAhead == 1) {
    day = platform::localized("Tomorrow", QStringLiteral("Tomorrow"));
  } else if (relation.daysAhead == -1) {
    day = platform::localized("Yesterday", QStringLiteral("Yesterday"));
  } else {
    day = formatted(at, relation.sameYear ? "EEEMMMd" : "MMMdy", style);
  }
  if (!includesTime) return day;
  return filled("%@, %@", {day, shortTime(at, style)});
}

QString noteMomentText(const sharedviewmodel::NoteBodyMoment& moment, const NoteDateStyle& style) {
  UDate at = 0;
  if (moment.epochMillis) {
    at = static_cast<UDate>(*moment.epochMillis);
  } else {
    std::unique_ptr<icu::Calendar> calendar = calendarOf(style);
    if (calendar == nullptr) return {};
    // Clearing drops the current time of day that a new calendar starts with, so the date below
    // resolves to midnight in the style's zone.
    calendar->clear();
    // Strict mode makes getTime fail for a date such as 30 February instead of rolling it over
    // into March.
    calendar->setLenient(false);
    // ICU counts months from 0, so March, month 3, is passed as 2.
    calendar->set(moment.year, moment.month - 1, moment.day);
    UErrorCode status = U_ZERO_ERROR;
    at = calendar->getTime(status);
    if (U_FAILURE(status)) return {};
  }
  // Only the year comparison is used here: a moment that falls today still shows its date, not
  // "Today".
  const bool sameYear = relationOf(at, style).sameYear;
  const char* skeleton = sameYear ? (moment.hasTime() ? "EEEMMMdjm" : "EEEMMMd")
                                  : (moment.hasTime() ? "EEEMMMdyjm" : "EEEMMMdy");
  return formatted(at, skeleton, style);
}

QString noteDayPhrase(std::int64_t atMillis, bool capitalized, const NoteDateStyle& style) {
  const auto at = static_cast<UDate>(atMillis);
  const Relation relation = relationOf(at, style);
  if (relation.daysAhead == 0) {
    return capitalized ? platform::localized("Today", QStringLiteral("Today"))
                       : platform::localized("today", QStringLiteral("today"));
  }
  if (relation.daysAhead == 1) {
    return capitalized ? platform::localized("Tomorrow", QStringLiteral("Tomorrow"))
                       : platform::localized("tomorrow", QStringLiteral("tomorrow"));
  }
  // Up to six days ahead a weekday name points to one day; at seven it would repeat today's name.
  // Yesterday has no word here and takes the full date below.
  if (relation.daysAhead >= 2 && relation.daysAhead <= 6) return formatted(at, "EEEE", style);
  return formatted(at, relation.sameYear ? "EEEEMMMMd" : "EEEEMMMMdy", style);
}

QString noteWhenPhrase(std::int64_t atMillis, bool isAllDay, bool capitalized, const NoteDateStyle& style) {
  const QString day = noteDayPhrase(atMillis, capitalized, style);
  if (isAllDay) return day;
  return filled("%@ at %@", {day, noteShortTime(atMillis, style)});
}

bool onSameCalendarDay(std::int64_t firstMillis, std::int64_t secondMillis, const NoteDateStyle& style) {
  std::unique_ptr<icu::Calendar> calendar = calendarOf(style);
  if (calendar == nullptr) return false;
  // Each call returns its own copy of the fields, so sharing one calendar is fine. Julian days do
  // not repeat, so no year check is needed.
  return dayAndYear(*calendar, static_cast<UDate>(firstMillis)).julianDay ==
         dayAndYear(*calendar, static_cast<UDate>(secondMillis)).julianDay;
}

QString noteShortTime(std::int64_t atMillis, const NoteDateStyle& style) {
  return shortTime(static_cast<UDate>(atMillis), style);
}

}  // namespace vorla::app
