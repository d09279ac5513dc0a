#pragma once
// Reads a note's page: Markdown lines among which whole lines may be tags that place one of
// the note's parts, show a date chip, a countdown, a place or a quotation. A note without a
// usable page goes to the fallback reader.

#include <boost/describe.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/time/clock.hpp"
#include "platform/time/time_zone.hpp"
#include "shared/sharedviewmodel/notes/note_body.hpp"

namespace vorla::sharedviewmodel {

// One tag line: `words` is none for the self-closing form, else the text between the opening
// and closing tags, trimmed (possibly "").
struct PageTag {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::optional<std::string> words;

  // The tag a whole line holds; none for a line that is not one tag, whose closing name
  // differs from its name, or that repeats an attribute.
  static std::optional<PageTag> parse(std::string_view line);

  bool operator==(const PageTag&) const = default;
};
BOOST_DESCRIBE_STRUCT(PageTag, (), (name, attributes, words))

class PageNoteBody final : public NoteBodyReader {
 public:
  // Larger pages (in UTF-8 bytes) are read as plain text before any expression looks at them.
  static constexpr std::size_t MAX_PAGE_BYTES = 65536;

  using TimeZoneSource = std::function<platform::TimeZone()>;

  // The system clock, the system's zone read on every read, and the plain reader.
  PageNoteBody();
  // `timeZone` is asked once per read.
  PageNoteBody(std::shared_ptr<const platform::WallClock> clock, TimeZoneSource timeZone,
               std::shared_ptr<const NoteBodyReader> fallback);

  NoteBodyModel read(const note::NotePayload& payload, note::NoteSize size) const override;

 private:
  std::shared_ptr<const platform::WallClock> clock_;
  TimeZoneSource timeZone_;
  std::shared_ptr<const NoteBodyReader> fallback_;
};

}  // namespace vorla::sharedviewmodel
