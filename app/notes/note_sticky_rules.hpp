#pragma once
// The rules of a note's sticky on the home: what its middle shows, its line limits, its when
// line and spoken description; the grid's column count and how the arrow keys walk it; the
// paper of each note colour. Pure functions, main thread or not.

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/designkit/design_colors.hpp"
#include "app/notes/note_dates.hpp"
#include "shared/note/note_payload.hpp"
#include "shared/sharedviewmodel/notes/note_rows.hpp"

namespace vorla::app {

using sharedviewmodel::NoteBodyModel;
using sharedviewmodel::NoteCoverFace;
using sharedviewmodel::NotePartRow;
using sharedviewmodel::NoteRow;

// The desktop has no dynamic type: its two largest text sizes (1.45 and 1.6) stand for the
// accessibility sizes, where line limits lift and the grid has one column.
bool isAccessibilityTextSize(double scale);

// --- The sticky ------------------------------------------------------------------------------

// The one element between the headline and the when line.
enum class StickyMiddle { UPDATE_CHIP, PARTS, DETAIL, NOTHING };
StickyMiddle stickyMiddle(const NoteRow& note);

// The line limit of the headline and the detail: 2, or 0 (none) at accessibility sizes.
int stickyTextLineLimit(double scale);
// The line limit of each next part's text in a list of `partCount` given `lineLimit` (0: none):
// none without a limit, one line for two or more parts, else the limit.
int stickyPartLineLimit(std::size_t partCount, int lineLimit);
// "+%d more" for one or more further open parts; "" for none.
QString stickyMoreText(std::size_t moreOpenParts);
// The when line's text: the day label of the face's time, with the time unless all-day; none
// without a time.
std::optional<QString> stickyWhenText(const NoteCoverFace& face, const NoteDateStyle& style = {});
// "ic_calendar" for an event, else "ic_clock".
QString stickyWhenIcon(bool isEvent);
// "ic_quibs" for a family note, else "ic_quib".
QString stickyAudienceIcon(bool isFamily);

// What a screen reader says for the sticky, on one line: the parts below, each on one line (its
// line breaks made one space), empty ones dropped, joined by ", ". "Suggestion from your %@"
// (suggested notes), the headline, what comes next ("Update waiting"; "Next: a, b, c" then
// "%d more"; or the detail), the day label (after "Calendar event, " for an event), "Family" or
// "Private", "Pinned", "New".
QString noteStickyAccessibilityText(const NoteRow& note, const NoteDateStyle& style = {});

// --- The grid --------------------------------------------------------------------------------

// 1 at accessibility sizes; else 3 when (width + 12) / 272, truncated, is at least 3, else 2.
int stickyColumnCount(double width, bool accessibilitySize);

enum class StickyArrowKey { LEFT, RIGHT, UP, DOWN };

// The edge an arrow key crossed: up and down carry the focused sticky's column.
struct StickyGridExit {
  enum class Edge { UP, DOWN, BACK, FORWARD };
  Edge edge = Edge::FORWARD;
  int column = 0;

  bool operator==(const StickyGridExit&) const = default;
};

// What an arrow key on a sticky does: nothing (not handled), a move of the focus to the note
// `focus`, or an exit over an edge (the focus stays for the owner to move). Handled after a
// move and after an exit.
struct StickyArrowResult {
  bool handled = false;
  std::optional<std::string> focus;
  std::optional<StickyGridExit> exit;

  bool operator==(const StickyArrowResult&) const = default;
};

// The arrow key `key` on the sticky of `noteId` in a grid of `noteIds` laid out in `columns`
// columns; a note no longer listed ignores the key. Right moves forward in a left-to-right
// layout, Left in a right-to-left one. Down from above a short last row lands on its last sticky.
StickyArrowResult stickyArrow(const std::vector<std::string>& noteIds, std::string_view noteId, StickyArrowKey key,
                              int columns, bool rightToLeft);

// Each row's first position: 0, c, 2c, ... below `count`.
std::vector<std::size_t> stickyRowStarts(std::size_t count, int columns);
// The invisible fillers after the last row's stickies, up to a full row.
int stickyFillerCount(std::size_t count, int columns);

// --- The paper -------------------------------------------------------------------------------

// The cover colour a name stands for ("yellow" or "YELLOW", ...); purple for any other name.
note::NoteCoverColor noteCoverColorNamed(std::string_view name);

// The corners of the sticky outline: top-left, top-right, bottom-right, bottom-left.
struct StickyCorners {
  double topLeft = 4;
  double topRight = 4;
  double bottomRight = 18;
  double bottomLeft = 4;
};
inline constexpr StickyCorners kStickyCorners{};

// How a sticky's paper is drawn: a taken note on full paper with the shadow (black at 12 %,
// blur 6, 4 down); a suggested one on paper at 72 % with the dashed outline and no shadow.
struct StickyPaperLook {
  NamedColor paper;
  double paperOpacity = 1;
  bool hasShadow = true;
  bool hasDashedOutline = false;
};
StickyPaperLook stickyPaperLook(note::NoteCoverColor color, bool isSuggested);

inline constexpr double kStickyShadowRadius = 6;
inline constexpr double kStickyShadowOffsetY = 4;

// --- Parts ------------------------------------------------------------------------------------

// The rows among `parts`, in order, that `body` does not place (ids not in placedPartIds()).
std::vector<NotePartRow> unplacedPartRows(const NoteBodyModel& body, const std::vector<NotePartRow>& parts);

}  // namespace vorla::app
