#pragma once
// The pointing hand over an item while `active` (fill the item with it); the pointer is left
// alone otherwise. Set from C++: qmllint 6.4 has no type for a handler's cursor shape.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

class PointingHandCursor : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

 public:
  explicit PointingHandCursor(QQuickItem* parent = nullptr);
  bool active() const { return active_; }
  void setActive(bool active);
  // Whether the pointing hand is set now.
  Q_INVOKABLE bool showsPointingHand() const;

 Q_SIGNALS:
  void activeChanged();

 private:
  bool active_ = false;
};

}  // namespace vorla::app
