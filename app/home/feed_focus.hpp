#pragma once
// The home feed's keyboard focus between its grids and the words around its stickies, as
// plain functions over note ids (main thread or any: they hold no state).
//
// A grid is the ids of one section's notes, in order; the archive's notes are a last grid
// while the archive is open. Empty grids are skipped.

#include <optional>
#include <string>
#include <vector>

#include "app/notes/note_sticky_rules.hpp"

namespace vorla::app {

using FeedGrids = std::vector<std::vector<std::string>>;

// Where the focus goes when it leaves the grid holding `focused` over `exit`, that grid laid
// out in `columns` columns (at least 1): down and forward into the next grid (down at the
// exit's column, or the next grid's last note), up and back into the previous one (up into
// that grid's last row, whose columns are counted with the same `columns`; back onto its last
// note). None when nothing moves: no focused note, a note in no grid, or no grid beyond.
std::optional<std::string> focusAcrossGrids(const FeedGrids& grids, const std::optional<std::string>& focused,
                                            StickyGridExit exit, int columns);

// The sticky to focus on coming back from a note: the zoomed note's, when the full keyboard
// access is on and one of `notes` (in feed order, the open archive's last) has that id; else
// none (the chat input takes the focus).
std::optional<std::string> stickyToRefocus(const std::vector<std::string>& notes,
                                           const std::optional<std::string>& zoomNoteId, bool fullKeyboardAccess);

// The feed's menu button in the window's toolbar.
struct FeedMenuButton {
  std::string title;  // also its spoken name
  bool showsDot = false;
  std::string dotColor;  // a named colour
  bool operator==(const FeedMenuButton&) const = default;
};
// The family-and-security page's need comes before a chat's news.
FeedMenuButton feedMenuButton(bool familyNeedsAttention, bool chatHasNews);

// The archive header's spoken name, "Archive, 1 note" or "Archive, 2 notes", in the locale's
// plural agreement.
std::string archiveSpokenName(long long count);

// The spoken hint of a section's sticky.
std::string stickyHint(bool isSuggested);
// The pin menu's title, and its accessibility action's.
std::string pinTitle(bool isPinned);

}  // namespace vorla::app
