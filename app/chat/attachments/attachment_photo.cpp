/*
 * Turns a QML value into bytes and a decoded image when the data is set, so painting only scales
 * and clips the stored image. Each setter ignores an equal value, and otherwise notifies and asks
 * for a repaint.
 */
#include "attachment_photo.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QVariantList>

#include "platform/qt/image_formats.hpp"

namespace vorla::app {

AttachmentPhotoView::AttachmentPhotoView(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

QByteArray AttachmentPhotoView::bytesOf(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return {};
  if (value.typeId() == QMetaType::QByteArray) return value.toByteArray();
  if (value.canConvert<QVariantList>() && value.typeId() != QMetaType::QString) {
    const QVariantList list = value.toList();
    QByteArray bytes;
    bytes.reserve(list.size());
    // Keeps the low eight bits, so signed and unsigned lists agree: -1 and 255 both become 0xFF.
    for (const auto& item : list) bytes.append(static_cast<char>(item.toInt() & 0xFF));
    return bytes;
  }
  return value.toByteArray();
}

void AttachmentPhotoView::setData(const QVariant& data) {
  if (data == data_) return;
  data_ = data;
  const QByteArray bytes = bytesOf(data_);
  image_ = bytes.isEmpty() ? QImage() : platform::decodeImage(bytes);
  // Emitted after the image is replaced, since isDecoded shares this signal.
  Q_EMIT dataChanged();
  update();
}

void AttachmentPhotoView::setRadius(double radius) {
  if (radius == radius_) return;
  radius_ = radius;
  Q_EMIT radiusChanged();
  update();
}

void AttachmentPhotoView::paint(QPainter* painter) {
  if (image_.isNull() || width() <= 0 || height() <= 0) return;
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, width(), height()), radius_, radius_);
  painter->setClipPath(clip);
  const QSizeF filled = QSizeF(image_.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatioByExpanding);
  // The scaled image covers the item and may overhang one axis: 400x200 in a 100x100 item becomes
  // 200x100 at x = -50, and the clip cuts both sides.
  const QRectF target((width() - filled.width()) / 2, (height() - filled.height()) / 2, filled.width(), filled.height());
  painter->drawImage(target, image_);
}

}  // namespace vorla::app
