#pragma once
// Ctrl+Backspace and Ctrl+Delete in a one-line text field that holds a selection delete the
// selection, as every text field of this desktop does (and as Qt Quick's own multi-line text does).
// Qt 6.4's Qt Quick line (TextInput, and the controls made of it) deleted from the selection's far
// end to the word before or after the caret instead: a name shown selected in full as its field
// opened ("Picnic at the park Saturday"), Ctrl+Backspace left "Saturday" and took the rest. The
// key is then the field's own Backspace or Delete, with its undo and its checks. Without a
// selection, or in a read-only field, the keys stay the field's. Installed once for the
// application (with the focus chain); main thread only.

#include <QObject>

namespace platform {

class WordDeleteKeys : public QObject {
  Q_OBJECT

 public:
  // The rule, made and installed on its first call (never destroyed: the application's event
  // filter outlives its events).
  static WordDeleteKeys& install();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  WordDeleteKeys();
};

}  // namespace platform
