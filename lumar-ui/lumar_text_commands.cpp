/*
 * Runs editing commands on a text field from a menu that may take the keyboard while open.
 * capture() records the field's selection and publishes which commands apply; each command then
 * goes through prepared(), which refocuses the field and restores that selection before acting.
 * The field is driven through property and method names, so different text items can serve.
 * giveKeyboardBack() and keepKeyboard() return focus to the field without taking it from another
 * item in the page.
 */
#include "lumar-ui/lumar_text_commands.hpp"

#include <QMetaObject>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>

namespace lumar::ui {
namespace {

// TextInput.Normal, which QQuickTextInput's header keeps private.
constexpr int kUnmaskedEcho = 0;

// A property the field lacks reads as false here and as 0 in fieldNumber().
bool fieldFlag(const QObject& field, const char* name) { return field.property(name).toBool(); }
int fieldNumber(const QObject& field, const char* name) { return field.property(name).toInt(); }

// Whether `item` lies in the window's popup layer (an open menu).
bool liesInPopups(const QQuickItem* item) {
  // Starts at the item itself and climbs its visual parents, so an item nested deep in a menu is
  // found too.
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    if (at->inherits("QQuickOverlay") || at->inherits("QQuickPopupItem")) return true;
  }
  return false;
}

}  // namespace

TextFieldAbilities abilitiesOf(const TextFieldState& state) {
  const bool selection = state.selectionEnd > state.selectionStart;
  const bool editable = !state.readOnly;
  // Copy and cut are refused for masked text, while delete is not. Select all needs something left
  // to select: with length 5, a selection of 0 to 5 turns it off and 0 to 3 leaves it on.
  return TextFieldAbilities{
      .canUndo = editable && state.canUndo,
      .canRedo = editable && state.canRedo,
      .canCut = editable && !state.masked && selection,
      .canCopy = !state.masked && selection,
      .canPaste = editable && (state.canPasteText || state.canPasteOther),
      .canDelete = editable && selection,
      .canSelectAll = state.length > 0 && state.selectionEnd - state.selectionStart < state.length,
  };
}

void LumarTextCommands::setField(QQuickItem* field) {
  if (field_ == field) return;
  field_ = field;
  Q_EMIT fieldChanged();
}

void LumarTextCommands::setClipboard(QObject* clipboard) {
  if (clipboard_ == clipboard) return;
  clipboard_ = clipboard;
  Q_EMIT clipboardChanged();
}

TextFieldState LumarTextCommands::stateNow() const {
  TextFieldState state;
  if (!field_) return state;
  const QObject& field = *field_;
  const QVariant echo = field.property("echoMode");
  const int start = fieldNumber(field, "selectionStart");
  const int end = fieldNumber(field, "selectionEnd");
  state.canUndo = fieldFlag(field, "canUndo");
  state.canRedo = fieldFlag(field, "canRedo");
  state.canPasteText = fieldFlag(field, "canPaste");
  if (clipboard_) {
    // Stays false if the clipboard object has no such method, because the failed call leaves it
    // untouched.
    bool attachments = false;
    QMetaObject::invokeMethod(clipboard_, "canPasteAttachments", Q_RETURN_ARG(bool, attachments));
    state.canPasteOther = attachments;
  }
  state.readOnly = fieldFlag(field, "readOnly");
  // A field without an echoMode property gives an invalid variant and counts as unmasked.
  state.masked = echo.isValid() && echo.toInt() != kUnmaskedEcho;
  state.length = fieldNumber(field, "length");
  state.selectionStart = std::min(start, end);
  state.selectionEnd = std::max(start, end);
  return state;
}

void LumarTextCommands::capture() {
  if (!field_) return;
  if (field_->isEnabled() && !field_->hasActiveFocus()) field_->forceActiveFocus(Qt::MouseFocusReason);
  const TextFieldState state = stateNow();
  // Stored before the comparison below, since the selection can move while the abilities stay
  // equal, and prepared() needs the latest range.
  selectionStart_ = state.selectionStart;
  selectionEnd_ = state.selectionEnd;
  const TextFieldAbilities abilities = abilitiesOf(state);
  if (abilities == abilities_) return;
  abilities_ = abilities;
  Q_EMIT abilitiesChanged();
}

QQuickItem* LumarTextCommands::prepared() {
  if (!field_ || !field_->isEnabled()) return nullptr;
  if (!field_->hasActiveFocus()) field_->forceActiveFocus(Qt::PopupFocusReason);
  const TextFieldState state = stateNow();
  const int length = state.length;
  // The text may have shrunk since the capture: a range of 2 to 8 in a text of length 5 becomes 2
  // to 5. Clamping the start first keeps the bounds of the second clamp in order.
  const int start = std::clamp(selectionStart_, 0, length);
  const int end = std::clamp(selectionEnd_, start, length);
  // An empty captured range is not restored, so the field's cursor stays where it is, and a
  // selection that already matches is not set again.
  if (end > start && (state.selectionStart != start || state.selectionEnd != end)) {
    QMetaObject::invokeMethod(field_, "select", Q_ARG(int, start), Q_ARG(int, end));
  }
  return field_;
}

void LumarTextCommands::undo() {
  if (QQuickItem* field = prepared()) QMetaObject::invokeMethod(field, "undo");
}

void LumarTextCommands::redo() {
  if (QQuickItem* field = prepared()) QMetaObject::invokeMethod(field, "redo");
}

void LumarTextCommands::cut() {
  // A clipboard object, when set, handles the command in the field's place; prepared() still runs
  // first so that focus and selection are ready.
  if (QQuickItem* field = prepared()) QMetaObject::invokeMethod(clipboard_ ? clipboard_.data() : field, "cut");
}

void LumarTextCommands::copy() {
  if (QQuickItem* field = prepared()) QMetaObject::invokeMethod(clipboard_ ? clipboard_.data() : field, "copy");
}

void LumarTextCommands::paste() {
  if (QQuickItem* field = prepared()) QMetaObject::invokeMethod(clipboard_ ? clipboard_.data() : field, "paste");
}

void LumarTextCommands::remove() {
  QQuickItem* field = prepared();
  if (field == nullptr || selectionEnd_ <= selectionStart_) return;
  // Reads the range from the field again, because prepared() may have clamped the captured one.
  QMetaObject::invokeMethod(field, "remove", Q_ARG(int, fieldNumber(*field, "selectionStart")),
                            Q_ARG(int, fieldNumber(*field, "selectionEnd")));
}

void LumarTextCommands::selectAll() {
  if (QQuickItem* field = prepared()) QMetaObject::invokeMethod(field, "selectAll");
}

void LumarTextCommands::giveKeyboardBack() {
  if (!field_ || !field_->isVisible() || !field_->isEnabled()) return;
  QQuickWindow* window = field_->window();
  if (window == nullptr) return;
  QQuickItem* now = window->activeFocusItem();
  if (now == field_) return;
  // Focus is taken back only from nothing, the window's root item or a popup. Another item that
  // has gained it, such as a field just clicked, keeps it.
  if (now != nullptr && now != window->contentItem() && !liesInPopups(now)) return;
  field_->forceActiveFocus(Qt::PopupFocusReason);
}

void LumarTextCommands::keepKeyboard() {
  giveKeyboardBack();
  // Tries again once control returns to the event loop, in case focus moves after the first
  // attempt. With `this` as context, the call is dropped if the object is destroyed first.
  QTimer::singleShot(0, this, [this] { giveKeyboardBack(); });
}

}  // namespace lumar::ui
