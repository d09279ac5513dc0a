/*
 * Watches the application's key presses and, when a word-deletion key goes to a text input with
 * selected text, sends that input a bare Backspace or Delete instead.
 */
#include "platform/qt/quick/word_delete.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QVariant>

namespace platform {

WordDeleteKeys::WordDeleteKeys() { QCoreApplication::instance()->installEventFilter(this); }

WordDeleteKeys& WordDeleteKeys::install() {
  static WordDeleteKeys* const rule = new WordDeleteKeys();
  return *rule;
}

bool WordDeleteKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->inherits("QQuickTextInput")) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const bool back = key->matches(QKeySequence::DeleteStartOfWord);
  if (!back && !key->matches(QKeySequence::DeleteEndOfWord)) return false;
  if (watched->property("readOnly").toBool() || watched->property("selectedText").toString().isEmpty()) return false;
  // Without a modifier this key does not match on its own way through the filter, so it reaches
  // the input.
  QKeyEvent plain(QEvent::KeyPress, back ? Qt::Key_Backspace : Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(watched, &plain);
  return true;
}

}  // namespace platform
