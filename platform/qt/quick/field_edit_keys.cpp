#include "platform/qt/quick/field_edit_keys.hpp"

#include <QCoreApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QVariant>

#include <algorithm>

namespace platform {

namespace {

// After an undo or redo: where the line's selection stands (its anchor and the caret, as it draws
// it and answers the input method) told as its selection, when the line still tells none.
void tellTheSelectionDrawn(QObject* line) {
  QInputMethodQueryEvent query(Qt::ImAnchorPosition | Qt::ImCursorPosition);
  QCoreApplication::sendEvent(line, &query);
  const QVariant anchorValue = query.value(Qt::ImAnchorPosition);
  const QVariant caretValue = query.value(Qt::ImCursorPosition);
  if (!anchorValue.isValid() || !caretValue.isValid()) return;
  const int anchor = anchorValue.toInt();
  const int caret = caretValue.toInt();
  if (anchor == caret) return;
  const int start = line->property("selectionStart").toInt();
  const int end = line->property("selectionEnd").toInt();
  if (start == std::min(anchor, caret) && end == std::max(anchor, caret)) return;
  // The line keeps the selection as its undo left it, so selecting it again changes nothing: it is
  // dropped first, then selected, and told as it changes.
  QMetaObject::invokeMethod(line, "deselect");
  QMetaObject::invokeMethod(line, "select", Q_ARG(int, anchor), Q_ARG(int, caret));
}

}  // namespace

FieldEditKeys::FieldEditKeys() { QCoreApplication::instance()->installEventFilter(this); }

FieldEditKeys& FieldEditKeys::install() {
  static FieldEditKeys* const rules = new FieldEditKeys();
  return *rules;
}

bool FieldEditKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->inherits("QQuickTextInput")) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
    // The line's own undo goes first; its selection is told as it draws it once the key is done.
    QMetaObject::invokeMethod(
        watched, [line = QPointer<QObject>(watched)] { if (line) tellTheSelectionDrawn(line); }, Qt::QueuedConnection);
    return false;
  }
  const bool back = key->matches(QKeySequence::DeleteStartOfWord);
  if (!back && !key->matches(QKeySequence::DeleteEndOfWord)) return false;
  if (watched->property("readOnly").toBool() || watched->property("selectedText").toString().isEmpty()) return false;
  QKeyEvent plain(QEvent::KeyPress, back ? Qt::Key_Backspace : Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(watched, &plain);
  return true;
}

}  // namespace platform
