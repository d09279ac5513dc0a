#pragma once
// The calendar event a note is about, as found in a connected account. It travels as the
// preserved member "event" of a note record and inside suggested updates; this build only reads it.

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/values.hpp"
#include "shared/model/codec/json_config.hpp"

namespace vorla::note {

// The event's start and end before it was moved.
struct NoteEventTimes {
  std::string start;
  std::optional<std::string> end;

  // A start of exactly ten characters is a calendar date.
  bool isAllDay() const;

  bool operator==(const NoteEventTimes&) const = default;
};
BOOST_DESCRIBE_STRUCT(NoteEventTimes, (), (start, end))

struct NoteEvent {
  using IsSecret = void;

  // The preserved member of a note record that holds the event.
  static constexpr std::string_view KEY = "event";

  std::string toolkit;
  std::string id;
  std::string start;
  std::optional<std::string> calendar;
  std::optional<std::string> title;
  std::optional<std::string> end;
  std::optional<std::string> link;
  std::optional<NoteEventTimes> was;
  bool cancelled = false;

  // The event an object describes, or none when its toolkit, id or start is unacceptable; an
  // unacceptable optional member is left out. Never fails.
  static std::optional<NoteEvent> of(const model::codec::Json& fields);
  // `of` of the member KEY when it is an object; none otherwise. Never fails.
  static std::optional<NoteEvent> readPreserved(const model::codec::Json& preserved);

  bool isAllDay() const;

  bool operator==(const NoteEvent&) const = default;
};

}  // namespace vorla::note
