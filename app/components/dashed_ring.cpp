#include "app/components/dashed_ring.hpp"

#include <QPainter>
#include <QPen>

namespace vorla::app {

DashedRing::DashedRing(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void DashedRing::setColor(const QColor& color) {
  if (color_ == color) return;
  color_ = color;
  update();
  Q_EMIT changed();
}

void DashedRing::setLineWidth(double width) {
  if (lineWidth_ == width) return;
  lineWidth_ = width;
  update();
  Q_EMIT changed();
}

void DashedRing::setDashPattern(const QVariantList& pattern) {
  if (dashPattern_ == pattern) return;
  dashPattern_ = pattern;
  update();
  Q_EMIT changed();
}

void DashedRing::paint(QPainter* painter) {
  QPen pen(color_, lineWidth_);
  QList<qreal> dashes;
  for (const QVariant& dash : dashPattern_) dashes.push_back(dash.toDouble());
  // An odd or empty pattern would be refused by QPen; it draws a solid line then.
  if (!dashes.isEmpty() && dashes.size() % 2 == 0) {
    pen.setDashPattern(dashes);
    pen.setDashOffset(0);
  }
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setMiterLimit(10);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  // The stroke lies along the inside of the edge: its centre line half a width in.
  const double half = lineWidth_ / 2;
  painter->drawEllipse(QRectF(half, half, width() - lineWidth_, height() - lineWidth_));
}

}  // namespace vorla::app
