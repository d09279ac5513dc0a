#pragma once
// An item that takes every press, hover and wheel turn over it and does nothing with them, so
// that nothing beneath it answers: laid behind the content of a card or panel that lies over
// other content, it keeps the pointer with the card where its own content leaves a gap.
//
// QML (import PlatformUI):
//   PointerShield { anchors.fill: parent }

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace platform {

class PointerShield : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit PointerShield(QQuickItem* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void hoverEnterEvent(QHoverEvent* event) override;
  void hoverMoveEvent(QHoverEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void touchEvent(QTouchEvent* event) override;
};

}  // namespace platform
