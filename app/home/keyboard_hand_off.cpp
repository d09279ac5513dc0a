/*
 * Judges from the focus kind and the parent chain whether a hand-off may move the keyboard, and in
 * which window.
 */
#include "app/home/keyboard_hand_off.hpp"

#include <QGuiApplication>
#include <QQuickItem>

#include "platform/qt/quick/key_hub.hpp"

namespace vorla::app {

bool keyboardStaysWhereItIs(const QQuickWindow* window) {
  if (window == nullptr) return false;
  const platform::FocusKind kind = platform::keyFocusOf(window).kind;
  return kind == platform::FocusKind::List || kind == platform::FocusKind::EditableText;
}

QQuickWindow* keyboardWindowOf(const QObject* object) {
  for (const QObject* at = object; at != nullptr; at = at->parent()) {
    if (const auto* item = qobject_cast<const QQuickItem*>(at)) {
      // An item outside a scene has a null window, so the climb goes on to its parents.
      if (item->window() != nullptr) return item->window();
    }
  }
  return qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
}

}  // namespace vorla::app
