/*
 * Paints an optional fill and a dashed or solid outline for a rectangle with rounded corners. The
 * shape name is first turned into four radii, which outlinePath limits to what fits before
 * building the path. Fill and stroke share these helpers but use different rectangles, the
 * stroke's being inset so that the line stays within the item. Property setters only store a value
 * and ask for a repaint.
 */
#include "app/components/dashed_outline.hpp"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace vorla::app {
namespace {

// The cubic's handle for a quarter turn.
constexpr double kHandle = 0.5523;

}  // namespace

QPen dashedPen(const QColor& color, double width, const QVariantList& pattern) {
  QPen pen(color, width);
  QList<qreal> dashes;
  for (const QVariant& dash : pattern) dashes.push_back(dash.toDouble());
  // Dashes and gaps come in pairs, so an empty or odd list leaves the line solid. QPen measures
  // them in line widths: 4, 2 at width 2 draws 8 and leaves 4.
  if (!dashes.isEmpty() && dashes.size() % 2 == 0) {
    pen.setDashPattern(dashes);
    pen.setDashOffset(0);
  }
  // QPen's default square cap would lengthen every dash by half a width at both ends and narrow
  // the gaps.
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setMiterLimit(10);
  return pen;
}

QPainterPath outlinePath(const QRectF& rect, const OutlineCorners& corners) {
  // Half the shorter side is the limit, so neighbouring corners cannot overlap: 40 by 20 allows
  // 10. The outer max keeps the limit from going negative when the inset rectangle has no size
  // left, as clamp needs ordered bounds.
  const double most = std::max(0.0, std::min(rect.width(), rect.height()) / 2);
  const auto cut = [most](double radius) { return std::clamp(radius, 0.0, most); };
  const double tl = cut(corners[0]);
  const double tr = cut(corners[1]);
  const double br = cut(corners[2]);
  const double bl = cut(corners[3]);
  const double left = rect.left();
  const double top = rect.top();
  const double right = rect.right();
  const double bottom = rect.bottom();
  QPainterPath path;
  // Runs clockwise from the end of the top left corner; a zero radius collapses its curve to a
  // point, leaving a sharp corner.
  path.moveTo(left + tl, top);
  path.lineTo(right - tr, top);
  path.cubicTo(right - tr * (1 - kHandle), top, right, top + tr * (1 - kHandle), right, top + tr);
  path.lineTo(right, bottom - br);
  path.cubicTo(right, bottom - br * (1 - kHandle), right - br * (1 - kHandle), bottom, right - br, bottom);
  path.lineTo(left + bl, bottom);
  path.cubicTo(left + bl * (1 - kHandle), bottom, left, bottom - bl * (1 - kHandle), left, bottom - bl);
  path.lineTo(left, top + tl);
  path.cubicTo(left, top + tl * (1 - kHandle), left + tl * (1 - kHandle), top, left + tl, top);
  path.closeSubpath();
  return path;
}

// Radii are ordered top left, top right, bottom right, bottom left. An unknown shape name gets the
// uniform radius, and a list of fewer than four gives square corners.
OutlineCorners outlineCorners(const QString& shape, const QRectF& rect, double radius, const QVariantList& corners) {
  if (shape == QLatin1String("capsule")) {
    const double half = rect.height() / 2;
    return {half, half, half, half};
  }
  if (shape == QLatin1String("corners")) {
    if (corners.size() < 4) return {0, 0, 0, 0};
    return {corners[0].toDouble(), corners[1].toDouble(), corners[2].toDouble(), corners[3].toDouble()};
  }
  return {radius, radius, radius, radius};
}

DashedOutline::DashedOutline(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

// Setters call this only after a real change, so assigning an equal value neither repaints nor
// signals.
void DashedOutline::touch() {
  update();
  Q_EMIT changed();
}

void DashedOutline::setShape(const QString& shape) {
  if (shape_ == shape) return;
  shape_ = shape;
  touch();
}

void DashedOutline::setRadius(double radius) {
  if (radius_ == radius) return;
  radius_ = radius;
  touch();
}

void DashedOutline::setCorners(const QVariantList& corners) {
  if (corners_ == corners) return;
  corners_ = corners;
  touch();
}

void DashedOutline::setColor(const QColor& color) {
  if (color_ == color) return;
  color_ = color;
  touch();
}

void DashedOutline::setFillColor(const QColor& color) {
  if (fillColor_ == color) return;
  fillColor_ = color;
  touch();
}

void DashedOutline::setLineWidth(double width) {
  if (lineWidth_ == width) return;
  lineWidth_ = width;
  touch();
}

void DashedOutline::setDashPattern(const QVariantList& pattern) {
  if (dashPattern_ == pattern) return;
  dashPattern_ = pattern;
  touch();
}

void DashedOutline::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  const QRectF whole(0, 0, width(), height());
  if (fillColor_.alpha() > 0) {
    painter->fillPath(outlinePath(whole, outlineCorners(shape_, whole, radius_, corners_)), fillColor_);
  }
  painter->setPen(dashedPen(color_, lineWidth_, dashPattern_));
  painter->setBrush(Qt::NoBrush);
  // The stroke lies along the inside of the edge: its centre line half a width in.
  const double half = lineWidth_ / 2;
  const QRectF inner = whole.adjusted(half, half, -half, -half);
  // Radii come from the whole rectangle and then shrink by the inset, keeping the stroke's corners
  // concentric with the fill's: a capsule 20 high with a line of 2 goes from 10 to 9, half the
  // inner height of 18.
  OutlineCorners corners = outlineCorners(shape_, whole, radius_, corners_);
  for (double& corner : corners) corner = std::max(0.0, corner - half);
  painter->drawPath(outlinePath(inner, corners));
}

}  // namespace vorla::app
