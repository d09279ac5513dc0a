#pragma once
// The words of the home screen's greeting: the date line (full weekday, full month and day,
// with the short time when asked for, upper-cased after formatting) and the greeting line by
// the part of the day, or the welcome. Texts come from the application's string table; a name
// enters its string in one pass, so whatever it holds stays literal. Main thread (the string
// table is the application's).

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

#include "shared/sharedviewmodel/notes/home_day_clock.hpp"

namespace vorla::app {

struct GreetingDateStyle {
  // An ICU locale id ("en_US"); empty: the process's default locale.
  std::string locale;
  // An ICU time zone id ("America/New_York"); empty: the process's default zone.
  std::string timeZone;
};

// The date by the skeleton "EEEEMMMMd", and with `showsTime` " · " and the short time, before
// upper-casing.
QString greetingDateText(std::int64_t atMillis, bool showsTime, const GreetingDateStyle& style = {});
// The date line as shown: greetingDateText upper-cased.
QString greetingDateLine(std::int64_t atMillis, bool showsTime, const GreetingDateStyle& style = {});
QString greetingLine(sharedviewmodel::DayPeriod period, const std::optional<QString>& name, bool welcomes);

// The same for QML.
class GreetingText : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // `period`: "MORNING", "AFTERNOON" or "EVENING"; `name` a text or undefined; `atMillis` a number.
  Q_INVOKABLE QString dateLine(double atMillis, bool showsTime) const;
  Q_INVOKABLE QString greeting(const QString& period, const QVariant& name, bool welcomes) const;
};

}  // namespace vorla::app
