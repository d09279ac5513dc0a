#include "platform/qt/quick/hidden_control_focus.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QAccessible>
#include <QFocusEvent>

#include <utility>

#include "platform/qt/quick/engine_items.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/qml_attached.hpp"

namespace platform {

namespace {

// Whether `control` is hidden or disabled while what holds it is neither: its own change.
bool wentOnItsOwn(const QQuickItem* control) {
  const QQuickItem* holder = control->parentItem();
  if (holder == nullptr || !holder->isVisible() || !holder->isEnabled()) return false;
  return !control->isVisible() || !control->isEnabled();
}

// The innermost page (a panel: Accessible.Pane) `control` lies in below the top of its modal
// layer (a sheet, an alert), null when it lies in none, or in no modal layer.
QQuickItem* pageInModalLayer(const QQuickItem* control) {
  const QQuickWindow* window = control->window();
  QQuickItem* const layer = FocusChain::layer(window);
  if (layer == nullptr || window == nullptr || layer == window->contentItem()) return nullptr;
  const QObject* popup = layer->parent();
  if (popup == nullptr || !popup->inherits("QQuickPopup") || !popup->property("modal").toBool()) return nullptr;
  bool inLayer = false;
  QQuickItem* page = nullptr;
  for (QQuickItem* at = control->parentItem(); at != nullptr; at = at->parentItem()) {
    if (at == layer) {
      inLayer = true;
      break;
    }
    const QObject* accessible = page == nullptr ? attachedAccessibleOf(at) : nullptr;
    if (accessible != nullptr && accessible->property("role").toInt() == QAccessible::Pane) page = at;
  }
  return inLayer ? page : nullptr;
}

// The page of a modal layer that still shows while `control`, in it, went hidden with a part of it
// that holds the control (the digits of a page whose state changed in place, as a PIN can't be
// checked): null when the control shows, or went on its own, or went with its page.
QQuickItem* pageLeftShowing(const QQuickItem* control) {
  if (control->isVisible() || wentOnItsOwn(control)) return nullptr;
  QQuickItem* const page = pageInModalLayer(control);
  return page != nullptr && page->isVisible() ? page : nullptr;
}

}  // namespace

HiddenControlFocus::HiddenControlFocus() { QCoreApplication::instance()->installEventFilter(this); }

HiddenControlFocus& HiddenControlFocus::install() {
  // Never destroyed: the application's event filter must outlive the application's events.
  static HiddenControlFocus* const rule = new HiddenControlFocus();
  return *rule;
}

bool HiddenControlFocus::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn:
      if (QQuickItem* item = applicationItem(watched); item != nullptr && FocusChain::isOnAControl(item))
        follow(item);
      break;
    case QEvent::FocusOut:
      // The keyboard left the control while it still stands (for what is no control: a page's
      // blank place, a scope): what the control does later is no longer the keyboard's. Its own
      // going (disabled, Qt Quick gives the keyboard to the scope that held it) and the window
      // losing the keyboard for a while keep it followed.
      if (watched == held_.data() && static_cast<const QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason &&
          !wentOnItsOwn(held_.data()))
        forget();
      break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
      // What the person's key or press does in this turn is theirs (a button's own click hands the
      // keyboard on itself).
      personsTurn_ = true;
      if (!std::exchange(turnEndPosted_, true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
              personsTurn_ = false;
              turnEndPosted_ = false;
            },
            Qt::QueuedConnection);
      }
      break;
    default:
      break;
  }
  return false;
}

void HiddenControlFocus::forget() {
  disconnect(std::exchange(shown_, {}));
  disconnect(std::exchange(enabled_, {}));
  held_ = nullptr;
}

void HiddenControlFocus::follow(QQuickItem* control) {
  if (held_ == control) return;
  forget();
  held_ = control;
  shown_ = connect(control, &QQuickItem::visibleChanged, this, &HiddenControlFocus::changed);
  enabled_ = connect(control, &QQuickItem::enabledChanged, this, &HiddenControlFocus::changed);
}

void HiddenControlFocus::changed() {
  QQuickItem* control = held_.data();
  if (control == nullptr || personsTurn_ || gone_ == control) return;
  QQuickWindow* window = control->window();
  if (window == nullptr || window->contentItem() == nullptr) return;
  if (!wentOnItsOwn(control) && pageLeftShowing(control) == nullptr) return;
  // It passes the keyboard on itself, once it knows where.
  if (const auto* own = qmlAttachedTo<FocusChain, FocusChainAttached>(control, false);
      own != nullptr && own->handsOnItself())
    return;
  // Hidden, Qt Quick keeps the keyboard on it; disabled, it gives it to the scope that held it.
  QQuickItem* at = keyboardItem(window);
  if (at != control && at != nullptr && FocusChain::isOnAControl(at)) return;
  gone_ = control;
  window_ = window;
  lookAgain(2);
}

void HiddenControlFocus::lookAgain(int turns) {
  QMetaObject::invokeMethod(
      this,
      [this, turns] {
        if (turns > 1) {
          lookAgain(turns - 1);
          return;
        }
        QQuickItem* control = std::exchange(gone_, nullptr).data();
        QQuickWindow* window = std::exchange(window_, nullptr).data();
        if (control == nullptr || window == nullptr || control->window() != window || window->contentItem() == nullptr)
          return;
        // Shown and enabled again, or gone with what holds it meanwhile.
        QQuickItem* const page = pageLeftShowing(control);
        if (!wentOnItsOwn(control) && page == nullptr) return;
        if (const QQuickItem* top = FocusChain::layer(window); top == nullptr || !top->isAncestorOf(control)) return;
        QQuickItem* at = keyboardItem(window);
        // Someone placed it meanwhile.
        if (at != control && at != nullptr && FocusChain::isOnAControl(at)) return;
        // Gone with a part of its page: the page, which takes no keys, holds it, and the layer's rule
        // puts it on the page's first control (its default button first), as on a page made anew.
        if (page != nullptr)
          page->forceActiveFocus(Qt::OtherFocusReason);
        else
          FocusChain::moveFrom(window, control, true, Qt::OtherFocusReason);
      },
      Qt::QueuedConnection);
}

}  // namespace platform
