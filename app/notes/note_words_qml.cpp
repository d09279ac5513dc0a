#include "app/notes/note_words_qml.hpp"

#include "app/designkit/app_theme.hpp"
#include "app/links/quick/link_opening.hpp"
#include "app/notes/note_body_speech.hpp"
#include "app/notes/note_event_words.hpp"
#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {
namespace {

std::optional<std::string> optionalText(const QVariantMap& fields, const char* name) {
  const QVariant value = fields.value(QString::fromUtf8(name));
  if (!value.isValid() || value.isNull()) return std::nullopt;
  return value.toString().toStdString();
}

sharedviewmodel::NoteEventLine eventLineOf(const QVariant& value) {
  const QVariantMap fields = value.toMap();
  sharedviewmodel::NoteEventLine line;
  line.startMillis = static_cast<std::int64_t>(fields.value(QStringLiteral("startMillis")).toDouble());
  line.isAllDay = fields.value(QStringLiteral("isAllDay")).toBool();
  line.calendarName = optionalText(fields, "calendarName");
  line.title = optionalText(fields, "title");
  line.link = optionalText(fields, "link");
  line.isCancelled = fields.value(QStringLiteral("isCancelled")).toBool();
  const QVariant moved = fields.value(QStringLiteral("movedFrom"));
  if (moved.isValid() && !moved.isNull()) {
    const QVariantMap from = moved.toMap();
    line.movedFrom = sharedviewmodel::NoteEventMove{
        static_cast<std::int64_t>(from.value(QStringLiteral("startMillis")).toDouble()), std::nullopt,
        from.value(QStringLiteral("isAllDay")).toBool()};
  }
  return line;
}

sharedviewmodel::NoteBodyMoment momentOf(const QVariantMap& fields) {
  sharedviewmodel::NoteBodyMoment value;
  value.year = fields.value(QStringLiteral("year")).toInt();
  value.month = fields.value(QStringLiteral("month")).toInt();
  value.day = fields.value(QStringLiteral("day")).toInt();
  const QVariant epoch = fields.value(QStringLiteral("epochMillis"));
  if (epoch.isValid() && !epoch.isNull()) value.epochMillis = static_cast<std::int64_t>(epoch.toDouble());
  return value;
}

sharedviewmodel::NoteBodyBlock chipOf(const QVariant& value) {
  const QVariantMap fields = value.toMap();
  sharedviewmodel::NoteBodyBlock block;
  block.kind = fields.value(QStringLiteral("kind")).toString() == QStringLiteral("place")
                   ? sharedviewmodel::NoteBodyBlockKind::PLACE
                   : sharedviewmodel::NoteBodyBlockKind::WHEN;
  block.text = fields.value(QStringLiteral("text")).toString().toStdString();
  block.address = optionalText(fields, "address");
  block.label = optionalText(fields, "label");
  const QVariant moment = fields.value(QStringLiteral("moment"));
  if (moment.isValid() && !moment.isNull() && !moment.toMap().isEmpty()) block.moment = momentOf(moment.toMap());
  return block;
}

}  // namespace

QString NoteWords::chipText(const QVariant& block) const { return noteChipText(chipOf(block)); }
QString NoteWords::chipIcon(const QVariant& block) const { return noteChipIcon(chipOf(block)); }
QString NoteWords::chipPlaceURL(const QVariant& block) const { return notePlaceURL(chipOf(block)).value_or(QString()); }
QString NoteWords::chipSpokenText(const QVariant& block) const {
  return QString::fromStdString(chipOf(block).spokenText(NoteBodySpeech::shared()));
}

QString NoteWords::eventLineText(const QVariant& line) const { return app::eventLineText(eventLineOf(line)); }

QString NoteWords::eventMovedText(const QVariant& line) const {
  return app::eventMovedText(eventLineOf(line)).value_or(QString());
}

QString NoteWords::eventLinkURL(const QVariant& line) const {
  return app::eventLinkURL(eventLineOf(line)).value_or(QString());
}

QString NoteWords::eventLinkLabel(const QString& lineText) const {
  return platform::fillPlaceholders(
      platform::localized("%@, opens in your calendar", QStringLiteral("%@, opens in your calendar")), {lineText});
}

bool NoteWords::openUrl(QObject* item, const QString& url) const { return openUrlIn(item, url); }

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
  return noteMomentText(momentOf(fields));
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
