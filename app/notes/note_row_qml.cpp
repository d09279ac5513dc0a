/*
 * Converts note rows and note details to QML maps and back, and reads proposal cards and chat list
 * items from QML. Writing puts derived values beside the stored ones so that QML need not compute
 * them; reading takes the stored fields and leaves the derived ones to the structs. Both
 * directions must use the same field names, since a misspelt key simply reads as its default.
 * Bodies, parts and events go through the readers in note_qml_values.
 */
#include "app/notes/note_row_qml.hpp"

#include <QJSValue>
#include <QStringList>

#include <boost/describe/enum_from_string.hpp>

#include "app/notes/note_qml_values.hpp"
#include "app/notes/note_sticky_rules.hpp"
#include "app/notes/qt_values.hpp"
#include "platform/qt/to_qml.hpp"

namespace vorla::app {
namespace {

using sharedviewmodel::NoteRow;

// A value that is no map gives an empty one, so reads of nested fields end in defaults instead of
// needing a check at each level.
QVariantMap mapOf(const QVariant& value) { return plain(value).toMap(); }

// Absent fields give ""; optionalTextOf is the one to use where absent and empty must differ.
std::string textOf(const QVariantMap& fields, const char* name) {
  return fields.value(QString::fromUtf8(name)).toString().toStdString();
}
bool flagOf(const QVariantMap& fields, const char* name) { return fields.value(QString::fromUtf8(name)).toBool(); }

// None for a value that is absent or no number, so a note without a date does not read as one at
// 0.
std::optional<std::int64_t> millisOf(const QVariantMap& fields, const char* name) {
  const QVariant value = plain(fields.value(QString::fromUtf8(name)));
  if (!isPresent(value)) return std::nullopt;
  bool ok = false;
  const double millis = value.toDouble(&ok);
  if (!ok) return std::nullopt;
  return static_cast<std::int64_t>(millis);
}

// A missing text is written as an explicit null, so the key is still in the map and QML can
// compare it with null.
QVariant optionalText(const std::optional<std::string>& value) {
  return value ? QVariant(text(*value)) : QVariant::fromValue(nullptr);
}

QVariant bodyQml(const sharedviewmodel::NoteBodyModel& body) { return platform::toQml(body.blocks()); }

// Mirrored by suggestionOf: a field added to one must be added to the other, or it is lost on the
// way through QML.
QVariant suggestionQml(const std::optional<sharedviewmodel::NoteSuggestion>& suggestion) {
  if (!suggestion) return QVariant::fromValue(nullptr);
  QVariantMap map{{QStringLiteral("id"), text(suggestion->id)},
                  {QStringLiteral("change"), text(suggestion->change)},
                  {QStringLiteral("isReadOnly"), suggestion->isReadOnly},
                  {QStringLiteral("sourceName"), optionalText(suggestion->sourceName)},
                  {QStringLiteral("preview"), QVariant::fromValue(nullptr)}};
  // The map starts with a null preview, which insert replaces; the key is there in both cases.
  if (suggestion->preview) {
    map.insert(QStringLiteral("preview"),
               QVariantMap{{QStringLiteral("body"), bodyQml(suggestion->preview->body)},
                           {QStringLiteral("parts"), platform::toQml(suggestion->preview->parts)},
                           {QStringLiteral("event"), platform::toQml(suggestion->preview->event)}});
  }
  return map;
}

// Suggestion, preview and the preview's event are each checked for presence on their own, so a
// suggestion without a preview, or a preview without an event, comes back the same way.
std::optional<sharedviewmodel::NoteSuggestion> suggestionOf(const QVariant& value) {
  const QVariant present = plain(value);
  if (!isPresent(present)) return std::nullopt;
  const QVariantMap fields = present.toMap();
  sharedviewmodel::NoteSuggestion suggestion;
  suggestion.id = textOf(fields, "id");
  suggestion.change = textOf(fields, "change");
  suggestion.isReadOnly = flagOf(fields, "isReadOnly");
  suggestion.sourceName = optionalTextOf(fields, "sourceName");
  const QVariant preview = plain(fields.value(QStringLiteral("preview")));
  if (isPresent(preview)) {
    const QVariantMap previewFields = preview.toMap();
    sharedviewmodel::NoteSuggestionPreview read;
    read.body = noteBodyModelOf(previewFields.value(QStringLiteral("body")));
    read.parts = notePartRowsOf(previewFields.value(QStringLiteral("parts")));
    const QVariant event = plain(previewFields.value(QStringLiteral("event")));
    if (isPresent(event)) read.event = noteEventLineOf(event);
    suggestion.preview = std::move(read);
  }
  return suggestion;
}

// PURPLE is written as "purple". A value that matches no enumerator also gets that name, so the
// result is never empty.
std::string colorName(note::NoteCoverColor color) {
  const char* name = boost::describe::enum_to_string(color, "PURPLE");
  return QString::fromLatin1(name).toLower().toStdString();
}

// Matches without regard to case by upper-casing the name first. On false nothing was matched, and
// the caller has to supply the value itself.
template <class E>
bool enumNamed(const QVariant& value, E& out) {
  const std::string name = value.toString().toUpper().toStdString();
  return boost::describe::enum_from_string(name.c_str(), out);
}

}  // namespace

// The id, cardHeadline, cardLine, nextParts and moreOpenParts are computed by the row at this
// moment. They are a snapshot: changing the parts in the resulting map does not update them.
QVariantMap noteRowQml(const NoteRow& row) {
  const sharedviewmodel::NoteCoverFace& face = row.face;
  const QVariantMap cover{{QStringLiteral("emoji"), text(face.cover.emoji)},
                          {QStringLiteral("headline"), text(face.cover.headline)},
                          {QStringLiteral("detail"), optionalText(face.cover.detail)},
                          {QStringLiteral("color"), text(colorName(face.cover.color))}};
  const QVariantMap faceMap{{QStringLiteral("cover"), cover},
                            {QStringLiteral("atMillis"), platform::toQml(face.atMillis)},
                            {QStringLiteral("isAllDay"), face.isAllDay},
                            {QStringLiteral("isEvent"), face.isEvent},
                            {QStringLiteral("isWritten"), face.isWritten},
                            {QStringLiteral("nextStep"), optionalText(face.nextStep)},
                            {QStringLiteral("cardHeadline"), text(face.cardHeadline())},
                            {QStringLiteral("cardLine"), optionalText(face.cardLine())}};
  return {{QStringLiteral("id"), text(row.id())},
          {QStringLiteral("spaceId"), text(row.spaceId)},
          {QStringLiteral("objectId"), text(row.objectId)},
          {QStringLiteral("isFamily"), row.isFamily},
          {QStringLiteral("isPinned"), row.isPinned},
          {QStringLiteral("isNew"), row.isNew},
          {QStringLiteral("isSuggested"), row.isSuggested},
          {QStringLiteral("isReadOnly"), row.isReadOnly},
          {QStringLiteral("sourceName"), optionalText(row.sourceName)},
          {QStringLiteral("face"), faceMap},
          {QStringLiteral("parts"), platform::toQml(row.parts)},
          {QStringLiteral("nextParts"), platform::toQml(row.nextParts())},
          {QStringLiteral("moreOpenParts"), static_cast<qint64>(row.moreOpenParts())},
          {QStringLiteral("body"), bodyQml(row.body)},
          {QStringLiteral("event"), platform::toQml(row.event)},
          {QStringLiteral("suggestion"), suggestionQml(row.suggestion)}};
}

NoteRow noteRowOf(const QVariant& value) {
  const QVariantMap fields = mapOf(value);
  NoteRow row;
  row.spaceId = textOf(fields, "spaceId");
  row.objectId = textOf(fields, "objectId");
  // The id is taken apart only when both fields are missing; one of them alone, even if empty,
  // turns this off. The cut is at the first slash: "a/b/c" gives space "a" and object "b/c", while
  // "n1" without a slash gives an empty space and object "n1".
  if (!fields.contains(QStringLiteral("spaceId")) && !fields.contains(QStringLiteral("objectId"))) {
    const QString id = fields.value(QStringLiteral("id")).toString();
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    row.spaceId = (slash < 0 ? QString() : id.left(slash)).toStdString();
    row.objectId = (slash < 0 ? id : id.mid(slash + 1)).toStdString();
  }
  row.isFamily = flagOf(fields, "isFamily");
  row.isPinned = flagOf(fields, "isPinned");
  row.isNew = flagOf(fields, "isNew");
  row.isSuggested = flagOf(fields, "isSuggested");
  row.isReadOnly = flagOf(fields, "isReadOnly");
  row.sourceName = optionalTextOf(fields, "sourceName");
  row.parts = notePartRowsOf(fields.value(QStringLiteral("parts")));
  row.body = noteBodyModelOf(fields.value(QStringLiteral("body")));
  const QVariant event = plain(fields.value(QStringLiteral("event")));
  // Left unset when absent; an event read from nothing would look like a real one starting at 0.
  if (isPresent(event)) row.event = noteEventLineOf(event);
  row.suggestion = suggestionOf(fields.value(QStringLiteral("suggestion")));

  // Face and cover are nested maps. If either is missing its reads go to an empty map, giving
  // empty texts, false flags and no date.
  const QVariantMap face = mapOf(fields.value(QStringLiteral("face")));
  const QVariantMap cover = mapOf(face.value(QStringLiteral("cover")));
  row.face.cover.emoji = textOf(cover, "emoji");
  row.face.cover.headline = textOf(cover, "headline");
  row.face.cover.detail = optionalTextOf(cover, "detail");
  row.face.cover.color = noteCoverColorNamed(textOf(cover, "color"));
  row.face.atMillis = millisOf(face, "atMillis");
  row.face.isAllDay = flagOf(face, "isAllDay");
  row.face.isEvent = flagOf(face, "isEvent");
  row.face.isWritten = flagOf(face, "isWritten");
  row.face.nextStep = optionalTextOf(face, "nextStep");
  return row;
}

// The detail has a body of its own beside the one inside its note; both are written and read back
// separately, so neither stands in for the other.
QVariantMap noteDetailQml(const sharedviewmodel::NoteDetail& detail) {
  return {{QStringLiteral("note"), noteRowQml(detail.note)}, {QStringLiteral("body"), bodyQml(detail.body)}};
}

sharedviewmodel::NoteDetail noteDetailOf(const QVariant& value) {
  const QVariantMap fields = mapOf(value);
  sharedviewmodel::NoteDetail detail;
  detail.note = noteRowOf(fields.value(QStringLiteral("note")));
  detail.body = noteBodyModelOf(fields.value(QStringLiteral("body")));
  return detail;
}

sharedviewmodel::ProposalCard proposalCardOf(const QVariant& value) {
  const QVariantMap fields = mapOf(value);
  sharedviewmodel::ProposalCard card;
  card.id = textOf(fields, "id");
  card.connectorId = textOf(fields, "connectorId");
  card.connectorName = textOf(fields, "connectorName");
  card.actionName = textOf(fields, "actionName");
  card.summary = textOf(fields, "summary");
  // Arguments are a list of label and value pairs, not a map, so their order and repeated labels
  // are kept.
  for (const QVariant& argument : plain(fields.value(QStringLiteral("arguments"))).toList()) {
    const QVariantMap pair = mapOf(argument);
    card.arguments.push_back({textOf(pair, "label"), textOf(pair, "value")});
  }
  // An unknown or missing status reads as awaiting a decision.
  if (!enumNamed(fields.value(QStringLiteral("status")), card.status)) {
    card.status = sharedviewmodel::ProposalCardStatus::AWAITING;
  }
  const QVariant failure = plain(fields.value(QStringLiteral("failure")));
  if (isPresent(failure)) {
    note::ActionProposalFailure read = note::ActionProposalFailure::OTHER;
    // The text is tried as an enumerator name first, then as a wire name. A failure that is
    // present therefore always sets the field, and none is left for a card that did not fail.
    card.failure = enumNamed(failure, read) ? read : note::actionProposalFailureOfWire(failure.toString().toStdString());
  }
  card.isDeciding = flagOf(fields, "isDeciding");
  return card;
}

// Fills only these four fields; the rest of the item keeps its defaults.
model::ChatListItem chatListItemOf(const QVariant& value) {
  const QVariantMap fields = mapOf(value);
  model::ChatListItem chat;
  chat.id = textOf(fields, "id");
  chat.name = textOf(fields, "name");
  chat.isShared = flagOf(fields, "isShared");
  chat.isAwaitingMyReview = flagOf(fields, "isAwaitingMyReview");
  return chat;
}

}  // namespace vorla::app
