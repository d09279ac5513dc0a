/*
 * Draws a progress ring from three stored values and the item's current size. Each setter ignores
 * an unchanged value, otherwise emits the shared signal and schedules a repaint.
 */
#include "context_ring_arc.hpp"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace vorla::app::chat {

ContextRingArc::ContextRingArc(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void ContextRingArc::setFraction(double fraction) {
  if (fraction == fraction_) return;
  fraction_ = fraction;
  Q_EMIT changed();
  update();
}

void ContextRingArc::setLineWidth(double width) {
  if (width == lineWidth_) return;
  lineWidth_ = width;
  Q_EMIT changed();
  update();
}

void ContextRingArc::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  Q_EMIT changed();
  update();
}

void ContextRingArc::paint(QPainter* painter) {
  const double side = std::min(width(), height());
  // Without this, the circle's side would be zero or negative.
  if (side <= lineWidth_) return;
  painter->setRenderHint(QPainter::Antialiasing);
  const double inset = lineWidth_ / 2;
  // Centred in the item: 24 by 20 with a 2.5 stroke gives side 20, inset 1.25 and a 17.5 circle at
  // (3.25, 1.25).
  const QRectF circle((width() - side) / 2 + inset, (height() - side) / 2 + inset, side - lineWidth_, side - lineWidth_);
  QPen track(QColor(142, 142, 147, 51), lineWidth_);
  track.setCapStyle(Qt::FlatCap);
  painter->setPen(track);
  painter->drawEllipse(circle);
  const double f = std::clamp(fraction_, 0.0, 1.0);
  // A round cap would leave a dot at the top even for an empty arc.
  if (f <= 0) return;
  QPen arc(color_, lineWidth_);
  arc.setCapStyle(Qt::RoundCap);
  painter->setPen(arc);
  // Qt's angles are in sixteenths of a degree, counter-clockwise from three o'clock.
  painter->drawArc(circle, 90 * 16, -static_cast<int>(std::lround(f * 360 * 16)));
}

}  // namespace vorla::app::chat
