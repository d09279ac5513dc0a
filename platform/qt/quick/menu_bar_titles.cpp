#include "menu_bar_titles.hpp"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace platform {
namespace {

// The object QML's Accessible attached to `item` (its name and description), or null.
QObject* accessibleAttached(const QQuickItem* item) {
  for (QObject* child : item->children()) {
    if (child->inherits("QQuickAccessibleAttached")) return child;
  }
  return nullptr;
}

class MenuBarTitleAccessible final : public QAccessibleObject, public QAccessibleActionInterface {
 public:
  explicit MenuBarTitleAccessible(QQuickItem* title) : QAccessibleObject(title) {}

  QWindow* window() const override { return title()->window(); }
  // The nearest item above it that a reader meets (its bar), else the window.
  QAccessibleInterface* parent() const override {
    QQuickWindow* window = title()->window();
    QQuickItem* content = window != nullptr ? window->contentItem() : nullptr;
    for (QQuickItem* up = title()->parentItem(); up != nullptr && up != content; up = up->parentItem()) {
      if (QAccessibleInterface* found = QAccessible::queryAccessibleInterface(up)) return found;
    }
    return window != nullptr ? QAccessible::queryAccessibleInterface(window) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }

  QString text(QAccessible::Text which) const override {
    QObject* attached = accessibleAttached(title());
    if (attached == nullptr) return {};
    switch (which) {
      case QAccessible::Name:
        return attached->property("name").toString();
      case QAccessible::Description:
        return attached->property("description").toString();
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    QQuickWindow* window = title()->window();
    if (window == nullptr) return {};
    const QRectF scene = title()->mapRectToScene(QRectF(0, 0, title()->width(), title()->height()));
    return QRect(window->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
  }
  QAccessible::Role role() const override { return QAccessible::MenuItem; }
  // As Qt reads an item's: hidden while it, its window or its opacity hides it.
  QAccessible::State state() const override {
    QAccessible::State state;
    QQuickWindow* window = title()->window();
    state.invisible = window == nullptr || !window->isVisible() || !title()->isVisible() ||
                      qFuzzyIsNull(title()->opacity());
    state.focusable = true;
    state.focused = title()->hasActiveFocus();
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  // A menu item's: pressed, it opens its menu as a click does (the bar opens a title's menu as the
  // title is triggered); not while it is disabled.
  QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
  void doAction(const QString& name) override {
    if (!title()->isEnabled()) return;
    if (name == pressAction()) {
      QMetaObject::invokeMethod(title(), "triggered");
    } else if (name == setFocusAction()) {
      title()->forceActiveFocus(Qt::OtherFocusReason);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QQuickItem* title() const { return static_cast<QQuickItem*>(object()); }
};

// Every MenuBarItem's (the class's name comes before Qt Quick's own item's as a reader's object is
// looked for), once QML made it a reader's object (gave it an Accessible), as Qt Quick's items are.
QAccessibleInterface* titleInterface(const QString& className, QObject* object) {
  if (className != QLatin1String("QQuickMenuBarItem")) return nullptr;
  auto* title = qobject_cast<QQuickItem*>(object);
  if (title == nullptr || accessibleAttached(title) == nullptr) return nullptr;
  return new MenuBarTitleAccessible(title);
}

}  // namespace

void MenuBarTitles::install() {
  static const bool installed = [] {
    QAccessible::installFactory(&titleInterface);
    return true;
  }();
  (void)installed;
}

}  // namespace platform
