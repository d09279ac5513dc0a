#pragma once
// A circle stroked with dashes along the inside of its item's edge, drawn with QPainter (whose
// dash lengths count stroke widths, as QPen's do): `dashPattern` [2, 2] at `lineWidth` 2 is 4
// on and 4 off. Butt ends, mitred joins with a limit of 10, from phase 0.

#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

class DashedRing : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
  Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY changed)
  Q_PROPERTY(QVariantList dashPattern READ dashPattern WRITE setDashPattern NOTIFY changed)

 public:
  explicit DashedRing(QQuickItem* parent = nullptr);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width);
  QVariantList dashPattern() const { return dashPattern_; }
  void setDashPattern(const QVariantList& pattern);

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void changed();

 private:
  QColor color_ = Qt::black;
  double lineWidth_ = 2;
  QVariantList dashPattern_{2.0, 2.0};
};

}  // namespace vorla::app
