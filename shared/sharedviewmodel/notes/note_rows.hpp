#pragma once
// Every note as the notes screens show it: a row with its card face, its checklist and its
// calendar event line, and the pure functions that make them from a stored note. The time zone
// and the current instant are always arguments.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/values.hpp"
#include "platform/time/clock.hpp"
#include "platform/time/time_zone.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/note/note_codec.hpp"
#include "shared/note/note_event.hpp"
#include "shared/note/note_payload.hpp"
#include "shared/sharedviewmodel/notes/note_body.hpp"
#include "shared/sharedviewmodel/notes/note_row_lines.hpp"
#include "shared/sharedviewmodel/notes/note_suggestion.hpp"

namespace vorla::sharedviewmodel {

// The card face of a note.
struct NoteCoverFace {
  // The written cover, or the default one. Prints as "NoteCover(REDACTED)".
  note::NoteCover cover;
  std::optional<std::int64_t> atMillis;
  bool isAllDay = false;
  // The text of the first open part.
  std::optional<std::string> nextStep;
  // The payload holds a cover written by the assistant.
  bool isWritten = false;
  // `atMillis` is the start of the note's calendar event.
  bool isEvent = false;

  // A written cover's headline; otherwise the first line of the headline, trimmed.
  std::string cardHeadline() const;
  // Written: the next step, else the cover's detail. Otherwise the headline after its first
  // line feed, trimmed, or the next step when that is empty.
  std::optional<std::string> cardLine() const;

  bool operator==(const NoteCoverFace&) const = default;
};
BOOST_DESCRIBE_STRUCT(NoteCoverFace, (), (cover, atMillis, isAllDay, nextStep, isWritten, isEvent))

// One note as the feed and the detail screen show it.
struct NoteRow {
  std::string spaceId;
  std::string objectId;
  std::string text;
  bool isFamily = false;
  bool isPinned = false;
  // Changed since this device last marked it seen.
  bool isNew = false;
  std::optional<std::int64_t> wakeAtMillis;
  note::NoteSize size = note::NoteSize::COMPACT;
  NoteBodyModel body;
  // In display order.
  std::vector<NotePartRow> parts;
  NoteCoverFace face;
  bool isSuggested = false;
  // The record holds content this build cannot represent: never rewritten.
  bool isReadOnly = false;
  std::optional<NoteSuggestion> suggestion;
  // For a suggested note, the display name of the connector it came from.
  std::optional<std::string> sourceName;
  std::optional<NoteEventLine> event;

  // spaceId + "/" + objectId.
  std::string id() const { return spaceId + "/" + objectId; }
  bool isFull() const { return size == note::NoteSize::FULL; }
  // The first three open parts, in list order.
  std::vector<NotePartRow> nextParts() const;
  // The open parts beyond nextParts().
  std::size_t moreOpenParts() const;

  bool operator==(const NoteRow&) const = default;
};
BOOST_DESCRIBE_STRUCT(NoteRow, (),
                      (spaceId, objectId, text, isFamily, isPinned, isNew, wakeAtMillis, size, body, parts, face,
                       isSuggested, isReadOnly, suggestion, sourceName, event))

// A stored note time in epoch milliseconds: a text of ten characters is a calendar date, read
// at the start of that day in `zone`; any other text an instant with a UTC offset or "Z".
// Saturating; none for a text that does not read.
std::optional<std::int64_t> noteTimeMillis(std::string_view text, const platform::TimeZone& zone);

// The parts let go dropped, the rest stably sorted: open before done, timed before untimed,
// earlier before later.
std::vector<NotePartRow> partRows(const std::vector<note::NotePart>& parts, const platform::TimeZone& zone);

// `objectId` seeds the default colour; `parts` are partRows of the same payload.
NoteCoverFace coverFace(std::string_view objectId, const note::NotePayload& payload,
                        const std::vector<NotePartRow>& parts, const std::optional<note::NoteEvent>& event,
                        const platform::TimeZone& zone);

// None when the event's start does not read. `headline` is the cardHeadline of the note's face.
std::optional<NoteEventLine> noteEventLine(const note::NoteEvent& event, std::string_view headline,
                                           platform::Instant now, const platform::TimeZone& zone);

// The record's space and object id.
flowcoordinator::NoteKey key(const note::NoteRecord& record);

}  // namespace vorla::sharedviewmodel
