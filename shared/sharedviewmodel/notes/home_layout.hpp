#pragma once
// The home feed as sections: first the notes the assistant suggests, then the sections of the
// assistant's home document with the notes its note lines place, then every other note. While
// the user looks at the feed, a shown layout is refreshed in place so that nothing jumps. All
// functions are pure and may run on any thread.

#include <boost/describe.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/values.hpp"
#include "platform/text/regex.hpp"
#include "shared/note/home_records.hpp"
#include "shared/note/note_codec.hpp"
#include "shared/sharedviewmodel/notes/note_rows.hpp"

namespace vorla::sharedviewmodel {

// One section of the feed.
struct FeedSection {
  static constexpr std::string_view SUGGESTED_ID = "suggested";
  static constexpr std::string_view UNPLACED_ID = "unplaced";

  // SUGGESTED_ID, UNPLACED_ID, or "home-" and a number for a section of the home document.
  std::string id;
  // Plain text; home sections only.
  std::optional<std::string> heading;
  // The Markdown between the heading and the next one; home sections only.
  std::optional<std::string> intro;
  // In display order.
  std::vector<NoteRow> rows;
  // Opened by a level-3 heading.
  bool isSubsection = false;
  // Only on the unplaced section: it comes after at least one home section.
  bool followsHome = false;

  bool hasHeader() const { return heading.has_value() || intro.has_value(); }
  // The intro as it is read aloud.
  std::optional<std::string> introSpokenText() const;
  bool isSuggested() const { return id == SUGGESTED_ID; }
  bool isUnplaced() const { return id == UNPLACED_ID; }

  bool operator==(const FeedSection&) const = default;
  // "FeedSection(home-0, 2)": the id and the number of rows, never a text of the user's.
  std::string toText() const;
};
BOOST_DESCRIBE_STRUCT(FeedSection, (), (id, heading, intro, rows, isSubsection, followsHome))

// The layout the user is looking at.
struct ShownLayout {
  // The view model's layout epoch when the layout was made.
  std::int32_t epoch = 0;
  // The home record's revision it was made from; none without a home record.
  std::optional<std::int64_t> homeRevision;
  std::vector<FeedSection> sections;

  bool operator==(const ShownLayout&) const = default;
};
BOOST_DESCRIBE_STRUCT(ShownLayout, (), (epoch, homeRevision, sections))

// The home document format and the layouts made from it. One shared instance, compiled on
// first use and only read afterwards.
class HomeLayout {
 public:
  // Larger documents (in UTF-8 bytes) are not read.
  static constexpr std::size_t MAX_DOC_BYTES = 65536;
  // Three "#" open a subsection, two a section.
  static constexpr std::size_t SUBSECTION_LEVEL = 3;
  static constexpr std::string_view NOTE_TAG = "Note";
  static constexpr std::string_view NOTE_ID_ATTRIBUTE = "id";

  static const HomeLayout& instance();

  // Matched against a whole trimmed line: group 1 the run of "#", group 2 the heading text.
  const platform::Regex& headingPattern() const { return headingPattern_; }

  // Laid out afresh. `rows` in the order for the notes the document does not place; `moved`
  // maps a moved note's object id to its family copy's; `suggested` in display order.
  std::vector<FeedSection> sections(const std::optional<note::HomeDoc>& home, const std::vector<note::NoteRecord>& notes,
                                    const std::vector<NoteRow>& rows, const std::map<std::string, std::string>& moved,
                                    const std::vector<NoteRow>& suggested) const;

  // The shown sections with their rows refreshed, nothing moved: gone rows leave, new
  // suggested rows go last in their section, new other rows among the unplaced. `moved` maps
  // a moved note's row id to its family copy's row id.
  std::vector<FeedSection> held(const std::vector<FeedSection>& shown, const std::vector<NoteRow>& rows,
                                const std::map<std::string, std::string>& moved,
                                const std::vector<NoteRow>& suggested) const;

 private:
  HomeLayout();

  platform::Regex headingPattern_;
};

// The rows in feed order kept as shown: shown ids that still have a row keep their order, a
// new row follows the shown row before it in feed order (the front when none is). None shown:
// the feed order.
std::vector<NoteRow> arrangeFeed(const std::optional<std::vector<std::string>>& shown, const std::vector<NoteRow>& rows);

// Pinned before the others, new before the others within each; otherwise the given order.
std::vector<NoteRow> ruledFeedOrder(const std::vector<NoteRow>& rows);

}  // namespace vorla::sharedviewmodel
