#pragma once
// Hosts an animation view's item: it becomes the canvas's only child and fills it. The canvas
// keeps the same view for its life; it never owns it (the player that made the view does).

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

class AnimationCanvas : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)

 public:
  explicit AnimationCanvas(QQuickItem* parent = nullptr);

  QQuickItem* view() const { return view_; }
  void setView(QQuickItem* view);

 Q_SIGNALS:
  void viewChanged();

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  QPointer<QQuickItem> view_;
};

}  // namespace vorla::app
