/*
 * Builds the wording and buttons of the alert shown before a note is moved or archived, and turns
 * kinds and answers into names and back. A kind and a chat count go in and a filled value comes
 * out; nothing is kept between calls. NoteFocus hands the names out with the buttons and later
 * parses the one that comes back to choose its call.
 */
#include "app/home/note_change.hpp"

#include "platform/qt/localized.hpp"
#include "platform/qt/localized_plural.hpp"

namespace vorla::app {
namespace {

QString text(const char* key) { return platform::localized(key, QString::fromUtf8(key)); }

}  // namespace

NoteChangeAlert noteChangeAlert(NoteChange::Kind kind, int movableChats) {
  const NoteChangeButton cancel{text("Cancel"), NoteChangeAnswer::cancel};
  if (kind == NoteChange::Kind::letGo) {
    return {text("Archive this note?"),
            text("It moves to the archive at the foot of home, and you can bring it back any time."),
            {{text("Archive"), NoteChangeAnswer::archive}, cancel}};
  }
  // With no chats to move, the alert offers just the note move and Cancel. A count of 2 goes on to
  // the three-button alert below.
  if (movableChats <= 0) {
    return {text("Move this note to your family?"),
            text("Your family will see it, and you can\u2019t make it private again."),
            {{text("Move to family"), NoteChangeAnswer::moveNoteOnly}, cancel}};
  }
  platform::PluralForms forms;
  forms.one = QStringLiteral("Move note and its %lld chat");
  forms.other = QStringLiteral("Move note and its %lld chats");
  return {text("Move this note to your family?"),
          text("Your family will see it, and you can\u2019t make it private again. Moving its chats shows your "
               "family every message in them."),
          {{platform::localizedPlural("Move note and its ^[%lld chat](inflect: true)", movableChats, forms),
            NoteChangeAnswer::moveWithChats},
           {text("Move note only"), NoteChangeAnswer::moveNoteOnly},
           cancel}};
}

QString noteChangeKindName(NoteChange::Kind kind) {
  return kind == NoteChange::Kind::letGo ? QStringLiteral("letGo") : QStringLiteral("moveToFamily");
}

// `kind` must not be null. It is written on an exact, case-sensitive match alone, so after false
// the caller's value is unchanged.
bool noteChangeKindNamed(const QString& name, NoteChange::Kind* kind) {
  if (name == QLatin1String("moveToFamily")) {
    *kind = NoteChange::Kind::moveToFamily;
    return true;
  }
  if (name == QLatin1String("letGo")) {
    *kind = NoteChange::Kind::letGo;
    return true;
  }
  return false;
}

QString noteChangeAnswerName(NoteChangeAnswer answer) {
  switch (answer) {
    case NoteChangeAnswer::moveWithChats:
      return QStringLiteral("moveWithChats");
    case NoteChangeAnswer::moveNoteOnly:
      return QStringLiteral("moveNoteOnly");
    case NoteChangeAnswer::archive:
      return QStringLiteral("archive");
    case NoteChangeAnswer::cancel:
      // Leaves the switch for the shared return, which also names a value outside the enumerators.
      break;
  }
  return QStringLiteral("cancel");
}

bool noteChangeAnswerNamed(const QString& name, NoteChangeAnswer* answer) {
  // Compares against the names made above, so the two directions agree. An answer left out of this
  // list would not be parsed.
  for (const NoteChangeAnswer each : {NoteChangeAnswer::moveWithChats, NoteChangeAnswer::moveNoteOnly,
                                      NoteChangeAnswer::archive, NoteChangeAnswer::cancel}) {
    if (noteChangeAnswerName(each) == name) {
      *answer = each;
      return true;
    }
  }
  return false;
}

}  // namespace vorla::app
