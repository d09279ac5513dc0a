#include "app/connectors/dashed_tile_outline.hpp"

#include <QPainter>
#include <QPen>

namespace vorla::app {

DashedTileOutline::DashedTileOutline(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void DashedTileOutline::setColor(const QColor& color) {
  if (color_ == color) return;
  color_ = color;
  update();
  Q_EMIT changed();
}

void DashedTileOutline::setRadius(double radius) {
  if (radius_ == radius) return;
  radius_ = radius;
  update();
  Q_EMIT changed();
}

void DashedTileOutline::paint(QPainter* painter) {
  constexpr double kLine = 1;
  QPen pen(color_, kLine);
  // QPen counts dashes in line widths: 4 and 4 at a width of 1.
  pen.setDashPattern({4, 4});
  pen.setDashOffset(0);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setMiterLimit(10);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  // Inside the edge: the centre line half a width in.
  const double half = kLine / 2;
  painter->drawRoundedRect(QRectF(half, half, width() - kLine, height() - kLine), radius_ - half, radius_ - half);
}

}  // namespace vorla::app
