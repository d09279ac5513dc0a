/*
 * Parses the SVG when the source changes, to publish isLoaded_, and again on each paint, which
 * fits, centres and clips it.
 */
#include "app/components/rounded_picture.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace vorla::app {

RoundedPicture::RoundedPicture(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void RoundedPicture::setSource(const QUrl& source) {
  if (source_ == source) return;
  source_ = source;
  // A URL that isn't a local file is not tried and counts as not loaded.
  isLoaded_ = source_.isLocalFile() && QSvgRenderer(source_.toLocalFile()).isValid();
  update();
  Q_EMIT changed();
}

void RoundedPicture::setRadius(double radius) {
  if (radius_ == radius) return;
  radius_ = radius;
  update();
  Q_EMIT changed();
}

void RoundedPicture::paint(QPainter* painter) {
  if (!isLoaded_) return;
  QSvgRenderer renderer(source_.toLocalFile());
  if (!renderer.isValid()) return;
  QSizeF picture = renderer.defaultSize();
  // A picture without a usable default size takes the item's, and so fills it.
  if (picture.isEmpty()) picture = QSizeF(width(), height());
  picture.scale(QSizeF(width(), height()), Qt::KeepAspectRatio);
  // A 100 by 50 picture in a 40 by 40 item becomes 40 by 20, starting at (0, 10).
  const QRectF frame((width() - picture.width()) / 2, (height() - picture.height()) / 2, picture.width(), picture.height());
  QPainterPath clip;
  clip.addRoundedRect(frame, radius_, radius_);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setClipPath(clip);
  renderer.render(painter, frame);
}

}  // namespace vorla::app
