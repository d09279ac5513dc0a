#include "app/designkit/keyboard_focus_mark.hpp"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>

#include "platform/qt/quick/accessible_focus.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/menu_keys.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/quick/engine_items.hpp"

namespace vorla::app {
namespace {

bool isReturnKey(const QKeyEvent& key) {
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

// A button whose Return means more than a press: the rows of Qt Quick's own file and folder
// panels, which open their folder (or choose their file) on Return as on a double click, and on
// Space are only chosen. Return reaches them as it is.
// A key that moves within what holds the keyboard: the arrows, Home, End, Page Up and Page Down,
// alone or with Shift.
bool movesWithin(const QKeyEvent& key) {
  if ((key.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) != Qt::NoModifier) return false;
  switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    default:
      return false;
  }
}

bool takesReturnItself(const QQuickItem& button) {
  return button.inherits("QQuickFileDialogDelegate") || button.inherits("QQuickFolderDialogDelegate");
}

bool isSpaceKey(const QKeyEvent& key) {
  return key.key() == Qt::Key_Space && key.modifiers() == Qt::NoModifier;
}

// Whether a person can see `item`: shown, of some size, and not faded out wholly.
bool isSeen(const QQuickItem& item) {
  if (!item.isVisible() || item.width() <= 0 || item.height() <= 0) return false;
  for (const QQuickItem* at = &item; at != nullptr; at = at->parentItem()) {
    if (at->opacity() <= 0) return false;
  }
  return true;
}

qreal radiusOf(const QQuickItem& item) {
  qreal radius = 6;
  const auto* background = item.property("background").value<QQuickItem*>();
  if (background != nullptr && background->property("radius").isValid()) {
    radius = background->property("radius").toReal();
  } else if (item.property("radius").isValid()) {
    radius = item.property("radius").toReal();
  } else if (item.property("cornerRadius").isValid()) {
    radius = item.property("cornerRadius").toReal();
  }
  return std::clamp(radius, 0.0, std::min(item.width(), item.height()) / 2);
}

}  // namespace

bool marksItsOwnFocus(const QQuickItem* item) {
  return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit") || item->inherits("QQuickFlickable");
}

void MacKeyboardFocusTracker::setWindow(QQuickWindow* window) {
  if (window_ == window) return;
  if (window_) window_->removeEventFilter(this);
  QObject::disconnect(focusConnection_);
  QObject::disconnect(frameConnection_);
  window_ = window;
  windowObject_ = window;
  keysLast_ = false;
  setTarget(nullptr);
  if (window != nullptr) {
    window->installEventFilter(this);
    platform::FocusChain::install(window);
    platform::MenuKeys::install(window);
    // Focus events go to the items: how the keyboard reached one is seen on the application.
    if (!watchesFocus_) {
      QCoreApplication::instance()->installEventFilter(this);
      watchesFocus_ = true;
    }
    focusConnection_ = connect(window, &QQuickWindow::activeFocusItemChanged, this, [this] { focusMoved(); });
    // The marked item may move or change size (a scroll, a layout): measured again each frame.
    frameConnection_ = connect(window, &QQuickWindow::afterAnimating, this, [this] { measure(); });
    if (!returnsConnection_) {
      returnsConnection_ = connect(&platform::KeyboardReturns::shared(), &platform::KeyboardReturns::returnedFromKeys,
                                   this, &MacKeyboardFocusTracker::keyboardBack);
      connect(&platform::KeyboardReturns::shared(), &platform::KeyboardReturns::reachedInLayerFromKeys, this,
              &MacKeyboardFocusTracker::keyboardBack);
    }
  }
  Q_EMIT windowChanged();
}

bool MacKeyboardFocusTracker::eventFilter(QObject* watched, QEvent* event) {
  // Every event of the application passes here (a window being destroyed too): the window is
  // compared as an object, and read as a window only for the events that concern it.
  if (event->type() == QEvent::FocusIn) {
    // The item the keyboard reached, and how: by Tab or Shift+Tab it is marked.
    QQuickItem* item = platform::applicationItem(watched);
    QQuickWindow* window = item != nullptr ? item->window() : nullptr;
    if (window != nullptr && static_cast<QObject*>(window) == windowObject_.data() &&
        item == window->activeFocusItem()) {
      const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
      const bool byTab = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
      // As this desktop shows the focus once keys are in use: a control (a Tab stop) a rule gives
      // the keyboard while a key was the window's last input (a page made anew after Return gives
      // it its first control) is marked as after a Tab; a press ends it. A container is never
      // marked; the keyboard given back as layers close follows their own rule (KeyboardReturns).
      const bool byKeys = byTab || (keysLast_ && reason == Qt::OtherFocusReason && item->activeFocusOnTab());
      // The marked item's own focus-in told late (held for a screen reader until the keyboard's
      // moves settled) keeps its mark.
      if (item == target_.data()) return false;
      setTarget(byKeys && item != window->contentItem() && !marksItsOwnFocus(item) ? item : nullptr);
    }
    return false;
  }
  if (watched == nullptr || watched != windowObject_.data()) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto& key = *static_cast<const QKeyEvent*>(event);
      keysLast_ = true;
      const bool pressKey = isReturnKey(key) || isSpaceKey(key);
      if (!pressKey && !movesWithin(key)) break;
      // A key in a web page is left to the engine, which shows the page's focus itself.
      QQuickWindow* window = liveWindow();
      QQuickItem* item = window != nullptr ? platform::applicationItem(window->activeFocusItem()) : nullptr;
      if (item == nullptr || item == window->contentItem() || marksItsOwnFocus(item)) break;
      const bool button = item->inherits("QQuickAbstractButton");
      // Return and Space press the button that holds the keyboard alike, however it got it (a
      // Tab, a layer closing, the page giving its first control the keyboard as it came after a
      // click), as this desktop's buttons take both. A button the person cannot see (its page
      // hidden, faded out) takes neither: a key acts only on what shows (Return goes on as it is,
      // which such a button leaves to what holds it).
      if (pressKey && button && !isSeen(*item)) return isSpaceKey(key);
      // A key pressing what holds the keyboard, or moving in it though a click gave it (a list's
      // current row by the arrows), shows the ring from the first of them, as this desktop does.
      if (!target_ && (item->activeFocusOnTab() || button)) setTarget(item);
      if (isReturnKey(key) && button && item->isEnabled() && !takesReturnItself(*item)) {
        // As Space does: pressed and let go.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QPointer<QQuickItem> pressed = item;
        QCoreApplication::sendEvent(pressed, &press);
        if (pressed) QCoreApplication::sendEvent(pressed, &release);
        return true;
      }
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
      keysLast_ = false;
      setTarget(nullptr);
      break;
    default:
      break;
  }
  return false;
}

void MacKeyboardFocusTracker::focusMoved() {
  // The keyboard went elsewhere: the mark goes, unless the item it reached by Tab is marked.
  QQuickWindow* window = liveWindow();
  if (target_ && (window == nullptr || window->activeFocusItem() != target_)) setTarget(nullptr);
}

void MacKeyboardFocusTracker::keyboardBack(QQuickItem* item) {
  QQuickWindow* window = liveWindow();
  if (window == nullptr || item == nullptr || item->window() != window || window->activeFocusItem() != item) return;
  if (item == window->contentItem() || marksItsOwnFocus(item)) return;
  setTarget(item);
}

void MacKeyboardFocusTracker::setTarget(QQuickItem* target) {
  if (target_ != target) {
    target_ = target;
    Q_EMIT targetChanged();
  }
  measure();
}

void MacKeyboardFocusTracker::measure() {
  QRectF rect;
  QRectF clip;
  qreal radius = 0;
  if (target_ && target_->isVisible() && target_->hasActiveFocus()) {
    // A list that keeps the keyboard itself (the sidebar's) is ringed on its current row.
    QQuickItem* shown = platform::AccessibleFocus::currentRowIn(target_);
    if (shown == nullptr) shown = target_;
    rect = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
    clip = platform::FocusChain::clipRect(shown);
    // The ring stands just outside the edge: where that runs past the clip (a list along the
    // window's edge), it is drawn inset, whole inside the clip.
    const qreal outset = platform::FocusChain::kRevealMargin;
    const QRectF room = clip.adjusted(outset, outset, -outset, -outset);
    const QRectF inset = rect.intersected(room);
    if (!room.contains(rect) && !inset.isEmpty()) rect = inset;
    radius = radiusOf(*shown);
  } else if (target_) {
    // Hidden, or the keyboard went elsewhere without a Tab (a window's own focus change).
    target_ = nullptr;
    Q_EMIT targetChanged();
  }
  if (rect == rect_ && radius == radius_ && clip == clip_) return;
  rect_ = rect;
  clip_ = clip;
  radius_ = radius;
  Q_EMIT rectChanged();
  if (QQuickWindow* window = liveWindow()) window->update();
}

}  // namespace vorla::app
