#pragma once
// A Qt Quick item's own accessible side as one element, for an item whose accessible side Qt
// would read wrong (a control whose role Qt takes from its class) or make of its drawn parts:
// in the item's window, its parent the nearest item above it that a reader meets (else the
// window), no children, at the item's place on the screen, focusable and focused as the item is.
// A subclass says its text, role and actions (QAccessibleActionInterface); the item it stands
// for is `item()`. Installed through QAccessible::installFactory. Main thread only.

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace platform {

class ItemElementAccessible : public QAccessibleObject, public QAccessibleActionInterface {
 public:
  explicit ItemElementAccessible(QQuickItem* item) : QAccessibleObject(item) {}

  QWindow* window() const override { return item()->window(); }
  QAccessibleInterface* parent() const override {
    QQuickWindow* window = item()->window();
    QQuickItem* content = window != nullptr ? window->contentItem() : nullptr;
    for (QQuickItem* up = item()->parentItem(); up != nullptr && up != content; up = up->parentItem()) {
      if (QAccessibleInterface* found = QAccessible::queryAccessibleInterface(up)) return found;
    }
    return window != nullptr ? QAccessible::queryAccessibleInterface(window) : nullptr;
  }
  // One element: what the item draws is not spoken on its own.
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    QQuickWindow* window = item()->window();
    if (window == nullptr) return {};
    const QRectF scene = item()->mapRectToScene(QRectF(0, 0, item()->width(), item()->height()));
    return QRect(window->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.focusable = true;
    state.focused = item()->hasActiveFocus();
    state.invisible = !item()->isVisible() || item()->window() == nullptr;
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 protected:
  QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }
};

}  // namespace platform
