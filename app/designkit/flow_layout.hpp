#pragma once
// A container that lays its children out left to right in rows, starting a new row when the
// next child would not fit in the width, like words in a paragraph. Rows stack top to bottom,
// always from the leading edge; within a row children share its height by `verticalAlignment`
// (top, bottom, or centred for any other value).
//
// The arrangement is a pure function over measured children (tested alone). The item measures
// a child at its implicit size; a child wider than the row is measured again at the row's
// width (a wrapping text grows taller) and then given exactly the size it was measured at.
//
// QML: FlowLayout { width: 300; spacing: 8; verticalSpacing: 6; SmallChip {...} ... }
// `verticalSpacing` null (the default) uses `spacing` between rows too. The implicit width is
// every child on one row; the implicit height is that of the rows at the current width.

#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "platform/qt/quick/child_layout_follower.hpp"

namespace vorla::app {

enum class FlowAlignment { Top, Bottom, Center };

struct FlowLayoutSpec {
  double spacing = 8;
  std::optional<double> verticalSpacing;
  FlowAlignment alignment = FlowAlignment::Center;
};

// A child's size for a proposed width (none: its ideal size).
using FlowMeasure = std::function<QSizeF(std::optional<double> proposedWidth)>;

// One child placed in a row.
struct FlowLineItem {
  std::size_t index = 0;
  QSizeF size;
  double xPosition = 0;
};

struct FlowArrangement {
  // Per child, by index: its frame relative to the flow's top-leading corner.
  std::vector<QRectF> frames;
  QSizeF size;
};

// The rows at most `maxWidth` wide (a child that alone is wider keeps a row of its own).
FlowArrangement flowArrangement(const FlowLayoutSpec& spec, double maxWidth, const std::vector<FlowMeasure>& children);

// The flow's size for a proposal: everything on one row without a proposed width, else rows
// of at most the smaller of that width and the one-row width.
QSizeF flowSizeThatFits(const FlowLayoutSpec& spec, std::optional<double> proposedWidth,
                        const std::vector<FlowMeasure>& children);

class FlowLayout : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY layoutChanged)
  Q_PROPERTY(QVariant verticalSpacing READ verticalSpacing WRITE setVerticalSpacing NOTIFY layoutChanged)
  // Qt.AlignTop, Qt.AlignBottom, anything else centres.
  Q_PROPERTY(int verticalAlignment READ verticalAlignment WRITE setVerticalAlignment NOTIFY layoutChanged)

 public:
  explicit FlowLayout(QQuickItem* parent = nullptr);

  double spacing() const { return spec_.spacing; }
  void setSpacing(double spacing);
  QVariant verticalSpacing() const;
  void setVerticalSpacing(const QVariant& spacing);
  int verticalAlignment() const { return alignment_; }
  void setVerticalAlignment(int alignment);

 Q_SIGNALS:
  void layoutChanged();

 protected:
  void updatePolish() override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  void relayout() { follower_.relayout(); }
  void layOutChildren();

  FlowLayoutSpec spec_;
  int alignment_ = Qt::AlignVCenter;
  platform::ChildLayoutFollower follower_{this, true};
};

}  // namespace vorla::app
