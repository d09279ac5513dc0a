#pragma once
// Editing keys of a one-line text field (Qt Quick's line, TextInput, and the controls made of it)
// as this desktop's fields have them, where Qt 6.4's line differs. Installed once for the
// application (with the focus chain); main thread only.
// - Ctrl+Backspace and Ctrl+Delete in a field that holds a selection delete the selection (as Qt
//   Quick's own multi-line text does). The line deleted from the selection's far end to the word
//   before or after the caret instead: a name shown selected in full as its field opened ("Picnic
//   at the park Saturday"), Ctrl+Backspace left "Saturday" and took the rest. The key is then the
//   field's own Backspace or Delete, with its undo and its checks. Without a selection, or in a
//   read-only field, the keys stay the field's.
// - Undo and redo (Ctrl+Z, Ctrl+Shift+Z) that bring a selection back leave the field telling the
//   selection it draws: the line drew the selection its undo brought back, but told nobody of it
//   (its selection's ends, its selected text and a reader were told there was none), so a reader
//   heard no selection over text shown selected.

#include <QObject>

namespace platform {

class FieldEditKeys : public QObject {
  Q_OBJECT

 public:
  // The rules, made and installed on the first call (never destroyed: the application's event
  // filter outlives its events).
  static FieldEditKeys& install();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  FieldEditKeys();
};

}  // namespace platform
