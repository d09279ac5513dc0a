#pragma once
// The soft shadow under a card: a rounded rectangle blurred by `blurRadius`, painted on the
// CPU. (Shader effects draw nothing under the software scene graph, so a painted item it is.)
// The item is laid out `blurRadius` larger than the card on every side.

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace lumar::ui {

class LumarCardShadow : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY appearanceChanged)
  Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY appearanceChanged)
  Q_PROPERTY(double blurRadius READ blurRadius WRITE setBlurRadius NOTIFY appearanceChanged)

 public:
  explicit LumarCardShadow(QQuickItem* parent = nullptr);

  QColor color() const { return color_; }
  void setColor(const QColor& color);
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius);
  double blurRadius() const { return blurRadius_; }
  void setBlurRadius(double radius);

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void appearanceChanged();

 private:
  QColor color_ = Qt::transparent;
  double cornerRadius_ = 0;
  double blurRadius_ = 0;
};

}  // namespace lumar::ui
