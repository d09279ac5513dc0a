#pragma once
// An attachment's picture from its bytes (import Vorla.Chat.Attachments): decoded on the main
// thread each time `data` changes, drawn to fill the item (aspect fill, centred) and clipped to
// a rounded rectangle of `radius`. `isDecoded` is false for absent or unreadable bytes, where
// the owner shows its placeholder. `data` takes a byte array (an ArrayBuffer in QML) or a list
// of byte values (signed or not), as a message map carries a thumbnail.

#include <QImage>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

class AttachmentPhotoView : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariant data READ data WRITE setData NOTIFY dataChanged)
  Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
  Q_PROPERTY(bool isDecoded READ isDecoded NOTIFY dataChanged)

 public:
  explicit AttachmentPhotoView(QQuickItem* parent = nullptr);
  QVariant data() const { return data_; }
  void setData(const QVariant& data);
  double radius() const { return radius_; }
  void setRadius(double radius);
  bool isDecoded() const { return !image_.isNull(); }

  void paint(QPainter* painter) override;

  static QByteArray bytesOf(const QVariant& value);

 Q_SIGNALS:
  void dataChanged();
  void radiusChanged();

 private:
  QVariant data_;
  QImage image_;
  double radius_ = 16;
};

}  // namespace vorla::app
