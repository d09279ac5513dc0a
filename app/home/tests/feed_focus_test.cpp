// The feed's keyboard focus between its grids, the sticky put back on coming back from a note,
// and the words of the menu button, the archive and the stickies.

#include <gtest/gtest.h>

#include "app/home/feed_focus.hpp"

namespace vorla::app::feed_focus_test {
namespace {

using Edge = StickyGridExit::Edge;

// Numbers the names from zero, so ids("a", 3) is a0, a1, a2 and a name tells its place in the
// grid.
std::vector<std::string> ids(const char* prefix, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(std::string(prefix) + std::to_string(i));
  return out;
}

TEST(FeedFocus, LeavingAGridLandsInTheNeighbouringGridAtTheSameColumnOrItsNearestNote) {
  // The exit carries the edge and the column the focus leaves from; columns is how many notes a
  // row holds, which is needed to find the last row of the grid above.
  struct Row {
    const char* what;
    FeedGrids grids;
    std::optional<std::string> focused;
    StickyGridExit exit;
    int columns;
    std::optional<std::string> lands;
  };
  // Going down, the column picks a note in the first row, or the last note if there are too few.
  // Going up, it picks one in the last row: 8 notes in 3 columns end in a row of a6 and a7, so
  // column 0 lands on a6 and column 2, which has no note there, on a7. With 7 notes the last row
  // is a6 alone, and every column lands on it. Forward and back take the neighbour's first or last
  // note.
  const Row rows[] = {
      {"down from column 3 into six notes: the fourth", {ids("a", 8), ids("b", 6)}, "a7", {Edge::DOWN, 3}, 4, "b3"},
      {"down from column 3 into two notes: the last", {ids("a", 8), ids("b", 2)}, "a7", {Edge::DOWN, 3}, 4, "b1"},
      {"up from column 2 into 8 notes in 3 columns", {ids("a", 8), ids("b", 3)}, "b2", {Edge::UP, 2}, 3, "a7"},
      {"up from column 0 into 8 notes in 3 columns", {ids("a", 8), ids("b", 3)}, "b0", {Edge::UP, 0}, 3, "a6"},
      {"up from column 1 into 7 notes", {ids("a", 7), ids("b", 3)}, "b1", {Edge::UP, 1}, 3, "a6"},
      {"up from column 2 into 7 notes", {ids("a", 7), ids("b", 3)}, "b2", {Edge::UP, 2}, 3, "a6"},
      {"forward: the next grid's first", {ids("a", 2), ids("b", 3)}, "a1", {Edge::FORWARD, 0}, 3, "b0"},
      {"back: the previous grid's last", {ids("a", 5), ids("b", 3)}, "b0", {Edge::BACK, 0}, 3, "a4"},
      {"back from the first grid: nothing", {ids("a", 2), ids("b", 3)}, "a0", {Edge::BACK, 0}, 3, std::nullopt},
      {"up from the first grid: nothing", {ids("a", 2), ids("b", 3)}, "a0", {Edge::UP, 0}, 3, std::nullopt},
      {"forward from the last grid: nothing", {ids("a", 2), ids("b", 3)}, "b2", {Edge::FORWARD, 0}, 3, std::nullopt},
      {"down from the last grid: nothing", {ids("a", 2), ids("b", 3)}, "b1", {Edge::DOWN, 1}, 3, std::nullopt},
      {"empty grids are skipped going down", {ids("a", 3), {}, ids("c", 3)}, "a2", {Edge::DOWN, 2}, 3, "c2"},
      {"empty grids are skipped going back", {ids("a", 3), {}, {}, ids("c", 3)}, "c0", {Edge::BACK, 0}, 3, "a2"},
      {"no focused note: nothing", {ids("a", 3), ids("b", 3)}, std::nullopt, {Edge::DOWN, 0}, 3, std::nullopt},
      {"a note in no grid: nothing", {ids("a", 3), ids("b", 3)}, "z9", {Edge::DOWN, 0}, 3, std::nullopt},
      {"columns below one count as one", {ids("a", 3), ids("b", 1)}, "b0", {Edge::UP, 0}, 0, "a2"},
  };
  // The expectation does not stop the loop, so every failing row is reported, each under its own
  // description.
  for (const Row& row : rows) {
    EXPECT_EQ(focusAcrossGrids(row.grids, row.focused, row.exit, row.columns), row.lands) << row.what;
  }
}

TEST(FeedFocus, ComingBackFocusesTheZoomedStickyOnlyWithFullKeyboardAccessAndTheNoteListed) {
  const std::vector<std::string> listed = {"p/a", "p/b", "p/archived"};
  // The function is told nothing about the archive itself. A closed archive shows only in its
  // notes being absent from the list.
  const std::vector<std::string> withoutArchive = {"p/a", "p/b"};
  EXPECT_EQ(stickyToRefocus(listed, "p/b", true), "p/b");
  EXPECT_EQ(stickyToRefocus(listed, "p/archived", true), "p/archived") << "in the open archive";
  EXPECT_EQ(stickyToRefocus(withoutArchive, "p/archived", true), std::nullopt) << "behind the closed archive";
  EXPECT_EQ(stickyToRefocus(listed, "p/b", false), std::nullopt) << "full keyboard access off";
  EXPECT_EQ(stickyToRefocus(listed, std::nullopt, true), std::nullopt) << "no zoomed note";
}

TEST(FeedFocus, TheMenuButtonPutsTheFamilyPagesNeedBeforeAChatsNews) {
  struct Row {
    bool family;
    bool chat;
    FeedMenuButton button;
  };
  // The first two rows expect the same button: once the family page needs attention, a chat's news
  // changes neither the words nor the color.
  const Row rows[] = {
      {true, true, {"Open chats and menu, Vodora & Devozovu needs attention", true, "errorColor"}},
      {true, false, {"Open chats and menu, Vodora & Devozovu needs attention", true, "errorColor"}},
      {false, true, {"Open chats and menu, a chat has something new", true, "accent"}},
      {false, false, {"Open chats and menu", false, "accent"}},
  };
  // The two flags are printed as digits on a failure, so "10" means the family page alone.
  for (const Row& row : rows) EXPECT_EQ(feedMenuButton(row.family, row.chat), row.button) << row.family << row.chat;
}

TEST(FeedFocus, TheArchiveReadsItsCountWithTheNounAgreeing) {
  // Only a count of one takes the singular.
  EXPECT_EQ(archiveSpokenName(1), "Archive, 1 note");
  EXPECT_EQ(archiveSpokenName(2), "Archive, 2 notes");
  EXPECT_EQ(archiveSpokenName(12), "Archive, 12 notes");
}

}  // namespace
}  // namespace vorla::app::feed_focus_test
