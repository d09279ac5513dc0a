/*
 * Carries note rules to QML: every value a binding hands over is read into a core type, put
 * through the rule for it, and returned as a string, map, list or font. Nothing is kept between
 * calls, so a body or event line is converted anew each time and a binding may call these in any
 * order. A missing optional answer comes back as an empty string, except for a live part, where it
 * is a script null.
 */
#include "app/notes/note_words_qml.hpp"

#include "app/designkit/app_theme.hpp"
#include "app/links/quick/link_opening.hpp"
#include "app/notes/note_body_speech.hpp"
#include "app/notes/note_body_layout.hpp"
#include "app/notes/note_event_words.hpp"
#include "app/notes/note_qml_values.hpp"
#include "platform/qt/fill_placeholders.hpp"
#include "platform/qt/localized.hpp"
#include "platform/qt/to_qml.hpp"

namespace vorla::app {
namespace {

sharedviewmodel::NoteEventLine eventLineOf(const QVariant& value) { return noteEventLineOf(value); }

QString kindName(NoteBodyRowKind kind) {
  switch (kind) {
    case NoteBodyRowKind::chips:
      return QStringLiteral("chips");
    case NoteBodyRowKind::part:
      return QStringLiteral("part");
    case NoteBodyRowKind::block:
      return QStringLiteral("block");
    case NoteBodyRowKind::nothing:
      break;
  }
  // The switch has no default, so a compiler can point out a new kind that lacks a name here.
  return QStringLiteral("nothing");
}

}  // namespace

QString NoteWords::chipText(const QVariant& block) const { return noteChipText(noteBodyBlockOf(block)); }
QString NoteWords::chipIcon(const QVariant& block) const { return noteChipIcon(noteBodyBlockOf(block)); }
QString NoteWords::chipPlaceURL(const QVariant& block) const {
  const sharedviewmodel::NoteBodyBlock place = noteBodyBlockOf(block);
  // The kind is tested first, so a date chip gets "" even when its fields hold an address.
  if (place.kind != NoteBodyBlockKind::PLACE) return {};
  return notePlaceURL(place).value_or(QString());
}
QString NoteWords::chipSpokenText(const QVariant& block) const {
  return QString::fromStdString(noteBodyBlockOf(block).spokenText(NoteBodySpeech::shared()));
}

DesignAnimation NoteWords::doneSpring() { return DesignAnimation::spring(0.3, 0.85); }

// Blocks that share a row arrive grouped by the model: a date, a place, a part and a quote give
// three entries, of kinds chips, part and block, with the date and place together in the first.
QVariantList NoteWords::bodyRows(const QVariant& body) const {
  const NoteBodyModel model = noteBodyModelOf(body);
  QVariantList rows;
  for (std::size_t i = 0; i < model.rows().size(); ++i) {
    const NoteBodyRow& row = model.rows()[i];
    QVariantMap entry;
    entry.insert(QStringLiteral("kind"), kindName(noteBodyRowKind(row)));
    entry.insert(QStringLiteral("blocks"), platform::toQml(row.blocks));
    // front() needs a non-empty vector, so a row without blocks carries an invalid variant, which
    // QML reads as undefined.
    entry.insert(QStringLiteral("block"), row.blocks.empty() ? QVariant() : platform::toQml(row.blocks.front()));
    // The lead goes by position and not by kind: when chips come first they take it, and the
    // paragraph after them is set as ordinary text.
    entry.insert(QStringLiteral("isLead"), i == 0);
    rows.push_back(entry);
  }
  return rows;
}

double NoteWords::bodySpacing(const QVariant& body) const { return noteBodySpacing(noteBodyModelOf(body)); }

QVariant NoteWords::livePart(const QVariant& block, const QVariant& rows) const {
  // Script undefined arrives as an invalid variant and script null as a null one; both mean there
  // are no rows to search. The answer is then an explicit null, not undefined.
  if (!rows.isValid() || rows.isNull()) return QVariant::fromValue(nullptr);
  const std::vector<NotePartRow> partRows = notePartRowsOf(rows);
  const std::optional<NotePartRow> part = noteBodyLivePart(noteBodyBlockOf(block), &partRows);
  if (!part) return QVariant::fromValue(nullptr);
  return platform::toQml(*part);
}

QString NoteWords::blockFace(const QVariant& block) const {
  switch (noteBlockFace(noteBodyBlockOf(block).kind)) {
    case NoteBlockFace::paragraph:
      return QStringLiteral("paragraph");
    case NoteBlockFace::countdown:
      return QStringLiteral("countdown");
    case NoteBlockFace::quote:
      return QStringLiteral("quote");
    case NoteBlockFace::markdown:
      return QStringLiteral("markdown");
    case NoteBlockFace::nothing:
      break;
  }
  // Dates, places and parts end here, since the body's own rows draw them and not the block view.
  return {};
}

QVariantMap NoteWords::paragraphStyle(const QVariant& block, bool isLead, bool isFull) const {
  const NoteParagraphStyle style = noteParagraphStyle(noteBodyBlockOf(block), isLead, isFull);
  return {{QStringLiteral("isHeading"), style.isHeading},
          {QStringLiteral("face"), style.face},
          {QStringLiteral("points"), style.points},
          {QStringLiteral("colorName"), style.colorName}};
}

QString NoteWords::linkedRichText(const QString& text, const QColor& linkColor) const {
  return noteLinkedRichText(text.toStdString(), linkColor);
}

// The app:: prefix is needed: inside the class the plain name finds this method and not the free
// function that forms the sentence.
QString NoteWords::eventLineText(const QVariant& line) const { return app::eventLineText(eventLineOf(line)); }

QString NoteWords::eventMovedText(const QVariant& line) const {
  return app::eventMovedText(eventLineOf(line)).value_or(QString());
}

QString NoteWords::eventLinkURL(const QVariant& line) const {
  return app::eventLinkURL(eventLineOf(line)).value_or(QString());
}

QString NoteWords::eventLinkLabel(const QString& lineText) const {
  // The phrase is looked up with its placeholder still in it and filled afterwards, so a
  // translation can put the line elsewhere in the sentence. "Lunch" gives "Lunch, opens in your
  // calendar" in English.
  return platform::fillPlaceholders(
      platform::localized("%@, opens in your calendar", QStringLiteral("%@, opens in your calendar")), {lineText});
}

bool NoteWords::openUrl(QObject* item, const QString& url) const { return openUrlIn(item, url); }

QString NoteWords::quoteSpokenText(const QString& text, const QVariant& from) const {
  std::optional<std::string> source;
  // An absent source stays nullopt, while an empty text is passed on as a source that is present
  // but empty.
  if (from.isValid() && !from.isNull()) source = from.toString().toStdString();
  return QString::fromStdString(NoteBodySpeech::shared().quote(text.toStdString(), source));
}

QString NoteWords::quoteAttribution(const QString& from) const {
  return platform::fillPlaceholders(platform::localized("\u2014 %@", QStringLiteral("\u2014 %@")), {from});
}

QString NoteWords::momentText(const QVariant& moment) const {
  const QVariantMap fields = moment.toMap();
  // A value that doesn't convert to a map gives an empty one, so undefined, null or a plain number
  // ends here as "".
  if (fields.isEmpty()) return {};
  return noteMomentText(noteBodyMomentOf(fields));
}

QString NoteWords::countdownSpokenText(double daysLeft, const QVariant& label) const {
  std::optional<std::string> lead;
  if (label.isValid() && !label.isNull()) lead = label.toString().toStdString();
  // Script numbers come as doubles; the cast drops a fraction towards zero, so 2.9 is spoken as 2
  // days.
  return QString::fromStdString(NoteBodySpeech::shared().countdown(static_cast<std::int32_t>(daysLeft), lead));
}

QFont NoteWords::italicFont(const QString& faceName, double points) const {
  QFont font = figtreeFont(faceName.toStdString(), points);
  font.setItalic(true);
  return font;
}

QFont NoteWords::struckFont(const QString& faceName, double points, bool struck) const {
  QFont font = figtreeFont(faceName.toStdString(), points);
  font.setStrikeOut(struck);
  return font;
}

}  // namespace vorla::app
