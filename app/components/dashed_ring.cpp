/*
 * Holds a colour, a line width and a dash pattern and strokes an ellipse with them; each setter
 * ignores an equal value, otherwise schedules a repaint and emits the one shared signal.
 */
#include "app/components/dashed_ring.hpp"

#include "app/components/dashed_outline.hpp"

#include <QPainter>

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
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(dashedPen(color_, lineWidth_, dashPattern_));
  painter->setBrush(Qt::NoBrush);
  // The stroke lies along the inside of the edge: its centre line half a width in.
  const double half = lineWidth_ / 2;
  // Width 2 on a 40 by 40 item gives (1, 1, 38, 38): the stroke covers 0 to 2 and isn't cut off.
  painter->drawEllipse(QRectF(half, half, width() - lineWidth_, height() - lineWidth_));
}

}  // namespace vorla::app
