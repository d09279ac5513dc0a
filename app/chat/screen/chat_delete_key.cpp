#include "chat_delete_key.hpp"

#include <QQuickWindow>

namespace vorla::app {

bool isChatDeleteKey(int key, Qt::KeyboardModifiers modifiers) {
  const auto held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  return key == Qt::Key_Backspace && held == Qt::ControlModifier;
}

bool deleteToLineStart(QQuickItem* item) {
  if (item == nullptr) return false;
  // Qt Quick's text classes are private: they are told apart by class name and named properties.
  const bool isEdit = item->inherits("QQuickTextEdit");
  if (!isEdit && !item->inherits("QQuickTextInput")) return false;
  if (item->property("readOnly").toBool()) return false;
  const int caret = item->property("cursorPosition").toInt();
  int start = 0;
  if (isEdit) {
    QString before;
    QMetaObject::invokeMethod(item, "getText", Q_RETURN_ARG(QString, before), Q_ARG(int, 0), Q_ARG(int, caret));
    start = static_cast<int>(before.lastIndexOf(QLatin1Char('\n')) + 1);
  }
  if (start < caret) QMetaObject::invokeMethod(item, "remove", Q_ARG(int, start), Q_ARG(int, caret));
  return true;
}

ChatDeleteKeyMonitor::ChatDeleteKeyMonitor(QQuickItem* parent) : KeyListeningItem(parent) {}

bool ChatDeleteKeyMonitor::handleKey(const QKeyEvent& event) {
  if (event.type() != QEvent::KeyPress || !isChatDeleteKey(event.key(), event.modifiers())) return false;
  if (window() != nullptr && deleteToLineStart(window()->activeFocusItem())) return true;
  Q_EMIT triggered();
  return true;
}

}  // namespace vorla::app
