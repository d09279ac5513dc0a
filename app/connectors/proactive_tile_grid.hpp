#pragma once
// The grid of proactive tiles: one or two columns chosen from the widest single word of all the
// tiles' names and statuses (the measuring child, always the last one: the words one per line,
// 12 in at the sides, hidden), so that no word is ever broken inside a tile; the tiles of a row
// share the tallest one's height.
//
// The plan for a width W, spacing s and measuring width m: two columns of (W − s) × 0.5 when m
// fits in that, else one column of W; rows of that many tiles in order, each as high as its
// tallest tile measured at the column's width. Without a proposed width the grid is s + 2m wide.
// The arrangement is a pure function over measured tiles (tested alone); the item measures a
// tile by setting its width and reading its implicit height.
//
// QML (import Vorla.Connectors):
//   ProactiveTileGrid { spacing: 12; width: parent.width
//       Repeater { model: tiles; delegate: ... }
//       Column { /* the measuring view */ } }
// The implicit width is s + 2m; the implicit height that of the rows at the current width.

#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "platform/qt/quick/child_layout_follower.hpp"

namespace vorla::app {

// A tile's height at a width.
using TileHeight = std::function<double(double width)>;

struct TileGridPlan {
  int columns = 1;
  double columnWidth = 0;
  // Tile indices per row, in order.
  std::vector<std::vector<std::size_t>> rows;
  std::vector<double> rowHeights;
};

TileGridPlan tileGridPlan(double width, double spacing, double measuringWidth, const std::vector<TileHeight>& tiles);
// The grid's size for a proposal (the proposed height is not consulted).
QSizeF tileGridSizeThatFits(std::optional<double> proposedWidth, double spacing, double measuringWidth,
                            const std::vector<TileHeight>& tiles);
// Each tile's frame in `bounds`.
std::vector<QRectF> tileGridFrames(const QRectF& bounds, double spacing, double measuringWidth,
                                   const std::vector<TileHeight>& tiles);

class ProactiveTileGrid : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
  // The plan's column count at the current width (for reading; 0 before the first layout).
  Q_PROPERTY(int columns READ columns NOTIFY laidOut)

 public:
  explicit ProactiveTileGrid(QQuickItem* parent = nullptr);

  double spacing() const { return spacing_; }
  void setSpacing(double spacing);
  int columns() const { return columns_; }

  // The words of `text` one per line: cut at every White_Space character, empty pieces dropped.
  Q_INVOKABLE static QString measuringText(const QString& text);

 Q_SIGNALS:
  void spacingChanged();
  void laidOut();

 protected:
  void updatePolish() override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  void relayout() { follower_.relayout(); }
  void layOutChildren();

  double spacing_ = 12;
  int columns_ = 0;
  platform::ChildLayoutFollower follower_{this, false};
};

}  // namespace vorla::app
