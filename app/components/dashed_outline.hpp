#pragma once
// The waiting look's outline, drawn with QPainter (QtQuick.Shapes is not installed and Qt Quick
// clips to rectangles only): a dashed stroke along the inside of the item's edge over a capsule
// ("capsule"), a rounded rectangle of `radius` ("rounded") or the uneven corners of `corners`
// (top-left, top-right, bottom-right, bottom-left; "corners"), with an optional fill of the same
// shape under it. QPen counts dash lengths in stroke widths: the look's 5 on and 4 off at 1.5
// wide is `dashPattern` [3.333, 2.667]. Butt ends, mitred joins with a limit of 10, phase 0.
//
// `outlinePath` is the one shape: the paper of a sticky, its shadow and its focus ring use it too.

#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace vorla::app {

// Top-left, top-right, bottom-right, bottom-left.
using OutlineCorners = std::array<double, 4>;

// A rectangle with these corner radii (each cut to half the shorter side), drawn with smooth
// corner curves (a cubic that eases into the straight edge).
QPainterPath outlinePath(const QRectF& rect, const OutlineCorners& corners);
// The corners of a shape by name: "capsule" (half the height everywhere), "rounded" (`radius`
// everywhere) or "corners" (`corners`, four numbers; a shorter list counts as none).
OutlineCorners outlineCorners(const QString& shape, const QRectF& rect, double radius, const QVariantList& corners);

// The pen of a dashed line: flat ends, mitred joins, the pattern in line widths. An odd or empty
// pattern, which QPen would refuse, gives a solid line.
QPen dashedPen(const QColor& color, double width, const QVariantList& pattern);

class DashedOutline : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString shape READ shape WRITE setShape NOTIFY changed)
  Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)
  Q_PROPERTY(QVariantList corners READ corners WRITE setCorners NOTIFY changed)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
  Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY changed)
  Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY changed)
  Q_PROPERTY(QVariantList dashPattern READ dashPattern WRITE setDashPattern NOTIFY changed)

 public:
  explicit DashedOutline(QQuickItem* parent = nullptr);
  QString shape() const { return shape_; }
  void setShape(const QString& shape);
  double radius() const { return radius_; }
  void setRadius(double radius);
  QVariantList corners() const { return corners_; }
  void setCorners(const QVariantList& corners);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  QColor fillColor() const { return fillColor_; }
  void setFillColor(const QColor& color);
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width);
  QVariantList dashPattern() const { return dashPattern_; }
  void setDashPattern(const QVariantList& pattern);

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void changed();

 private:
  void touch();

  QString shape_ = QStringLiteral("rounded");
  double radius_ = 16;
  QVariantList corners_;
  QColor color_ = Qt::black;
  QColor fillColor_ = Qt::transparent;
  double lineWidth_ = 1.5;
  QVariantList dashPattern_{5.0 / 1.5, 4.0 / 1.5};
};

}  // namespace vorla::app
