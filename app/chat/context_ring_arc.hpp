#pragma once
// The context ring's drawing (import Vorla.Chat): a full circle in the system gray at 20 % with
// flat ends, and over it the arc from the top, clockwise, to `fraction` in `color` with round
// ends; both `lineWidth` wide and inset by half of it, so the stroke stays inside the item.

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace vorla::app::chat {

class ContextRingArc : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double fraction READ fraction WRITE setFraction NOTIFY changed)
  Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY changed)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)

 public:
  explicit ContextRingArc(QQuickItem* parent = nullptr);
  double fraction() const { return fraction_; }
  void setFraction(double fraction);
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width);
  QColor color() const { return color_; }
  void setColor(const QColor& color);

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void changed();

 private:
  double fraction_ = 0;
  double lineWidth_ = 2.5;
  QColor color_;
};

}  // namespace vorla::app::chat
