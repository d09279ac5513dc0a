#include "app/notes/note_words_qml.hpp"

#include "app/designkit/app_theme.hpp"
#include "app/notes/note_body_speech.hpp"
#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {

QString NoteWords::quoteSpokenText(const QString& text, const QVariant& from) const {
  std::optional<std::string> source;
  if (from.isValid() && !from.isNull()) source = from.toString().toStdString();
  return QString::fromStdString(NoteBodySpeech::shared().quote(text.toStdString(), source));
}

QString NoteWords::quoteAttribution(const QString& from) const {
  return platform::fillPlaceholders(platform::localized("\u2014 %@", QStringLiteral("\u2014 %@")), {from});
}

QString NoteWords::momentText(const QVariant& moment) const {
  const QVariantMap fields = moment.toMap();
  if (fields.isEmpty()) return {};
  sharedviewmodel::NoteBodyMoment value;
  value.year = fields.value(QStringLiteral("year")).toInt();
  value.month = fields.value(QStringLiteral("month")).toInt();
  value.day = fields.value(QStringLiteral("day")).toInt();
  const QVariant epoch = fields.value(QStringLiteral("epochMillis"));
  if (epoch.isValid() && !epoch.isNull()) value.epochMillis = static_cast<std::int64_t>(epoch.toDouble());
  return noteMomentText(value);
}

QString NoteWords::countdownSpokenText(double daysLeft, const QVariant& label) const {
  std::optional<std::string> lead;
  if (label.isValid() && !label.isNull()) lead = label.toString().toStdString();
  return QString::fromStdString(NoteBodySpeech::shared().countdown(static_cast<std::int32_t>(daysLeft), lead));
}

QFont NoteWords::italicFont(const QString& faceName, double points) const {
  QFont font = figtreeFont(faceName.toStdString(), points);
  font.setItalic(true);
  return font;
}

}  // namespace vorla::app
