/*
 * Paints a note's paper as a Qt Quick item: a blurred shadow, the fill, then a stroke, all derived
 * from one outline. The setters ignore equal values and otherwise end in touch, which asks for a
 * repaint and emits the signal that the properties share. paint reads the stored values, renders
 * the shadow into an image of its own and has blurImage soften it before it is drawn underneath.
 */
#include "app/notes/note_paper_shape.hpp"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/components/dashed_outline.hpp"
#include "app/notes/note_sticky_rules.hpp"

namespace vorla::app {
namespace {

// One box pass of `half` on each side along rows (or columns) of premultiplied pixels.
void boxPass(QImage& image, int half, bool alongRows) {
  const int width = image.width();
  const int height = image.height();
  const int lines = alongRows ? height : width;
  const int length = alongRows ? width : height;
  // The width is odd so that the window stays centred on its pixel: a half of 2 spans 5 pixels.
  const int window = 2 * half + 1;
  // Holds the original values of one line, since results overwrite the image while later windows
  // still need them.
  std::vector<std::array<int, 4>> line(static_cast<std::size_t>(length));
  for (int l = 0; l < lines; ++l) {
    const auto pixel = [&](int i) -> QRgb* {
      return alongRows ? reinterpret_cast<QRgb*>(image.scanLine(l)) + i : reinterpret_cast<QRgb*>(image.scanLine(i)) + l;
    };
    for (int i = 0; i < length; ++i) {
      const QRgb p = *pixel(i);
      line[static_cast<std::size_t>(i)] = {qAlpha(p), qRed(p), qGreen(p), qBlue(p)};
    }
    std::array<int, 4> sum{0, 0, 0, 0};
    // Positions outside the line count as clear, so colour fades out at the image's edge while the
    // divisor stays the full window.
    const auto at = [&](int i) -> const std::array<int, 4>& {
      static const std::array<int, 4> clear{0, 0, 0, 0};
      return i < 0 || i >= length ? clear : line[static_cast<std::size_t>(i)];
    };
    // Fills the sum for the window centred on pixel 0.
    for (int i = -half; i <= half; ++i) {
      for (int c = 0; c < 4; ++c) sum[c] += at(i)[c];
    }
    for (int i = 0; i < length; ++i) {
      *pixel(i) = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
      // Slides the window one step, so the cost per pixel does not grow with the radius. With a
      // half of 1 at i = 4, pixel 6 enters and pixel 3 leaves.
      for (int c = 0; c < 4; ++c) sum[c] += at(i + half + 1)[c] - at(i - half)[c];
    }
  }
}

}  // namespace

// Needs a 32-bit premultiplied image: boxPass reads pixels as QRgb and averages colour without
// weighting it by alpha.
void blurImage(QImage& image, double radius) {
  // A radius of 6 gives a half of 3, a 7-pixel window; a radius below 1 rounds to 0 and leaves the
  // image as it is.
  const int half = std::max(0, static_cast<int>(std::lround(radius / 2)));
  if (half == 0 || image.isNull()) return;
  for (int pass = 0; pass < 3; ++pass) {
    boxPass(image, half, true);
    boxPass(image, half, false);
  }
}

NotePaperShape::NotePaperShape(QQuickItem* parent)
    : QQuickPaintedItem(parent),
      corners_{kStickyCorners.topLeft, kStickyCorners.topRight, kStickyCorners.bottomRight,
               kStickyCorners.bottomLeft} {
  setAntialiasing(true);
}

// update() only schedules a paint, so several property changes in a row can end in one repaint.
void NotePaperShape::touch() {
  update();
  Q_EMIT changed();
}

void NotePaperShape::setCorners(const QVariantList& corners) {
  // Returning early on an equal value also keeps a binding that writes the same value back from
  // looping.
  if (corners_ == corners) return;
  corners_ = corners;
  touch();
}

void NotePaperShape::setFillColor(const QColor& color) {
  if (fillColor_ == color) return;
  fillColor_ = color;
  touch();
}

void NotePaperShape::setShadowColor(const QColor& color) {
  if (shadowColor_ == color) return;
  shadowColor_ = color;
  touch();
}

void NotePaperShape::setShadowRadius(double radius) {
  if (shadowRadius_ == radius) return;
  shadowRadius_ = radius;
  touch();
}

void NotePaperShape::setShadowOffsetY(double offset) {
  if (shadowOffsetY_ == offset) return;
  shadowOffsetY_ = offset;
  touch();
}

void NotePaperShape::setStrokeColor(const QColor& color) {
  if (strokeColor_ == color) return;
  strokeColor_ = color;
  touch();
}

void NotePaperShape::setStrokeWidth(double width) {
  if (strokeWidth_ == width) return;
  strokeWidth_ = width;
  touch();
}

void NotePaperShape::setMargin(double margin) {
  if (margin_ == margin) return;
  margin_ = margin;
  touch();
}

void NotePaperShape::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  const QRectF shape = QRectF(0, 0, width(), height()).adjusted(margin_, margin_, -margin_, -margin_);
  // A margin of half the item's size or more leaves nothing to draw: 20 wide with a margin of 10
  // gives 0.
  if (shape.width() <= 0 || shape.height() <= 0) return;
  const OutlineCorners corners = outlineCorners(QStringLiteral("corners"), shape, 0, corners_);
  const QPainterPath path = outlinePath(shape, corners);
  if (shadowColor_.alpha() > 0) {
    // The image covers the whole item, so the blur can spread into the margin. Sizes round up: a
    // width of 40.5 gets 41 pixels.
    QImage shadow(static_cast<int>(std::ceil(width())), static_cast<int>(std::ceil(height())),
                  QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
      // The inner scope ends this painter before blurImage changes the pixels directly.
      QPainter shadowPainter(&shadow);
      shadowPainter.setRenderHint(QPainter::Antialiasing);
      shadowPainter.fillPath(path.translated(0, shadowOffsetY_), shadowColor_);
    }
    blurImage(shadow, shadowRadius_);
    painter->drawImage(QPointF(0, 0), shadow);
  }
  if (fillColor_.alpha() > 0) painter->fillPath(path, fillColor_);
  if (strokeColor_.alpha() > 0 && strokeWidth_ > 0) {
    QPen pen(strokeColor_, strokeWidth_);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the path moves in by half the width to keep the line inside
    // the shape. For a width of 4, the edges move in by 2 and each corner shrinks by 2, stopping
    // at 0.
    const double half = strokeWidth_ / 2;
    OutlineCorners inner = corners;
    for (double& corner : inner) corner = std::max(0.0, corner - half);
    painter->drawPath(outlinePath(shape.adjusted(half, half, -half, -half), inner));
  }
}

}  // namespace vorla::app
