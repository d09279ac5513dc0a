#include "lumar-ui/lumar_pointer_selection.hpp"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QTouchEvent>

namespace lumar::ui {

LumarPointerSelection::~LumarPointerSelection() { release(false); }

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
  release(false);
  target_ = target;
  if (target != nullptr) {
    connection_ = connect(target, SIGNAL(selectedTextChanged()), this, SLOT(selectionChanged()));
  }
  Q_EMIT targetChanged();
}

void LumarPointerSelection::selectionChanged() {
  if (!target_ || !target_->isEnabled() || !target_->isVisible()) return;
  if (target_->property("selectedText").toString().isEmpty()) {
    release(false);
    return;
  }
  if (watched_) return;
  QQuickWindow* window = target_->window();
  if (window == nullptr) return;
  QQuickItem* before = window->activeFocusItem();
  if (!target_->hasActiveFocus()) target_->forceActiveFocus(Qt::MouseFocusReason);
  if (!target_->hasActiveFocus()) return;
  keyboardBefore_ = before != target_ ? before : nullptr;
  watched_ = window;
  window->installEventFilter(this);
  target_->installEventFilter(this);
  // The keyboard gone elsewhere (a key, a field clicked): the watch ends with it.
  focusConnection_ = connect(target_, &QQuickItem::activeFocusChanged, this, [this](bool focused) {
    if (!focused) release(false);
  });
}

void LumarPointerSelection::release(bool giveBack) {
  QObject::disconnect(focusConnection_);
  if (watched_) watched_->removeEventFilter(this);
  if (target_) target_->removeEventFilter(this);
  watched_ = nullptr;
  QPointer<QQuickItem> before = keyboardBefore_;
  keyboardBefore_ = nullptr;
  if (!giveBack || !target_) return;
  QMetaObject::invokeMethod(target_, "deselect");
  if (before && before->isVisible() && before->isEnabled() && before->window() == target_->window()) {
    before->forceActiveFocus(Qt::MouseFocusReason);
  }
}

bool LumarPointerSelection::eventFilter(QObject* watched, QEvent* event) {
  if (!target_) return false;
  if (watched == target_) {
    // The text keeps only the keys that act on its selection (copying it, selecting all, plain
    // and shifted keys): every other key with Ctrl, Alt or Meta is the window's (Back, the
    // menus' keys), as it is while no text holds the keyboard.
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool held = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    if (!held || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) return false;
    key->ignore();
    return true;
  }
  if (watched != watched_) return false;
  QPointF scenePoint;
  if (event->type() == QEvent::MouseButtonPress) {
    scenePoint = static_cast<QMouseEvent*>(event)->scenePosition();
  } else if (event->type() == QEvent::TouchBegin) {
    const auto* touch = static_cast<QTouchEvent*>(event);
    if (touch->points().isEmpty()) return false;
    scenePoint = touch->points().front().scenePosition();
  } else {
    return false;
  }
  // A press in the text is its own (a new selection there, or a click that clears it).
  if (target_->contains(target_->mapFromScene(scenePoint))) return false;
  release(true);
  return false;
}

}  // namespace lumar::ui
