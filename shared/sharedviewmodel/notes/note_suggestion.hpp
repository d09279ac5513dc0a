#pragma once
// A suggested change to a family note as its row carries it: what the change is, the connector
// it came from, whether this device may apply it, and the note as it would read afterwards.

#include <boost/describe.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/values.hpp"
#include "platform/time/clock.hpp"
#include "shared/note/note_codec.hpp"
#include "shared/note/suggested_update_codec.hpp"
#include "shared/sharedviewmodel/notes/note_body.hpp"
#include "shared/sharedviewmodel/notes/note_row_lines.hpp"

namespace vorla::sharedviewmodel {

struct NoteSuggestionPreview {
  NoteBodyModel body;
  std::vector<NotePartRow> parts;
  // Never with a link.
  std::optional<NoteEventLine> event;

  bool operator==(const NoteSuggestionPreview&) const = default;
};
BOOST_DESCRIBE_STRUCT(NoteSuggestionPreview, (), (body, parts, event))

struct NoteSuggestion {
  // The suggested-update record's object id.
  std::string id;
  std::string change;
  // The record holds content this build does not read: never applied from here.
  bool isReadOnly = false;
  std::optional<std::string> sourceName;
  // None when the update was made against another revision of the note or is read-only.
  std::optional<NoteSuggestionPreview> preview;

  bool operator==(const NoteSuggestion&) const = default;
};
BOOST_DESCRIBE_STRUCT(NoteSuggestion, (), (id, change, isReadOnly, sourceName, preview))

// The suggestion of `update` for `note`. `connectorNames` maps a connector toolkit to its
// display name. The preview's times are read in the system's current zone, asked at each call.
NoteSuggestion noteSuggestion(const note::SuggestedUpdateRecord& update, const note::NoteRecord& note,
                              platform::Instant now, const NoteBodyReader& bodies,
                              const std::map<std::string, std::string>& connectorNames);

}  // namespace vorla::sharedviewmodel
