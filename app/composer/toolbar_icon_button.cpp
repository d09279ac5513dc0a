/*
 * Works out where the button's icon, notch and dot go, and paints the icon with the notch cut out.
 * ToolbarIconLayout::of is the one source of positions: layout() hands them to QML, and
 * ToolbarNotchedIcon takes from them its implicit size, the size it requests from the image
 * provider and the shapes it paints. The dot is not painted here; QML only gets its rectangle.
 */
#include "toolbar_icon_button.hpp"

#include <QPainter>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickWindow>

namespace vorla::app {

namespace {

constexpr double kIcon = 20;
constexpr double kWithDot = 24;
constexpr double kNotch = 10;
constexpr double kDot = 8;

}  // namespace

ToolbarIconLayout ToolbarIconLayout::of(bool showsAttentionDot) {
  if (!showsAttentionDot) return {kIcon, QRectF(0, 0, kIcon, kIcon), {}, {}};
  // (24 - 20) / 2 = 2, so the icon spans 2 to 22. The notch then starts at x = 22 - 10 + 1 = 13, y
  // = 1, and the dot at x = 22 - 8 = 14, y = 2, which centres both on (18, 6).
  const double inset = (kWithDot - kIcon) / 2;
  const QRectF icon(inset, inset, kIcon, kIcon);
  // At the icon's top-trailing corner, then 1 right and 1 up.
  const QRectF notch(icon.right() - kNotch + 1, icon.top() - 1, kNotch, kNotch);
  // The dot frame is the icon's; the dot sits at its top-trailing corner.
  const QRectF dot(icon.right() - kDot, icon.top(), kDot, kDot);
  return {kWithDot, icon, notch, dot};
}

QVariantMap ToolbarIcon::layout(bool showsAttentionDot) const {
  const ToolbarIconLayout l = ToolbarIconLayout::of(showsAttentionDot);
  // Each rectangle is square, so its width stands for both sides; without the dot the notch and
  // dot values are all 0.
  return {{QStringLiteral("side"), l.side},          {QStringLiteral("iconX"), l.icon.x()},
          {QStringLiteral("iconY"), l.icon.y()},     {QStringLiteral("iconSide"), l.icon.width()},
          {QStringLiteral("notchX"), l.notch.x()},   {QStringLiteral("notchY"), l.notch.y()},
          {QStringLiteral("notchSide"), l.notch.width()}, {QStringLiteral("dotX"), l.dot.x()},
          {QStringLiteral("dotY"), l.dot.y()},       {QStringLiteral("dotSide"), l.dot.width()}};
}

QImage notchedIcon(const QImage& icon, double side, const QRectF& iconRect, const QRectF& notch) {
  const int pixels = static_cast<int>(side);
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so it has to be cleared before blending.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!icon.isNull()) painter.drawImage(iconRect, icon);
  // From here drawing erases by the brush's opacity, so the icon must already be in place. The
  // black itself never shows, and having no pen keeps an outline from widening the hole.
  painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawEllipse(notch);
  painter.end();
  return image;
}

ToolbarNotchedIcon::ToolbarNotchedIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
  const ToolbarIconLayout layout = ToolbarIconLayout::of(true);
  setImplicitSize(layout.side, layout.side);
}

void ToolbarNotchedIcon::setSource(const QUrl& source) {
  if (source_ == source) return;
  source_ = source;
  Q_EMIT sourceChanged();
  update();
}

QImage ToolbarNotchedIcon::iconImage() const {
  QQmlEngine* engine = qmlEngine(this);
  // A null image is not an error for paint: notchedIcon skips it and the item stays transparent.
  if (engine == nullptr || source_.scheme() != QStringLiteral("image")) return {};
  auto* provider = dynamic_cast<QQuickImageProvider*>(engine->imageProvider(source_.host()));
  if (provider == nullptr) return {};
  QString id = source_.path().mid(1);
  if (source_.hasQuery()) id += QLatin1Char('?') + source_.query(QUrl::FullyEncoded);
  const ToolbarIconLayout layout = ToolbarIconLayout::of(true);
  // Asks for device pixels, such as 40 by 40 at a ratio of 2; an item without a window counts as
  // ratio 1.
  const QSize pixels = (layout.icon.size() * (window() ? window()->effectiveDevicePixelRatio() : 1.0)).toSize();
  QSize size;
  return provider->requestImage(id, &size, pixels);
}

void ToolbarNotchedIcon::paint(QPainter* painter) {
  const ToolbarIconLayout layout = ToolbarIconLayout::of(true);
  const QImage image = notchedIcon(iconImage(), layout.side, layout.icon, layout.notch);
  painter->drawImage(QRectF(0, 0, width(), height()), image);
}

}  // namespace vorla::app
