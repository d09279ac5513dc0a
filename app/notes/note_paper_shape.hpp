#pragma once
// The paper of a note in the sticky outline (or any corners), drawn with QPainter: the shape
// filled with `fillColor`, under it the soft shadow (`shadowColor` blurred by `shadowRadius`,
// moved `shadowOffsetY` down; a clear colour draws none), over it a solid `strokeColor` line of
// `strokeWidth` along the inside of the shape's edge (the focus ring). The shape sits `margin`
// inside the item on every side, so the shadow or a ring drawn outward has room.

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

// Blurs an image in place: three box passes each way, which come close to a Gaussian of
// `radius` / 2 standard deviations.
void blurImage(QImage& image, double radius);

class NotePaperShape : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  // Top-left, top-right, bottom-right, bottom-left; by default the sticky outline's.
  Q_PROPERTY(QVariantList corners READ corners WRITE setCorners NOTIFY changed)
  Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY changed)
  Q_PROPERTY(QColor shadowColor READ shadowColor WRITE setShadowColor NOTIFY changed)
  Q_PROPERTY(double shadowRadius READ shadowRadius WRITE setShadowRadius NOTIFY changed)
  Q_PROPERTY(double shadowOffsetY READ shadowOffsetY WRITE setShadowOffsetY NOTIFY changed)
  Q_PROPERTY(QColor strokeColor READ strokeColor WRITE setStrokeColor NOTIFY changed)
  Q_PROPERTY(double strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY changed)
  Q_PROPERTY(double margin READ margin WRITE setMargin NOTIFY changed)

 public:
  explicit NotePaperShape(QQuickItem* parent = nullptr);

  QVariantList corners() const { return corners_; }
  void setCorners(const QVariantList& corners);
  QColor fillColor() const { return fillColor_; }
  void setFillColor(const QColor& color);
  QColor shadowColor() const { return shadowColor_; }
  void setShadowColor(const QColor& color);
  double shadowRadius() const { return shadowRadius_; }
  void setShadowRadius(double radius);
  double shadowOffsetY() const { return shadowOffsetY_; }
  void setShadowOffsetY(double offset);
  QColor strokeColor() const { return strokeColor_; }
  void setStrokeColor(const QColor& color);
  double strokeWidth() const { return strokeWidth_; }
  void setStrokeWidth(double width);
  double margin() const { return margin_; }
  void setMargin(double margin);

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void changed();

 private:
  void touch();

  QVariantList corners_;
  QColor fillColor_ = Qt::transparent;
  QColor shadowColor_ = Qt::transparent;
  double shadowRadius_ = 6;
  double shadowOffsetY_ = 4;
  QColor strokeColor_ = Qt::transparent;
  double strokeWidth_ = 0;
  double margin_ = 0;
};

}  // namespace vorla::app
