#pragma once
// The outline of a proactive tile that is not connected: a rounded rectangle of `radius`
// stroked inside the item's edge in `color`, 1 wide, 4 drawn and 4 left out (butt ends, mitred
// joins with a limit of 10, from phase 0), drawn with QPainter; no fill.
//
// QML (import Vorla.Connectors): DashedTileOutline { anchors.fill: parent; color: ...; radius: 16 }

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

class DashedTileOutline : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
  Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)

 public:
  explicit DashedTileOutline(QQuickItem* parent = nullptr);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  double radius() const { return radius_; }
  void setRadius(double radius);

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void changed();

 private:
  QColor color_;
  double radius_ = 16;
};

}  // namespace vorla::app
