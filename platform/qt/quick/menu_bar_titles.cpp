#include "menu_bar_titles.hpp"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

#include "platform/qt/quick/item_element_accessible.hpp"
#include "platform/qt/quick/qml_attached.hpp"

namespace platform {
namespace {

class MenuBarTitleAccessible final : public ItemElementAccessible {
 public:
  explicit MenuBarTitleAccessible(QQuickItem* title) : ItemElementAccessible(title) {}

  QString text(QAccessible::Text which) const override {
    QObject* attached = attachedAccessibleOf(title());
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

 private:
  QQuickItem* title() const { return item(); }
};

// Every MenuBarItem's (the class's name comes before Qt Quick's own item's as a reader's object is
// looked for), once QML made it a reader's object (gave it an Accessible), as Qt Quick's items are.
QAccessibleInterface* titleInterface(const QString& className, QObject* object) {
  if (className != QLatin1String("QQuickMenuBarItem")) return nullptr;
  auto* title = qobject_cast<QQuickItem*>(object);
  if (title == nullptr || attachedAccessibleOf(title) == nullptr) return nullptr;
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
