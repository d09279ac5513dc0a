#include "lumar-ui/card_shadow.hpp"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumar::ui {
namespace {

// One box-blur pass of `radius` pixels over premultiplied ARGB, along rows or columns.
void boxBlur(QImage& image, int radius, bool horizontal) {
  const int width = image.width();
  const int height = image.height();
  const int lines = horizontal ? height : width;
  const int length = horizontal ? width : height;
  std::vector<QRgb> line(static_cast<size_t>(length));
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) -> QRgb& {
      return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l))[i] : reinterpret_cast<QRgb*>(image.scanLine(i))[l];
    };
    for (int i = 0; i < length; ++i) line[static_cast<size_t>(i)] = at(i);
    const int window = 2 * radius + 1;
    for (int i = 0; i < length; ++i) {
      int a = 0, r = 0, g = 0, b = 0;
      for (int k = i - radius; k <= i + radius; ++k) {
        if (k < 0 || k >= length) continue;
        const QRgb p = line[static_cast<size_t>(k)];
        a += qAlpha(p);
        r += qRed(p);
        g += qGreen(p);
        b += qBlue(p);
      }
      at(i) = qRgba(r / window, g / window, b / window, a / window);
    }
  }
}

}  // namespace

LumarCardShadow::LumarCardShadow(QQuickItem* parent) : QQuickPaintedItem(parent) {
  connect(this, &LumarCardShadow::appearanceChanged, this, [this] { update(); });
}

void LumarCardShadow::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  Q_EMIT appearanceChanged();
}

void LumarCardShadow::setCornerRadius(double radius) {
  if (radius == cornerRadius_) return;
  cornerRadius_ = radius;
  Q_EMIT appearanceChanged();
}

void LumarCardShadow::setBlurRadius(double radius) {
  radius = std::max(0.0, radius);
  if (radius == blurRadius_) return;
  blurRadius_ = radius;
  Q_EMIT appearanceChanged();
}

void LumarCardShadow::paint(QPainter* painter) {
  const QSize size(static_cast<int>(std::ceil(width())), static_cast<int>(std::ceil(height())));
  if (size.isEmpty() || color_.alpha() == 0) return;
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter shape(&image);
    shape.setRenderHint(QPainter::Antialiasing);
    shape.setPen(Qt::NoPen);
    shape.setBrush(color_);
    const QRectF card = QRectF(QPointF(0, 0), QSizeF(width(), height())).adjusted(blurRadius_, blurRadius_, -blurRadius_, -blurRadius_);
    shape.drawRoundedRect(card, cornerRadius_, cornerRadius_);
  }
  // Three box passes of a third of the radius each come close to a Gaussian of that reach.
  const int pass = static_cast<int>(std::lround(blurRadius_ / 3.0));
  if (pass > 0) {
    for (int i = 0; i < 3; ++i) {
      boxBlur(image, pass, true);
      boxBlur(image, pass, false);
    }
  }
  painter->drawImage(QPointF(0, 0), image);
}

}  // namespace lumar::ui
