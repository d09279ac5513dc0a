/*
 * Chooses between one and two equal columns, groups the tiles into rows and applies the result to
 * the child items. The size and frame functions each run the plan afresh, so they agree only when
 * given the same width, spacing, measuring width and tiles. Item and geometry changes go to the
 * follower, and updatePolish hands it the layout pass to run. Measuring a tile sets its width, so
 * in that pass even a size query touches the real items.
 */
#include "app/connectors/proactive_tile_grid.hpp"

#include <QStringList>

#include <algorithm>

#include "platform/text/search.hpp"

namespace vorla::app {

TileGridPlan tileGridPlan(double width, double spacing, double measuringWidth, const std::vector<TileHeight>& tiles) {
  TileGridPlan plan;
  const double half = (width - spacing) * 0.5;
  // Equality still gives two columns: width 212 with spacing 12 and measuring width 100 makes half
  // 100, while width 211 makes it 99.5 and leaves one column of 211.
  if (measuringWidth <= half) {
    plan.columns = 2;
    plan.columnWidth = half;
  } else {
    plan.columns = 1;
    plan.columnWidth = width;
  }
  for (std::size_t i = 0; i < tiles.size(); i += static_cast<std::size_t>(plan.columns)) {
    std::vector<std::size_t> row;
    double height = 0;
    // The bound cuts the last row short: three tiles in two columns give the rows {0, 1} and {2}.
    for (std::size_t j = i; j < std::min(tiles.size(), i + static_cast<std::size_t>(plan.columns)); ++j) {
      row.push_back(j);
      height = std::max(height, tiles[j](plan.columnWidth));
    }
    plan.rows.push_back(std::move(row));
    plan.rowHeights.push_back(height);
  }
  return plan;
}

QSizeF tileGridSizeThatFits(std::optional<double> proposedWidth, double spacing, double measuringWidth,
                            const std::vector<TileHeight>& tiles) {
  // The fallback undoes the halving in tileGridPlan, so half comes back to the measuring width and
  // two columns just fit.
  const double width = proposedWidth ? *proposedWidth : spacing + 2 * measuringWidth;
  const TileGridPlan plan = tileGridPlan(width, spacing, measuringWidth, tiles);
  double height = 0;
  for (double rowHeight : plan.rowHeights) height += rowHeight;
  // Spacing stands only between rows. The guard keeps the unsigned size() - 1 from wrapping when
  // there are no tiles.
  if (!plan.rows.empty()) height += spacing * static_cast<double>(plan.rows.size() - 1);
  return {width, height};
}

std::vector<QRectF> tileGridFrames(const QRectF& bounds, double spacing, double measuringWidth,
                                   const std::vector<TileHeight>& tiles) {
  const TileGridPlan plan = tileGridPlan(bounds.width(), spacing, measuringWidth, tiles);
  std::vector<QRectF> frames(tiles.size());
  double y = bounds.top();
  for (std::size_t r = 0; r < plan.rows.size(); ++r) {
    for (std::size_t j = 0; j < plan.rows[r].size(); ++j) {
      const double x = bounds.left() + static_cast<double>(j) * (plan.columnWidth + spacing);
      // Stored by tile index, so the result lines up with `tiles`. A tile shorter than its row
      // still gets the row's full height.
      frames[plan.rows[r][j]] = QRectF(x, y, plan.columnWidth, plan.rowHeights[r]);
    }
    y += plan.rowHeights[r] + spacing;
  }
  return frames;
}

ProactiveTileGrid::ProactiveTileGrid(QQuickItem* parent) : QQuickItem(parent) {}

void ProactiveTileGrid::setSpacing(double spacing) {
  if (spacing_ == spacing) return;
  spacing_ = spacing;
  relayout();
  Q_EMIT spacingChanged();
}

QString ProactiveTileGrid::measuringText(const QString& text) {
  QStringList lines;
  for (const auto& word : platform::splitAtUnicodeWhiteSpace(text.toStdString())) lines.push_back(QString::fromStdString(word));
  return lines.join(QLatin1Char('\n'));
}

void ProactiveTileGrid::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  follower_.itemChanged(change, value);
}

void ProactiveTileGrid::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  follower_.geometryChanged(newGeometry, oldGeometry);
}

void ProactiveTileGrid::updatePolish() {
  follower_.layOut([this] { layOutChildren(); });
  // Emitted on each polish, whether or not the column count changed.
  Q_EMIT laidOut();
}

void ProactiveTileGrid::layOutChildren() {
  std::vector<QQuickItem*> children;
  for (QQuickItem* child : childItems()) {
    // A Repeater stands among the tiles it makes but is not laid out.
    if (!child->inherits("QQuickRepeater")) children.push_back(child);
  }
  // The last child only supplies the measuring width, so it is taken out before the tiles are
  // planned. Without children that width is 0.
  QQuickItem* measuring = children.empty() ? nullptr : children.back();
  if (!children.empty()) children.pop_back();
  const double m = measuring ? measuring->implicitWidth() : 0;
  std::vector<TileHeight> tiles;
  tiles.reserve(children.size());
  for (QQuickItem* tile : children) {
    // The width goes in before the height is read, because wrapped text gets its height from its
    // width.
    tiles.push_back([tile](double width) {
      tile->setWidth(width);
      return tile->implicitHeight();
    });
  }
  // Set before the next line, which falls back on it while the item has no width. This pass leaves
  // the tiles at the narrow width until tileGridFrames measures them again.
  setImplicitWidth(tileGridSizeThatFits(std::nullopt, spacing_, m, tiles).width());
  const double width = this->width() > 0 ? this->width() : implicitWidth();
  const auto frames = tileGridFrames(QRectF(0, 0, width, 0), spacing_, m, tiles);
  for (std::size_t i = 0; i < children.size(); ++i) {
    children[i]->setPosition(frames[i].topLeft());
    children[i]->setSize(frames[i].size());
  }
  if (measuring) measuring->setPosition(QPointF(0, 0));
  // Measured at the same width as the frames, so the tiles keep the widths just given to them.
  setImplicitHeight(tileGridSizeThatFits(width, spacing_, m, tiles).height());
  columns_ = tileGridPlan(width, spacing_, m, tiles).columns;
}

}  // namespace vorla::app
