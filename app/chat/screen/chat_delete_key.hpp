#pragma once
// The chat menu's "Delete Chat…" key, Ctrl+Backspace (the desktop's Command-Delete): with
// exactly Ctrl held, it belongs to the focused editable text when there is one, which deletes
// from the start of the caret's line to the caret, and nothing else happens; otherwise it asks
// for the deletion (`triggered`; the chat menu's action checks its own condition). With any
// other modifier added (Shift+Ctrl+Backspace among them) it is not this key. Main thread.
//
// QML (import Vorla.Chat.Screen):
//   ChatDeleteKeyMonitor { onTriggered: actions.deleteChat() }

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "platform/qt/quick/key_listening_item.hpp"

namespace vorla::app {

// Whether a key press is the delete key: Backspace with exactly Ctrl (Keypad does not count).
bool isChatDeleteKey(int key, Qt::KeyboardModifiers modifiers);

// Deletes from the start of the caret's line to the caret in an editable TextEdit (TextArea) or
// TextInput (TextField); false, changing nothing, for anything else. A selection is not
// consulted: the caret's line decides.
bool deleteToLineStart(QQuickItem* item);

class ChatDeleteKeyMonitor : public platform::KeyListeningItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit ChatDeleteKeyMonitor(QQuickItem* parent = nullptr);

 Q_SIGNALS:
  void triggered();

 protected:
  bool handleKey(const QKeyEvent& event) override;
};

}  // namespace vorla::app
