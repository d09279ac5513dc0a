#include "lumar-ui/lumar_pointer_selection.hpp"

namespace lumar::ui {

void LumarPointerSelection::setTarget(QQuickItem* target) {
  targetGiven_ = true;
  follow(target);
}

void LumarPointerSelection::componentComplete() {
  if (!targetGiven_) follow(qobject_cast<QQuickItem*>(parent()));
}

void LumarPointerSelection::follow(QQuickItem* target) {
  if (target_ == target) return;
  QObject::disconnect(connection_);
  target_ = target;
  if (target != nullptr) {
    connection_ = connect(target, SIGNAL(selectedTextChanged()), this, SLOT(selectionChanged()));
  }
  Q_EMIT targetChanged();
}

void LumarPointerSelection::selectionChanged() {
  if (!target_ || target_->hasActiveFocus() || !target_->isEnabled() || !target_->isVisible()) return;
  if (target_->property("selectedText").toString().isEmpty()) return;
  target_->forceActiveFocus(Qt::MouseFocusReason);
}

}  // namespace lumar::ui
