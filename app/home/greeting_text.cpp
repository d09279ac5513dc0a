/*
 * Builds the date line and the greeting line from the values passed in, keeping no state between
 * calls. A date goes from a moment in milliseconds through a locale-specific ICU pattern and a
 * time zone to a QString, and is upper-cased last. Both the formatting and the upper-casing take
 * their locale from the same style, so they follow the same language rules. The QML methods at the
 * end convert loosely typed arguments and pass them to the free functions.
 */
#include "app/home/greeting_text.hpp"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {

namespace {

// Both sides hold UTF-16, so the units are copied as they are; the length is passed because ICU's
// buffer need not end in a zero.
QString fromIcu(const icu::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::Locale localeOf(const GreetingDateStyle& style) {
  return style.locale.empty() ? icu::Locale::getDefault() : icu::Locale(style.locale.c_str());
}

// ICU answers an id it doesn't know with its "unknown" zone, which behaves as GMT, rather than
// with null.
std::unique_ptr<icu::TimeZone> zoneOf(const GreetingDateStyle& style) {
  if (style.timeZone.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(style.timeZone)));
}

QString format(icu::DateFormat* formatter, const GreetingDateStyle& style, std::int64_t atMillis) {
  if (formatter == nullptr) return {};
  // The formatter takes ownership of the zone, hence release().
  formatter->adoptTimeZone(zoneOf(style).release());
  icu::UnicodeString out;
  formatter->format(static_cast<UDate>(atMillis), out);
  return fromIcu(out);
}

}  // namespace

QString greetingDateText(std::int64_t atMillis, bool showsTime, const GreetingDateStyle& style) {
  const icu::Locale locale = localeOf(style);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  QString date;
  if (U_SUCCESS(status)) {
    // The skeleton only names the fields; the locale decides order and punctuation, so en_US gives
    // "Tuesday, March 5" and German puts the day before the month. If an ICU step fails, the date
    // stays empty.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("EEEEMMMMd"), status);
    if (U_SUCCESS(status)) {
      icu::SimpleDateFormat formatter(pattern, locale, status);
      if (U_SUCCESS(status)) date = format(&formatter, style, atMillis);
    }
  }
  if (!showsTime) return date;
  std::unique_ptr<icu::DateFormat> timeFormatter(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
  const QString time = format(timeFormatter.get(), style, atMillis);
  return platform::fillPlaceholders(platform::localized("%@ · %@", QStringLiteral("%@ \u00B7 %@")), {date, time});
}

QString greetingDateLine(std::int64_t atMillis, bool showsTime, const GreetingDateStyle& style) {
  const icu::Locale locale = localeOf(style);
  const QString text = greetingDateText(atMillis, showsTime, style);
  icu::UnicodeString upper(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
  // Upper-casing can change the length ("ß" becomes "SS") and depends on the locale (Turkish "i"
  // becomes "İ").
  upper.toUpper(locale);
  return fromIcu(upper);
}

QString greetingLine(sharedviewmodel::DayPeriod period, const std::optional<QString>& name, bool welcomes) {
  using sharedviewmodel::DayPeriod;
  // Dereferences `name`, so call it only once `name` is known to be set.
  auto withName = [&](const char* key) {
    return platform::fillPlaceholders(platform::localized(key, QString::fromUtf8(key)), {*name});
  };
  // A welcome wins over the part of the day.
  if (welcomes) return name ? withName("Welcome, %@!") : platform::localized("Welcome!", QStringLiteral("Welcome!"));
  switch (period) {
    case DayPeriod::MORNING:
      return name ? withName("Good morning, %@") : platform::localized("Good morning", QStringLiteral("Good morning"));
    case DayPeriod::AFTERNOON:
      return name ? withName("Good afternoon, %@")
                  : platform::localized("Good afternoon", QStringLiteral("Good afternoon"));
    case DayPeriod::EVENING:
      return name ? withName("Good evening, %@") : platform::localized("Good evening", QStringLiteral("Good evening"));
  }
  return {};
}

QString GreetingText::dateLine(double atMillis, bool showsTime) const {
  return greetingDateLine(static_cast<std::int64_t>(atMillis), showsTime);
}

QString GreetingText::greeting(const QString& period, const QVariant& name, bool welcomes) const {
  using sharedviewmodel::DayPeriod;
  // Any other text, including an empty or lower-case one, counts as morning.
  const DayPeriod value = period == QLatin1String("AFTERNOON") ? DayPeriod::AFTERNOON
                          : period == QLatin1String("EVENING") ? DayPeriod::EVENING
                                                               : DayPeriod::MORNING;
  std::optional<QString> text;
  if (name.isValid() && !name.isNull()) text = name.toString();
  return greetingLine(value, text, welcomes);
}

}  // namespace vorla::app
