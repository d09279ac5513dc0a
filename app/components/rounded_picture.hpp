#pragma once
// A full-colour SVG picture fitted into the item (its aspect kept, centred) and clipped to a
// rounded rectangle of `radius`: Qt Quick clips to rectangles only, so the picture is drawn
// through QPainter with the rounded clip. Nothing is drawn for a missing or unreadable file.

#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

class RoundedPicture : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY changed)
  Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)
  Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY changed)

 public:
  explicit RoundedPicture(QQuickItem* parent = nullptr);
  QUrl source() const { return source_; }
  void setSource(const QUrl& source);
  double radius() const { return radius_; }
  void setRadius(double radius);
  // Whether the source is a readable SVG.
  bool isLoaded() const { return isLoaded_; }

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void changed();

 private:
  QUrl source_;
  double radius_ = 12;
  bool isLoaded_ = false;
};

}  // namespace vorla::app
