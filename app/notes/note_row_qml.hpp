#pragma once
// The notes view model's records as the sticky, the expanded note and the waiting views hold
// them in QML, and back. A note row is a map of its fields plus what the views read of it
// ready-made: "id", "nextParts", "moreOpenParts", the face's "cardHeadline" and "cardLine", the
// body as its list of blocks and the cover's colour by name. Its cover is the note's own text:
// it goes to the screen on purpose here, nowhere else. Read back, an absent or unreadable field
// is the plainest value (an empty text, false, none).
//
//   { id, spaceId, objectId, isFamily, isPinned, isNew, isSuggested, isReadOnly, sourceName,
//     face: { cover: { emoji, headline, detail, color }, atMillis, isAllDay, isEvent, isWritten,
//             nextStep, cardHeadline, cardLine },
//     parts, nextParts, moreOpenParts, body, event,
//     suggestion: { id, change, isReadOnly, sourceName, preview: { body, parts, event } } }

#include <QVariant>
#include <QVariantMap>

#include "shared/model/chat_message.hpp"
#include "shared/sharedviewmodel/notes/note_rows.hpp"
#include "shared/sharedviewmodel/notes/notes_ui_state.hpp"
#include "shared/sharedviewmodel/notes/proposal_cards.hpp"

namespace vorla::app {

QVariantMap noteRowQml(const sharedviewmodel::NoteRow& row);
// "id" stands for "spaceId" and "objectId" when they are absent (split at its first "/").
sharedviewmodel::NoteRow noteRowOf(const QVariant& value);

// { note, body }.
QVariantMap noteDetailQml(const sharedviewmodel::NoteDetail& detail);
sharedviewmodel::NoteDetail noteDetailOf(const QVariant& value);

// A proposal card's map (toQml's); its "status" and "failure" by name in either case, the
// failure also by its wire code ("rate_limited").
sharedviewmodel::ProposalCard proposalCardOf(const QVariant& value);
model::ChatListItem chatListItemOf(const QVariant& value);

}  // namespace vorla::app
