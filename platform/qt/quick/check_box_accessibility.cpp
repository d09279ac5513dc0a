#include "check_box_accessibility.hpp"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqml.h>

#include "platform/qt/quick/item_element_accessible.hpp"
#include "platform/qt/quick/qml_attached.hpp"

namespace platform {
namespace {

// The Accessible that QML's `Accessible.…` of the control wrote, the one Qt reads: a control may
// hold more than one object of that class (another made for it holds nothing).
QObject* accessibleOf(const QQuickItem* control) {
  QObject* any = attachedAccessibleOf(control);
  if (any == nullptr) return nullptr;
  const QQmlAttachedPropertiesFunc func = qmlAttachedPropertiesFunction(nullptr, any->metaObject());
  QObject* written = func != nullptr ? qmlAttachedPropertiesObject(const_cast<QQuickItem*>(control), func, false) : nullptr;
  return written != nullptr ? written : any;
}

class CheckBoxAccessible final : public ItemElementAccessible {
 public:
  explicit CheckBoxAccessible(QQuickItem* control) : ItemElementAccessible(control) {}

  QString text(QAccessible::Text which) const override {
    QObject* attached = accessibleOf(control());
    switch (which) {
      case QAccessible::Name: {
        const QString name = attached != nullptr ? attached->property("name").toString() : QString();
        return name.isEmpty() ? control()->property("text").toString() : name;
      }
      case QAccessible::Description:
        return attached != nullptr ? attached->property("description").toString() : QString();
      default:
        return {};
    }
  }
  QAccessible::Role role() const override { return QAccessible::CheckBox; }
  // As Qt reads a check box's: hidden while it, its window or its opacity hides it.
  QAccessible::State state() const override {
    QAccessible::State state;
    QQuickWindow* window = control()->window();
    state.invisible = window == nullptr || !window->isVisible() || !control()->isVisible() ||
                      qFuzzyIsNull(control()->opacity());
    state.disabled = !control()->isEnabled();
    state.focusable = control()->activeFocusOnTab() || control()->property("focusPolicy").toInt() != Qt::NoFocus;
    state.focused = control()->hasActiveFocus();
    state.checkable = true;
    // As the Accessible says, which tells the change (the control's own may follow it later).
    QObject* attached = accessibleOf(control());
    state.checked = (attached != nullptr ? attached : static_cast<QObject*>(control()))->property("checked").toBool();
    return state;
  }

  QStringList actionNames() const override { return {toggleAction()}; }
  void doAction(const QString& name) override {
    if (name != toggleAction() || !control()->isEnabled()) return;
    if (control()->metaObject()->indexOfMethod("accessibleToggleAction()") != -1) {
      QMetaObject::invokeMethod(control(), "accessibleToggleAction");
      return;
    }
    QMetaObject::invokeMethod(control(), "toggle");
    QMetaObject::invokeMethod(control(), "toggled");
  }

 private:
  QQuickItem* control() const { return item(); }
};

// Every CheckBox's and Switch's (their classes' names come before Qt Quick's own item's as a
// reader's object is looked for), once QML made it a reader's object (gave it an Accessible).
QAccessibleInterface* checkBoxInterface(const QString& className, QObject* object) {
  if (className != QLatin1String("QQuickCheckBox") && className != QLatin1String("QQuickSwitch")) return nullptr;
  auto* control = qobject_cast<QQuickItem*>(object);
  if (control == nullptr || attachedAccessibleOf(control) == nullptr) return nullptr;
  return new CheckBoxAccessible(control);
}

}  // namespace

void CheckBoxAccessibility::install() {
  static const bool installed = [] {
    QAccessible::installFactory(&checkBoxInterface);
    return true;
  }();
  (void)installed;
}

}  // namespace platform
