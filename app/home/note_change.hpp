#pragma once
// The two changes of an opened note that are asked about first (moving it to the family, which
// cannot be made private again, and archiving it), and what their alert shows: the title, the
// message by the movable chat count read when the alert is drawn, and the buttons, the
// confirming ones first and "Cancel" (the cancel role) last; no button is destructive.

#include <QString>

#include <vector>

#include "shared/sharedviewmodel/notes/note_rows.hpp"

namespace vorla::app {

struct NoteChange {
  enum class Kind { moveToFamily, letGo };
  Kind kind = Kind::moveToFamily;
  // The note the change is about, as it was when the control was used.
  sharedviewmodel::NoteRow note;
};

// What a button of the alert does.
enum class NoteChangeAnswer {
  moveWithChats,  // moveToFamily with the chats
  moveNoteOnly,   // moveToFamily without them
  archive,        // letGo
  cancel,         // nothing
};

struct NoteChangeButton {
  QString title;
  NoteChangeAnswer answer = NoteChangeAnswer::cancel;
  bool operator==(const NoteChangeButton&) const = default;
};

struct NoteChangeAlert {
  QString title;
  QString message;
  std::vector<NoteChangeButton> buttons;
};

// The alert of a change of `kind` over a detail with `movableChats` movable chats (0 for none).
// The chats button reads "Move note and its N chat(s)" for the count.
NoteChangeAlert noteChangeAlert(NoteChange::Kind kind, int movableChats);

// "moveToFamily" or "letGo", and back (anything else: none).
QString noteChangeKindName(NoteChange::Kind kind);
bool noteChangeKindNamed(const QString& name, NoteChange::Kind* kind);
QString noteChangeAnswerName(NoteChangeAnswer answer);
bool noteChangeAnswerNamed(const QString& name, NoteChangeAnswer* answer);

}  // namespace vorla::app
