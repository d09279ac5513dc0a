#pragma once
// The editing commands of a text field's right-click menu (LumarTextMenu.qml), over one field:
// a QML TextInput, TextField, TextEdit or TextArea, read and driven through its own properties
// and methods. `capture()` (as the menu opens) gives the field the keyboard and takes what it
// can do then: Undo and Redo as the field reports them; Cut only with a selection in an
// editable, unmasked field; Copy with a selection in an unmasked field; Paste into an editable
// field while the clipboard holds text (or, with `clipboard` set, something that object takes);
// Delete with a selection in an editable field; Select All while some text is not selected. A
// command acts on the field with the keyboard back in it and on the selection the menu was opened
// over (a field may drop its selection as the menu takes the keyboard). `clipboard`, when set,
// runs Cut, Copy and Paste in the field's place: an object with the invokables cut(), copy(),
// paste() and canPasteAttachments() (the composer's text view). `keepKeyboard()` (as the menu
// closes) gives the keyboard back to the field unless something else outside the window's
// popups took it meanwhile. Main thread only.
//
// QML (import LumarUI): LumarTextCommands { field: …; clipboard: … }.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace lumar::ui {

// What a field could do as its menu opened.
struct TextFieldAbilities {
  bool canUndo = false;
  bool canRedo = false;
  bool canCut = false;
  bool canCopy = false;
  bool canPaste = false;
  bool canDelete = false;
  bool canSelectAll = false;
  bool operator==(const TextFieldAbilities&) const = default;
};

// The field's state as its properties tell it.
struct TextFieldState {
  bool canUndo = false;
  bool canRedo = false;
  bool canPasteText = false;
  bool canPasteOther = false;
  bool readOnly = false;
  bool masked = false;
  int length = 0;
  int selectionStart = 0;
  int selectionEnd = 0;
};

TextFieldAbilities abilitiesOf(const TextFieldState& state);

class LumarTextCommands : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* field READ field WRITE setField NOTIFY fieldChanged)
  Q_PROPERTY(QObject* clipboard READ clipboard WRITE setClipboard NOTIFY clipboardChanged)
  Q_PROPERTY(bool canUndo READ canUndo NOTIFY abilitiesChanged)
  Q_PROPERTY(bool canRedo READ canRedo NOTIFY abilitiesChanged)
  Q_PROPERTY(bool canCut READ canCut NOTIFY abilitiesChanged)
  Q_PROPERTY(bool canCopy READ canCopy NOTIFY abilitiesChanged)
  Q_PROPERTY(bool canPaste READ canPaste NOTIFY abilitiesChanged)
  Q_PROPERTY(bool canDelete READ canDelete NOTIFY abilitiesChanged)
  Q_PROPERTY(bool canSelectAll READ canSelectAll NOTIFY abilitiesChanged)

 public:
  using QObject::QObject;

  QQuickItem* field() const { return field_; }
  void setField(QQuickItem* field);
  QObject* clipboard() const { return clipboard_; }
  void setClipboard(QObject* clipboard);

  bool canUndo() const { return abilities_.canUndo; }
  bool canRedo() const { return abilities_.canRedo; }
  bool canCut() const { return abilities_.canCut; }
  bool canCopy() const { return abilities_.canCopy; }
  bool canPaste() const { return abilities_.canPaste; }
  bool canDelete() const { return abilities_.canDelete; }
  bool canSelectAll() const { return abilities_.canSelectAll; }

  // The field takes the keyboard; its abilities and selection are read.
  Q_INVOKABLE void capture();
  Q_INVOKABLE void undo();
  Q_INVOKABLE void redo();
  Q_INVOKABLE void cut();
  Q_INVOKABLE void copy();
  Q_INVOKABLE void paste();
  Q_INVOKABLE void remove();
  Q_INVOKABLE void selectAll();
  // The keyboard back in the field, now and once more a main turn later.
  Q_INVOKABLE void keepKeyboard();

 Q_SIGNALS:
  void fieldChanged();
  void clipboardChanged();
  void abilitiesChanged();

 private:
  TextFieldState stateNow() const;
  // The field with the keyboard and the captured selection, or null when it is gone or
  // disabled.
  QQuickItem* prepared();
  void giveKeyboardBack();

  QPointer<QQuickItem> field_;
  QPointer<QObject> clipboard_;
  TextFieldAbilities abilities_;
  int selectionStart_ = 0;
  int selectionEnd_ = 0;
};

}  // namespace lumar::ui
