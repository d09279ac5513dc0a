/*
 * Builds each phrase from a string-table entry. The countdown picks one of three entries by the
 * sign of the day count; the joining functions return the main text untouched when the optional
 * part is absent and otherwise fill a two-slot pattern through filledEntry.
 */
#include "app/components/note_phrases.hpp"

#include <QByteArray>

#include <limits>

#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/localized.hpp"
#include "platform/qt/localized_plural.hpp"

namespace vorla::app {
namespace {

// The magnitude of `days` without overflowing at the smallest value.
long long magnitude(long long days) {
  // Negating the smallest value would overflow, so it becomes the largest, one less than its true
  // magnitude.
  return days == std::numeric_limits<long long>::min() ? std::numeric_limits<long long>::max() : (days < 0 ? -days : days);
}

// The string table's entry `key`, whose English text is the key itself, filled with `arguments`.
QString filledEntry(const QString& key, const QStringList& arguments) {
  // A named array, so that the bytes constData() points to outlive the call below.
  const QByteArray utf8 = key.toUtf8();
  return platform::fillPlaceholders(platform::localized(utf8.constData(), key), arguments);
}

}  // namespace

QString noteCountdownText(long long days) {
  if (days == 0) return platform::localized("Today", QStringLiteral("Today"));
  if (days > 0) {
    return platform::localizedPlural("^[%lld day](inflect: true) left", days,
                                     {.one = QStringLiteral("%lld day left"), .other = QStringLiteral("%lld days left")});
  }
  return platform::localizedPlural("^[%lld day](inflect: true) ago", magnitude(days),
                                   {.one = QStringLiteral("%lld day ago"), .other = QStringLiteral("%lld days ago")});
}

QString labelledCountdownText(long long days, const std::optional<QString>& label) {
  const QString countdown = noteCountdownText(days);
  if (!label) return countdown;
  return filledEntry(QStringLiteral("%@, %@"), {*label, countdown});
}

QString joinedWithMiddleDot(const QString& main, const std::optional<QString>& lead) {
  if (!lead) return main;
  return filledEntry(QStringLiteral("%@ \u00B7 %@"), {*lead, main});
}

QString joinedPhrase(const QString& first, const std::optional<QString>& second, const QString& separator) {
  if (!second) return first;
  // The separator is part of the key: ", said " looks up "%@, said %@", so a "%@" inside it would
  // become part of the pattern.
  return filledEntry(QStringLiteral("%@") + separator + QStringLiteral("%@"), {first, *second});
}

}  // namespace vorla::app
