#pragma once
// The lines of a note row that a suggested change previews too: one part of the checklist and
// the calendar event as one line. Immutable values; times are epoch milliseconds.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/values.hpp"

namespace vorla::sharedviewmodel {

// One part of a note's checklist as the rows show it.
struct NotePartRow {
  std::string id;
  std::string text;
  // From the part's `when`: none without one or when it does not read.
  std::optional<std::int64_t> atMillis;
  // `atMillis` is the start of a calendar day.
  bool isAllDay = false;
  bool isDone = false;
  // The part's question's options as the part holds them.
  std::optional<std::vector<std::string>> ask;
  std::optional<std::string> answer;

  bool isQuestion() const { return ask.has_value(); }
  bool operator==(const NotePartRow&) const = default;
};
BOOST_DESCRIBE_STRUCT(NotePartRow, (), (id, text, atMillis, isAllDay, isDone, ask, answer))

// The earlier times of an event that was moved.
struct NoteEventMove {
  std::int64_t startMillis = 0;
  std::optional<std::int64_t> endMillis;
  bool isAllDay = false;

  bool operator==(const NoteEventMove&) const = default;
};
BOOST_DESCRIBE_STRUCT(NoteEventMove, (), (startMillis, endMillis, isAllDay))

// A note's calendar event as one line.
struct NoteEventLine {
  std::int64_t startMillis = 0;
  std::optional<std::int64_t> endMillis;
  bool isAllDay = false;
  std::optional<std::string> calendarName;
  // None when the note's headline already says it.
  std::optional<std::string> title;
  std::optional<std::string> link;
  bool isCancelled = false;
  // Shown only until the event is over.
  std::optional<NoteEventMove> movedFrom;

  bool operator==(const NoteEventLine&) const = default;
};
BOOST_DESCRIBE_STRUCT(NoteEventLine, (),
                      (startMillis, endMillis, isAllDay, calendarName, title, link, isCancelled, movedFrom))

}  // namespace vorla::sharedviewmodel
