#include "chat_delete_key.hpp"

#include <QQuickWindow>

#include "platform/qt/quick/key_loop.hpp"

namespace vorla::app {

bool isChatDeleteKey(int key, Qt::KeyboardModifiers modifiers) {
  const auto held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  return key == Qt::Key_Backspace && held == Qt::ControlModifier;
}

bool isEditableText(const QQuickItem* item) {
  if (item == nullptr) return false;
  // Qt Quick's text classes are private: they are told apart by class name and named properties.
  if (!item->inherits("QQuickTextEdit") && !item->inherits("QQuickTextInput")) return false;
  return !item->property("readOnly").toBool();
}

ChatDeleteKeyMonitor::ChatDeleteKeyMonitor(QQuickItem* parent) : KeyListeningItem(parent) {}

bool ChatDeleteKeyMonitor::handleKey(const QKeyEvent& event) {
  if (event.type() != QEvent::KeyPress || !isChatDeleteKey(event.key(), event.modifiers())) return false;
  // The field's own key: it deletes the word before the caret.
  if (window() != nullptr && isEditableText(window()->activeFocusItem())) return false;
  // The list's own key: it asks for its current row's chat.
  if (const QQuickItem* list = platform::KeyLoop::focusedList(window());
      list != nullptr && list->property("deletesCurrentChat").toBool())
    return false;
  Q_EMIT triggered();
  return true;
}

}  // namespace vorla::app
