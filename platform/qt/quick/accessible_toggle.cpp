#include "platform/qt/quick/accessible_toggle.hpp"

#include <QTimer>
#include <QVariant>

#include "platform/qt/quick/qml_attached.hpp"

namespace platform {

AccessibleToggleAttached* AccessibleToggle::qmlAttachedProperties(QObject* object) {
  return new AccessibleToggleAttached(object);
}

AccessibleToggleAttached::AccessibleToggleAttached(QObject* object)
    : QObject(object), item_(qobject_cast<QQuickItem*>(object)) {
  QAccessible::installActivationObserver(this);
  if (!item_) return;
  // The control's own writes come before it tells of these changes.
  for (const char* changed : {SIGNAL(pressedChanged()), SIGNAL(checkedChanged()), SIGNAL(checkableChanged())}) {
    if (item_->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(changed + 1)) >= 0) {
      connect(item_.data(), changed, this, SLOT(reapply()));
    }
  }
  // Once the control is made (it writes its state as it completes).
  QTimer::singleShot(0, this, &AccessibleToggleAttached::reapply);
}

AccessibleToggleAttached::~AccessibleToggleAttached() { QAccessible::removeActivationObserver(this); }

void AccessibleToggleAttached::setOn(bool on) {
  if (isOn_ == on) return;
  isOn_ = on;
  Q_EMIT isOnChanged();
  reapply();
}

void AccessibleToggleAttached::apply(QQuickItem* item, bool on, bool held) {
  QObject* accessible = item != nullptr ? attachedAccessibleOf(item) : nullptr;
  if (accessible == nullptr) return;
  // Each write tells a reader only when the value changes (a change of checked reaches the
  // desktop's bridge as a state change).
  accessible->setProperty("checkable", true);
  accessible->setProperty("checked", on);
  accessible->setProperty("pressed", on || held);
}

void AccessibleToggleAttached::reapply() {
  if (!item_) return;
  apply(item_.data(), isOn_, item_->property("pressed").toBool());
}

void AccessibleToggleAttached::accessibilityActiveChanged(bool active) {
  // The controls write their state as a reader starts: after them.
  if (active) QTimer::singleShot(0, this, &AccessibleToggleAttached::reapply);
}

}  // namespace platform
