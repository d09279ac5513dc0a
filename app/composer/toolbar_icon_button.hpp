#pragma once
// Where the toolbar icon button draws its parts. Without the attention dot: the 20-point icon
// fills a 20-point button. With it: a 24-point button, the icon and a 20-point dot frame centred
// in it, a 10-point notch cut out of the icon at the icon's top-trailing corner moved 1 point
// right and 1 up, and the 8-point dot at the dot frame's top-trailing corner (inside the notch).
//
// QML (import Vorla.Composer): ToolbarIcon.layout(showsDot).

#include <QImage>
#include <QObject>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

struct ToolbarIconLayout {
  double side = 20;  // the button's square
  QRectF icon;       // in the button
  QRectF notch;      // the circle cut from the icon, in the button (empty without the dot)
  QRectF dot;        // in the button (empty without the dot)

  static ToolbarIconLayout of(bool showsAttentionDot);
};

class ToolbarIcon : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // {side, iconX, iconY, iconSide, notchX, notchY, notchSide, dotX, dotY, dotSide}.
  Q_INVOKABLE QVariantMap layout(bool showsAttentionDot) const;
};

// `icon` drawn into `side` × `side` at `iconRect` with the circle in `notch` cleared out of it.
QImage notchedIcon(const QImage& icon, double side, const QRectF& iconRect, const QRectF& notch);

// The icon with its notch, as the button shows it with the dot: `source` is an image provider
// URL ("image://<provider>/<id>", the template icon with its tint), drawn at the layout of the
// dotted button.
class ToolbarNotchedIcon : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)

 public:
  explicit ToolbarNotchedIcon(QQuickItem* parent = nullptr);

  QUrl source() const { return source_; }
  void setSource(const QUrl& source);
  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void sourceChanged();

 private:
  QImage iconImage() const;

  QUrl source_;
};

}  // namespace vorla::app
