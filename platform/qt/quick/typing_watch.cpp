/*
 * Keeps one flag from two sources: a quiet timer that presses and text changes restart, and
 * whether the focused field holds text. Window events and the field's change signals go through
 * active(), which restarts the timer. Focus moves and the timer's end go straight to update(),
 * where the flag is worked out anew.
 */
#include "platform/qt/quick/typing_watch.hpp"

#include <QEvent>
#include <QMetaMethod>

#include "platform/qt/quick/key_hub.hpp"
#include "platform/qt/quick/engine_items.hpp"

namespace platform {

TypingWatch::TypingWatch(QObject* parent) : QObject(parent) {
  // Single shot, so the timer is already inactive when its timeout runs update(); a repeating one
  // would still count as active there and typing would not end.
  quiet_.setSingleShot(true);
  quiet_.setInterval(static_cast<int>(kQuiet.count()));
  connect(&quiet_, &QTimer::timeout, this, &TypingWatch::update);
}

TypingWatch::~TypingWatch() {
  if (window_) window_->removeEventFilter(this);
}

void TypingWatch::setWindow(QQuickWindow* window) {
  if (window_ == window) return;
  if (window_) window_->removeEventFilter(this);
  disconnect(focusWatch_);
  disconnect(textWatch_);
  disconnect(preeditWatch_);
  window_ = window;
  if (window_) {
    window_->installEventFilter(this);
    focusWatch_ = connect(window_, &QQuickWindow::activeFocusItemChanged, this, &TypingWatch::focusMoved);
  }
  focusMoved();
  Q_EMIT windowChanged();
}

void TypingWatch::setQuietInterval(int milliseconds) {
  if (quiet_.interval() == milliseconds) return;
  quiet_.setInterval(milliseconds);
  Q_EMIT quietIntervalChanged();
}

bool TypingWatch::fieldHoldsText(const QQuickWindow* window) {
  const FocusKind kind = keyFocusOf(window).kind;
  if (kind != FocusKind::Composer && kind != FocusKind::EditableText) return false;
  const QQuickItem* field = keyboardItem(window);
  // Text still being composed is not in `text` until it is committed, so the preedit is looked at
  // too.
  return !field->property("text").toString().isEmpty() || !field->property("preeditText").toString().isEmpty();
}

bool TypingWatch::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::MouseButtonPress:
      case QEvent::TouchBegin:
      case QEvent::TabletPress:
        active();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

void TypingWatch::focusMoved() {
  disconnect(textWatch_);
  disconnect(preeditWatch_);
  QQuickItem* field = keyboardItem(window_);
  if (field != nullptr) {
    // Qt Quick's text items tell their text's changes (TextInput, TextEdit and the controls
    // over them), and their preedit's.
    const QMetaObject* meta = field->metaObject();
    // Matched by name at run time, as the item may be of any type: one without the signal gives -1
    // and is left unconnected. Renaming the slot means changing this string.
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("textChangedInField()"));
    const int text = meta->indexOfSignal("textChanged()");
    if (text >= 0) textWatch_ = connect(field, meta->method(text), this, slot);
    const int preedit = meta->indexOfSignal("preeditTextChanged()");
    if (preedit >= 0) preeditWatch_ = connect(field, meta->method(preedit), this, slot);
  }
  update();
}

void TypingWatch::active() {
  if (!window_) return;
  // Starting a running timer begins it again: at 300 ms, keys at 0 and 200 keep it active until
  // 500. It comes before update(), which reads isActive().
  quiet_.start();
  update();
}

void TypingWatch::update() {
  const bool now = window_ != nullptr && (quiet_.isActive() || fieldHoldsText(window_));
  if (typing_ == now) return;
  typing_ = now;
  Q_EMIT typingChanged();
}

}  // namespace platform
