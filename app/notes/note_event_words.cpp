/*
 * Builds the sentences for a note's calendar event and decides whether its link can be opened.
 * eventLineText makes the what-and-when part, and withCalendar then appends the calendar, for
 * cancelled events too. eventMovedText words the old start on its own, with the same day and time
 * phrases.
 */
#include "app/notes/note_event_words.hpp"

#include <QRegularExpression>
#include <QUrl>

#include "app/notes/localized_text.hpp"
#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {
namespace {

QString withCalendar(const QString& text, const std::optional<std::string>& calendarName) {
  if (!calendarName) return text;
  const QString name = QString::fromStdString(*calendarName).trimmed();
  if (name.isEmpty()) return text;
  const QString word = platform::localized("calendar", QStringLiteral("calendar"));
  const QStringList words = name.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  // Only the whole last word counts, in any case, against the localized word: "Team Calendar" is
  // used as it is, while "MyCalendar" becomes "the MyCalendar calendar".
  if (!words.isEmpty() && words.last().toLower() == word.toLower()) return filled("%@, on %@", {text, name});
  return filled("%@, on the %@ calendar", {text, name});
}

}  // namespace

QString eventLineText(const sharedviewmodel::NoteEventLine& line, const NoteDateStyle& style) {
  QString text;
  if (line.isCancelled) {
    const QString what = line.title ? QString::fromStdString(*line.title)
                                    : platform::localized("This event", QStringLiteral("This event"));
    text = filled("%@ was cancelled", {what});
  } else {
    // The phrase is capitalized only when there is no title, because it then opens the line.
    const QString when = noteWhenPhrase(line.startMillis, line.isAllDay, !line.title.has_value(), style);
    text = line.title ? filled("%@, %@", {QString::fromStdString(*line.title), when}) : when;
  }
  return withCalendar(text, line.calendarName);
}

std::optional<QString> eventMovedText(const sharedviewmodel::NoteEventLine& line, const NoteDateStyle& style) {
  if (!line.movedFrom || line.isCancelled) return std::nullopt;
  const sharedviewmodel::NoteEventMove& from = *line.movedFrom;
  // An all-day start has no clock time worth naming, so one on either side leads to the longer
  // form with the old day.
  const bool timed = !from.isAllDay && !line.isAllDay;
  if (timed && onSameCalendarDay(from.startMillis, line.startMillis, style)) {
    return filled("Moved from %@ to %@", {noteShortTime(from.startMillis, style), noteShortTime(line.startMillis, style)});
  }
  return filled("Moved from %@", {noteWhenPhrase(from.startMillis, from.isAllDay, false, style)});
}

std::optional<QString> eventLinkURL(const sharedviewmodel::NoteEventLine& line) {
  if (!line.link) return std::nullopt;
  // StrictMode rejects a malformed address instead of repairing it.
  const QUrl url(QString::fromStdString(*line.link), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().toLower() != QStringLiteral("https")) return std::nullopt;
  return url.toString();
}

}  // namespace vorla::app
