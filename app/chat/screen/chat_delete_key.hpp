#pragma once
// The chat menu's "Delete Chat…" key, Ctrl+Backspace: with exactly Ctrl held, it belongs to the
// focused editable text when there is one, which deletes the word before the caret as every
// field here does (the key goes on to it untouched), and to the list that has the keyboard when
// that list deletes its current row's chat itself (its `deletesCurrentChat`: the sidebar's list
// on a chat's row, which asks for that chat as the row's menu's Delete does, whether or not the
// chat is the one shown); otherwise it asks for the deletion of the chat shown
// (`triggered`; the chat menu's action checks its own condition). With any other modifier added
// (Shift+Ctrl+Backspace among them) it is not this key. Main thread.
//
// QML (import Vorla.Chat.Screen):
//   ChatDeleteKeyMonitor { onTriggered: actions.deleteChat() }

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "platform/qt/quick/key_listening_item.hpp"

namespace vorla::app {

// Whether a key press is the delete key: Backspace with exactly Ctrl (Keypad does not count).
bool isChatDeleteKey(int key, Qt::KeyboardModifiers modifiers);

// Whether `item` is an editable TextEdit (TextArea) or TextInput (TextField).
bool isEditableText(const QQuickItem* item);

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
