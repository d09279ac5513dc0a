/*
 * Builds what a family note's row shows about a suggested change. The identifying fields are
 * filled in each time, and the preview is added when the update still fits the note. The preview
 * runs the proposed payload through partRows and noteEventLine, as the note's own row does.
 */
#include "shared/sharedviewmodel/notes/note_suggestion.hpp"

#include "platform/time/time_zone.hpp"
#include "shared/sharedviewmodel/notes/connector_names.hpp"
#include "shared/sharedviewmodel/notes/note_rows.hpp"

namespace vorla::sharedviewmodel {

namespace {

// The event after the change: the update's own when it reads, else the note's current one.
std::optional<note::NoteEvent> suggestedEvent(const note::SuggestedUpdatePayload& payload,
                                              const note::NoteRecord& note) {
  if (payload.previewEvent) {
    if (auto event = note::NoteEvent::of(*payload.previewEvent)) return event;
  }
  return note.event();
}

}  // namespace

NoteSuggestion noteSuggestion(const note::SuggestedUpdateRecord& update, const note::NoteRecord& note,
                              platform::Instant now, const NoteBodyReader& bodies,
                              const std::map<std::string, std::string>& connectorNames) {
  const note::SuggestedUpdatePayload& payload = update.payload;
  NoteSuggestion suggestion;
  suggestion.id = update.objectId;
  suggestion.change = payload.change;
  suggestion.isReadOnly = update.excludedContent;
  suggestion.sourceName = connectorSourceName(payload.sources, connectorNames);
  // With the note at revision 8 and an update based on 7, the result keeps its id, change and
  // source name but has no preview.
  if (note.revision != payload.baseRevision || update.excludedContent) return suggestion;

  // Read once, so the parts and the event line share one zone.
  const platform::TimeZone zone = platform::currentTimeZone();
  NoteSuggestionPreview preview;
  preview.body = bodies.read(payload.preview, note::NoteSize::FULL);
  preview.parts = partRows(payload.preview.parts, zone);
  if (auto event = suggestedEvent(payload, note)) {
    // Must precede noteEventLine, which copies the link into the line.
    event->link.reset();
    preview.event = noteEventLine(*event, payload.preview.text, now, zone);
  }
  suggestion.preview = std::move(preview);
  return suggestion;
}

}  // namespace vorla::sharedviewmodel
