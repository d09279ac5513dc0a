/*
 * Reads the maps and lists QML holds back into the note body, part row and event structs. The
 * readers nest: a body reads its blocks, a block its moment, a list of rows each row, all through
 * a few helpers that turn absent or unreadable fields into a default or no value. Nothing here
 * reports an error, so a caller cannot tell a bad value from a missing one.
 */
#include "app/notes/note_qml_values.hpp"

#include <QJSValue>

#include <boost/describe/enum_from_string.hpp>

#include "app/notes/qt_values.hpp"

namespace vorla::app {
namespace {

using sharedviewmodel::NoteBodyBlock;
using sharedviewmodel::NoteBodyBlockKind;

// Goes through double because that is what a JavaScript number is; whole milliseconds stay exact
// up to 2^53, and a fraction is cut off, 1500.9 giving 1500. A present value that is no number
// gives none rather than 0, which would be a real moment in 1970.
std::optional<std::int64_t> optionalMillis(const QVariantMap& fields, const char* name) {
  const QVariant value = fields.value(QString::fromUtf8(name));
  if (!isPresent(value)) return std::nullopt;
  bool ok = false;
  const double millis = value.toDouble(&ok);
  if (!ok) return std::nullopt;
  return static_cast<std::int64_t>(millis);
}

// Upper-casing lets "paragraph" match the enumerator PARAGRAPH. An unknown kind falls back to a
// paragraph, so its text still has a place in the body.
NoteBodyBlockKind kindOf(const QVariant& value) {
  NoteBodyBlockKind kind = NoteBodyBlockKind::PARAGRAPH;
  const std::string name = value.toString().toUpper().toStdString();
  if (!boost::describe::enum_from_string(name.c_str(), kind)) return NoteBodyBlockKind::PARAGRAPH;
  return kind;
}

// A value that is no list gives an empty one, so callers can loop without checking.
QVariantList listOf(const QVariant& value) {
  const QVariant list = plain(value);
  if (list.canConvert<QVariantList>()) return list.toList();
  return {};
}

}  // namespace

// Gives none, not "", for an absent field, so optional fields stay optional on the way back.
std::optional<std::string> optionalTextOf(const QVariantMap& fields, const char* name) {
  const QVariant value = fields.value(QString::fromUtf8(name));
  if (!isPresent(value)) return std::nullopt;
  return value.toString().toStdString();
}

// Year, month and day read as 0 when missing; only epochMillis can be none.
sharedviewmodel::NoteBodyMoment noteBodyMomentOf(const QVariantMap& fields) {
  sharedviewmodel::NoteBodyMoment value;
  value.year = fields.value(QStringLiteral("year")).toInt();
  value.month = fields.value(QStringLiteral("month")).toInt();
  value.day = fields.value(QStringLiteral("day")).toInt();
  value.epochMillis = optionalMillis(fields, "epochMillis");
  return value;
}

NoteBodyBlock noteBodyBlockOf(const QVariant& value) {
  const QVariantMap fields = plain(value).toMap();
  NoteBodyBlock block;
  block.kind = kindOf(fields.value(QStringLiteral("kind")));
  block.text = fields.value(QStringLiteral("text")).toString().toStdString();
  block.isDetail = fields.value(QStringLiteral("isDetail")).toBool();
  const QVariantMap moment = plain(fields.value(QStringLiteral("moment"))).toMap();
  // An empty map means no moment; reading it anyway would give one with year, month and day 0.
  if (!moment.isEmpty()) block.moment = noteBodyMomentOf(moment);
  const QVariant daysLeft = fields.value(QStringLiteral("daysLeft"));
  // Presence is checked first, since toInt turns an absent value into 0, which is a valid count of
  // days.
  if (isPresent(daysLeft)) block.daysLeft = daysLeft.toInt();
  block.label = optionalTextOf(fields, "label");
  block.address = optionalTextOf(fields, "address");
  block.from = optionalTextOf(fields, "from");
  block.partId = optionalTextOf(fields, "partId");
  return block;
}

sharedviewmodel::NoteBodyModel noteBodyModelOf(const QVariant& value) {
  const QVariant body = plain(value);
  // A map is asked for its "blocks", while other values are taken as the list itself.
  const QVariant blocks = body.typeId() == QMetaType::QVariantMap ? body.toMap().value(QStringLiteral("blocks")) : body;
  std::vector<NoteBodyBlock> out;
  for (const QVariant& block : listOf(blocks)) out.push_back(noteBodyBlockOf(block));
  return sharedviewmodel::NoteBodyModel(std::move(out));
}

sharedviewmodel::NotePartRow notePartRowOf(const QVariant& value) {
  const QVariantMap fields = plain(value).toMap();
  sharedviewmodel::NotePartRow row;
  row.id = fields.value(QStringLiteral("id")).toString().toStdString();
  row.text = fields.value(QStringLiteral("text")).toString().toStdString();
  row.atMillis = optionalMillis(fields, "atMillis");
  row.isAllDay = fields.value(QStringLiteral("isAllDay")).toBool();
  row.isDone = fields.value(QStringLiteral("isDone")).toBool();
  const QVariant ask = fields.value(QStringLiteral("ask"));
  // An ask that is present but has no options becomes an empty list, not none, so the two cases
  // stay apart on the row.
  if (isPresent(ask)) {
    std::vector<std::string> options;
    for (const QVariant& option : listOf(ask)) options.push_back(option.toString().toStdString());
    row.ask = std::move(options);
  }
  row.answer = optionalTextOf(fields, "answer");
  return row;
}

// Each element gives a row, even an unreadable one, so count and order match the list.
std::vector<sharedviewmodel::NotePartRow> notePartRowsOf(const QVariant& value) {
  std::vector<sharedviewmodel::NotePartRow> rows;
  for (const QVariant& row : listOf(value)) rows.push_back(notePartRowOf(row));
  return rows;
}

sharedviewmodel::NoteEventLine noteEventLineOf(const QVariant& value) {
  const QVariantMap fields = plain(value).toMap();
  sharedviewmodel::NoteEventLine line;
  // The start is not optional in the struct: a missing one reads as 0, unlike the end, which
  // becomes none.
  line.startMillis = static_cast<std::int64_t>(fields.value(QStringLiteral("startMillis")).toDouble());
  line.endMillis = optionalMillis(fields, "endMillis");
  line.isAllDay = fields.value(QStringLiteral("isAllDay")).toBool();
  line.calendarName = optionalTextOf(fields, "calendarName");
  line.title = optionalTextOf(fields, "title");
  line.link = optionalTextOf(fields, "link");
  line.isCancelled = fields.value(QStringLiteral("isCancelled")).toBool();
  const QVariant moved = plain(fields.value(QStringLiteral("movedFrom")));
  if (isPresent(moved)) {
    const QVariantMap from = moved.toMap();
    line.movedFrom = sharedviewmodel::NoteEventMove{
        static_cast<std::int64_t>(from.value(QStringLiteral("startMillis")).toDouble()), optionalMillis(from, "endMillis"),
        from.value(QStringLiteral("isAllDay")).toBool()};
  }
  return line;
}

}  // namespace vorla::app
