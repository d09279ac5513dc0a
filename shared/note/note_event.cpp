/*
 * Turns an untyped JSON object into a NoteEvent, or into nothing. readPreserved finds the member
 * and hands it to `of`, which checks toolkit, id and start first and gives up at the first bad
 * one. The optional members then go through checks that answer none, so a bad one costs only
 * itself. No state is kept between calls.
 */
#include "shared/note/note_event.hpp"

#include "platform/json/readers.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/note/note_text_checks.hpp"

namespace vorla::note {

namespace {

using Json = model::codec::Json;

constexpr std::size_t kMaxIdChars = 128;
// Compared with size(), so this and the title limit count bytes, not characters: a title of 400
// three-byte characters has 1200 bytes and is left out.
constexpr std::size_t kMaxCalendarBytes = 256;
constexpr std::size_t kMaxTitleBytes = 1024;
constexpr std::size_t kMaxLinkChars = 2048;

std::optional<std::string> keptText(const Json& fields, std::string_view key, std::size_t maxBytes) {
  std::optional<std::string> text = platform::stringOrNull(fields, key);
  // Over-long text is dropped whole, never cut.
  if (text && !platform::isBlank(*text) && text->size() <= maxBytes) return text;
  return std::nullopt;
}

std::optional<std::string> keptLink(const Json& fields) {
  std::optional<std::string> link = platform::stringOrNull(fields, "link");
  // Printable ASCII only, so its characters are its bytes.
  if (link && link->starts_with("https://") && isPrintableIdentifier(*link, kMaxLinkChars)) return link;
  return std::nullopt;
}

std::optional<NoteEventTimes> earlierTimes(const Json& fields) {
  auto was = fields.find("was");
  if (was == fields.end() || !was->is_object()) return std::nullopt;
  std::optional<std::string> start = platform::stringOrNull(*was, "start");
  if (!start || !validWhen(*start)) return std::nullopt;
  // An absent end is fine, but one that is present and unacceptable discards the earlier times
  // altogether, unlike the event's own end, which is dropped alone.
  if (!was->contains("end")) return NoteEventTimes{*start, std::nullopt};
  std::optional<std::string> end = platform::stringOrNull(*was, "end");
  if (!end || !validEnd(*start, *end)) return std::nullopt;
  return NoteEventTimes{*start, *end};
}

}  // namespace

// "2025-03-09" has ten units; "2025-03-09T08:00" has sixteen.
bool NoteEventTimes::isAllDay() const { return platform::utf16Length(start) == 10; }

bool NoteEvent::isAllDay() const { return platform::utf16Length(start) == 10; }

std::optional<NoteEvent> NoteEvent::of(const Json& fields) {
  if (!fields.is_object()) return std::nullopt;
  std::optional<std::string> toolkit = platform::stringOrNull(fields, "toolkit");
  if (!toolkit || !isToolkitIdentifier(*toolkit)) return std::nullopt;
  std::optional<std::string> id = platform::stringOrNull(fields, "id");
  if (!id || !isPrintableIdentifier(*id, kMaxIdChars)) return std::nullopt;
  std::optional<std::string> start = platform::stringOrNull(fields, "start");
  if (!start || !validWhen(*start)) return std::nullopt;

  NoteEvent event;
  event.toolkit = std::move(*toolkit);
  event.id = std::move(*id);
  event.calendar = keptText(fields, "calendar", kMaxCalendarBytes);
  event.title = keptText(fields, "title", kMaxTitleBytes);
  if (std::optional<std::string> end = platform::stringOrNull(fields, "end"); end && validEnd(*start, *end)) {
    event.end = std::move(end);
  }
  event.link = keptLink(fields);
  event.was = earlierTimes(fields);
  auto cancelled = fields.find("cancelled");
  // Only a JSON true counts: the string "true" or the number 1 leaves the event standing.
  event.cancelled = cancelled != fields.end() && cancelled->is_boolean() && cancelled->get<bool>();
  // Moved last, because validEnd above still reads it.
  event.start = std::move(*start);
  return event;
}

std::optional<NoteEvent> NoteEvent::readPreserved(const Json& preserved) {
  if (!preserved.is_object()) return std::nullopt;
  auto member = preserved.find(KEY);
  if (member == preserved.end() || !member->is_object()) return std::nullopt;
  return of(*member);
}

}  // namespace vorla::note
