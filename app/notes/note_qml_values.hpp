#pragma once
// The note body's values as QML holds them and back: a block is a map of its fields (the kind
// by name, "paragraph" or "PARAGRAPH" alike, absent fields undefined or null), a body a list of
// blocks, a part row a map of its fields. What the shared core hands over goes to QML through
// platform::toQml; these read it back, and anything unreadable becomes the plainest value
// (a paragraph, an empty part).

#include <QVariant>

#include <optional>
#include <string>
#include <vector>

#include "shared/sharedviewmodel/notes/note_body.hpp"
#include "shared/sharedviewmodel/notes/note_row_lines.hpp"

namespace vorla::app {

std::optional<std::string> optionalTextOf(const QVariantMap& fields, const char* name);
sharedviewmodel::NoteBodyMoment noteBodyMomentOf(const QVariantMap& fields);
sharedviewmodel::NoteBodyBlock noteBodyBlockOf(const QVariant& value);
// A list of blocks (or a map with "blocks") as the body's model.
sharedviewmodel::NoteBodyModel noteBodyModelOf(const QVariant& value);
sharedviewmodel::NotePartRow notePartRowOf(const QVariant& value);
std::vector<sharedviewmodel::NotePartRow> notePartRowsOf(const QVariant& value);
// {startMillis, endMillis, isAllDay, calendarName, title, link, isCancelled, movedFrom:
// {startMillis, endMillis, isAllDay}}, absent fields none.
sharedviewmodel::NoteEventLine noteEventLineOf(const QVariant& value);

}  // namespace vorla::app
