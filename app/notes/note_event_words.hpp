#pragma once
// A note's calendar event in words: the line (what, when, on which calendar), the moved line,
// and the https address the line opens.

#include <QString>

#include <optional>

#include "app/notes/note_dates.hpp"
#include "shared/sharedviewmodel/notes/note_row_lines.hpp"

namespace vorla::app {

// "<title>, <when>" or the capitalized when alone; "<title or This event> was cancelled" for a
// cancelled event; then ", on the <name> calendar" (", on <name>" when the name already ends in
// the word "calendar"), unless the calendar's name is blank. Never empty.
QString eventLineText(const sharedviewmodel::NoteEventLine& line, const NoteDateStyle& style = {});
// "Moved from <old time> to <new time>" within one day between timed starts, else "Moved from
// <old when>"; none when not moved or cancelled.
std::optional<QString> eventMovedText(const sharedviewmodel::NoteEventLine& line, const NoteDateStyle& style = {});
// The event's link when it is an https address (scheme in any case); else none.
std::optional<QString> eventLinkURL(const sharedviewmodel::NoteEventLine& line);

}  // namespace vorla::app
