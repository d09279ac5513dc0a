// The proactive tiles' grid: the choice of one or two columns, its size without a proposal,
// the rows and their shared heights, and the measuring text.
#include <gtest/gtest.h>

#include <vector>

#include "app/connectors/proactive_tile_grid.hpp"

namespace vorla::app::proactive_tile_grid_test {
namespace {

// Each height becomes a function that ignores the width it is offered, so the expected sizes
// depend only on the grid's own arithmetic.
std::vector<TileHeight> tiles(std::vector<double> heights) {
  std::vector<TileHeight> out;
  for (double h : heights) out.push_back([h](double) { return h; });
  return out;
}

TEST(ProactiveTileGrid, ColumnsFromTheMeasuringWidth) {
  const double W = 312;
  const double m = (W - 12) * 0.5;  // 150
  // Two columns need 2 × 150 + 12 = 312, exactly the width given: an exact fit still counts as
  // two.
  auto plan = tileGridPlan(W, 12, m, tiles({40, 40}));
  EXPECT_EQ(plan.columns, 2);
  EXPECT_DOUBLE_EQ(plan.columnWidth, 150);
  // One unit less leaves 149.5 per column, below the measuring width of 150, so a single column
  // takes the full 311 and the two tiles take two rows.
  plan = tileGridPlan(W - 1, 12, m, tiles({40, 40}));
  EXPECT_EQ(plan.columns, 1);
  EXPECT_DOUBLE_EQ(plan.columnWidth, W - 1);
  EXPECT_EQ(plan.rows.size(), 2u);
}

TEST(ProactiveTileGrid, SizeWithoutAProposedWidth) {
  const auto size = tileGridSizeThatFits(std::nullopt, 12, 90, tiles({30, 50, 20}));
  EXPECT_DOUBLE_EQ(size.width(), 12 + 2 * 90);
  EXPECT_DOUBLE_EQ(size.height(), 50 + 12 + 20);  // two rows: the tallest of each
  // With no tiles the height is 0, with no stray gap, and the proposed width is kept.
  EXPECT_EQ(tileGridSizeThatFits(300.0, 12, 90, {}), QSizeF(300, 0));
}

TEST(ProactiveTileGrid, RowsShareTheTallestHeightAndAnOddTileStandsAlone) {
  std::vector<double> offered;
  std::vector<TileHeight> measured;
  for (double h : {30.0, 52.0, 40.0}) {
    measured.push_back([h, &offered](double width) {
      offered.push_back(width);
      return h;
    });
  }
  const auto frames = tileGridFrames(QRectF(10, 20, 312, 0), 12, 100, measured);
  ASSERT_EQ(frames.size(), 3u);
  // The columns are (312 - 12) / 2 = 150 wide, and the 30-high tile is stretched to its
  // neighbour's 52.
  EXPECT_EQ(frames[0], QRectF(10, 20, 150, 52));
  EXPECT_EQ(frames[1], QRectF(10 + 150 + 12, 20, 150, 52));
  EXPECT_EQ(frames[2], QRectF(10, 20 + 52 + 12, 150, 40));  // the left column, half width
  // Heights must be asked for at the final column width, not at the measuring width of 100, or
  // wrapped text would not fit its frame.
  for (double width : offered) EXPECT_DOUBLE_EQ(width, 150);
}

TEST(ProactiveTileGrid, MeasuringTextPutsEachWordOnItsOwnLine) {
  EXPECT_EQ(ProactiveTileGrid::measuringText("Google  Calendar\tnow"), "Google\nCalendar\nnow");
  // No-break and em spaces count as whitespace too, so this text has no words and gives an empty
  // string.
  EXPECT_EQ(ProactiveTileGrid::measuringText(QString::fromUtf8(" \u00a0\u2003\n")), "");
  EXPECT_EQ(ProactiveTileGrid::measuringText("Proactive off"), "Proactive\noff");
}

}  // namespace
}  // namespace vorla::app::proactive_tile_grid_test
